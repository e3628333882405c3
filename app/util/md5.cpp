#include "app/util/md5.h"

#include <cstring>
#include <string_view>
#include <vector>

// The low-level MD5 calls are marked deprecated in OpenSSL 3 in favour of
// EVP, whose heap-held context would make every Md5 an allocation.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

#include "platform/crash_point.h"
#include "platform/files.h"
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

namespace {

// Hashes what read (buffer, size) → bytes read, 0 at the end, below 0 on an
// error gives, to its end. Large reads keep the loop tight; the block size
// does not change the digest. One buffer per thread: a repair hashes
// thousands of files.
template <typename Read>
bool HashToEnd(Read read, std::string& md5, uint32_t& size, const std::atomic<bool>* cancel) {
  constexpr size_t kChunk = 256 << 10;
  thread_local std::vector<char> chunk(kChunk);
  Md5 context;
  size = 0;
  for (;;) {
    if (platform::StopRaised(cancel)) return false;
    const int64_t n = read(chunk.data(), chunk.size());
    if (n < 0) return false;
    if (n == 0) break;
    context.Update(chunk.data(), static_cast<size_t>(n));
    size += static_cast<uint32_t>(n);
    if (cancel && n == static_cast<int64_t>(chunk.size())) platform::CrashPoint("hash");
  }
  context.Final();
  md5 = context.HexDigest();
  return true;
}

}  // namespace

bool ComputeStreamMd5(std::istream& stream, std::string& md5, uint32_t& size,
                      const std::atomic<bool>* cancel) {
  return HashToEnd(
      [&stream](char* buffer, size_t capacity) -> int64_t {
        if (stream) {
          stream.read(buffer, static_cast<std::streamsize>(capacity));
          if (stream.gcount() > 0) return stream.gcount();
        }
        // Only a clean end of the stream ends the hashing well.
        return stream.bad() || !stream.eof() ? -1 : 0;
      },
      md5, size, cancel);
}

bool ComputeFileMd5(const std::string& path, std::string& md5, uint32_t& size,
                    const std::atomic<bool>* cancel) {
  // Read straight from the file: the reads are already large.
  platform::InputFile file;
  if (!file.Open(path)) return false;
  return HashToEnd([&file](char* buffer, size_t capacity) { return file.Read(buffer, capacity); },
                   md5, size, cancel);
}

bool IsMd5Text(std::string_view text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}
