#include "app/util/md5.h"

#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

// The low-level MD5 calls are marked deprecated in OpenSSL 3 in favour of
// EVP, whose heap-held context would make every Md5 an allocation.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

#include "platform/crash_point.h"
#include "platform/stop_flag.h"

namespace {

static_assert(sizeof(MD5_CTX) <= 96, "Md5::context_ holds an MD5_CTX");

MD5_CTX* Context(unsigned char* storage) { return reinterpret_cast<MD5_CTX*>(storage); }

}  // namespace

Md5::Md5() { MD5_Init(Context(context_)); }

void Md5::Update(const void* data, size_t length) { MD5_Update(Context(context_), data, length); }

void Md5::Final() {
  MD5_Final(digest, Context(context_));
  finalised = true;
}

std::string Md5::HexDigest() const {
  static const char kHex[] = "0123456789abcdef";
  std::string text(32, '0');
  for (int i = 0; i < 16; ++i) {
    text[i * 2] = kHex[digest[i] >> 4];
    text[i * 2 + 1] = kHex[digest[i] & 15];
  }
  return text;
}

bool ComputeStreamMd5(std::istream& stream, std::string& md5, uint32_t& size,
                      const std::atomic<bool>* cancel) {
  // Large reads keep the hashing loop tight; the block size does not change
  // the digest. One buffer per thread: a repair hashes thousands of files.
  constexpr size_t kChunk = 256 << 10;
  thread_local std::vector<char> chunk(kChunk);
  Md5 context;
  size = 0;
  while (stream) {
    if (platform::StopRaised(cancel)) return false;
    stream.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    std::streamsize n = stream.gcount();
    if (n > 0) {
      context.Update(chunk.data(), static_cast<size_t>(n));
      size += static_cast<uint32_t>(n);
    }
    if (cancel && n == static_cast<std::streamsize>(chunk.size())) platform::CrashPoint("hash");
  }
  if (stream.bad() || !stream.eof()) return false;
  context.Final();
  md5 = context.HexDigest();
  return true;
}

bool ComputeFileMd5(const std::string& path, std::string& md5, uint32_t& size,
                    const std::atomic<bool>* cancel) {
  std::ifstream file;
  // The stream's own buffer would only add a copy: reads are already large.
  file.rdbuf()->pubsetbuf(nullptr, 0);
  file.open(path, std::ios::binary);
  if (!file.is_open()) return false;
  return ComputeStreamMd5(file, md5, size, cancel);
}

bool IsMd5Text(std::string_view text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}
