#include "app/util/md5.h"

#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

namespace {

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};
inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The four rounds written out step by step: the compiler keeps every word in
// a register, which is what makes hashing a game folder fast.
inline void StepF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t m, uint32_t k, int s) {
  a = b + RotateLeft(a + (d ^ (b & (c ^ d))) + m + k, s);
}
inline void StepG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t m, uint32_t k, int s) {
  a = b + RotateLeft(a + (c ^ (d & (b ^ c))) + m + k, s);
}
inline void StepH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t m, uint32_t k, int s) {
  a = b + RotateLeft(a + (b ^ c ^ d) + m + k, s);
}
inline void StepI(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t m, uint32_t k, int s) {
  a = b + RotateLeft(a + (c ^ (b | ~d)) + m + k, s);
}

}  // namespace

void Md5::Transform(const unsigned char block[64]) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i) {
    m[i] = uint32_t(block[i * 4]) | (uint32_t(block[i * 4 + 1]) << 8) |
           (uint32_t(block[i * 4 + 2]) << 16) | (uint32_t(block[i * 4 + 3]) << 24);
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  const uint32_t* k = kSine;
  for (int i = 0; i < 16; i += 4, k += 4) {
    StepF(a, b, c, d, m[i], k[0], 7);
    StepF(d, a, b, c, m[i + 1], k[1], 12);
    StepF(c, d, a, b, m[i + 2], k[2], 17);
    StepF(b, c, d, a, m[i + 3], k[3], 22);
  }
  for (int i = 0; i < 16; i += 4, k += 4) {
    StepG(a, b, c, d, m[(5 * i + 1) & 15], k[0], 5);
    StepG(d, a, b, c, m[(5 * i + 6) & 15], k[1], 9);
    StepG(c, d, a, b, m[(5 * i + 11) & 15], k[2], 14);
    StepG(b, c, d, a, m[(5 * i) & 15], k[3], 20);
  }
  for (int i = 0; i < 16; i += 4, k += 4) {
    StepH(a, b, c, d, m[(3 * i + 5) & 15], k[0], 4);
    StepH(d, a, b, c, m[(3 * i + 8) & 15], k[1], 11);
    StepH(c, d, a, b, m[(3 * i + 11) & 15], k[2], 16);
    StepH(b, c, d, a, m[(3 * i + 14) & 15], k[3], 23);
  }
  for (int i = 0; i < 16; i += 4, k += 4) {
    StepI(a, b, c, d, m[(7 * i) & 15], k[0], 6);
    StepI(d, a, b, c, m[(7 * i + 7) & 15], k[1], 10);
    StepI(c, d, a, b, m[(7 * i + 14) & 15], k[2], 15);
    StepI(b, c, d, a, m[(7 * i + 5) & 15], k[3], 21);
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void Md5::Update(const void* data, size_t length) {
  const auto* input = static_cast<const unsigned char*>(data);
  size_t index = (count[0] >> 3) & 63;
  uint64_t bits = (uint64_t(count[1]) << 32 | count[0]) + (uint64_t(length) << 3);
  count[0] = uint32_t(bits);
  count[1] = uint32_t(bits >> 32);
  size_t room = 64 - index;
  size_t i = 0;
  if (length >= room) {
    std::memcpy(buffer + index, input, room);
    Transform(buffer);
    for (i = room; i + 63 < length; i += 64) Transform(input + i);
    index = 0;
  }
  std::memcpy(buffer + index, input + i, length - i);
}

void Md5::Final() {
  unsigned char bits[8];
  for (int i = 0; i < 4; ++i) {
    bits[i] = static_cast<unsigned char>(count[0] >> (8 * i));
    bits[i + 4] = static_cast<unsigned char>(count[1] >> (8 * i));
  }
  static const unsigned char kPadding[64] = {0x80};
  size_t index = (count[0] >> 3) & 63;
  size_t pad = index < 56 ? 56 - index : 120 - index;
  Update(kPadding, pad);
  Update(bits, 8);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) digest[i * 4 + j] = static_cast<unsigned char>(state[i] >> (8 * j));
  }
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
    if (cancel && cancel->load(std::memory_order_relaxed)) return false;
    stream.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    std::streamsize n = stream.gcount();
    if (n > 0) {
      context.Update(chunk.data(), static_cast<size_t>(n));
      size += static_cast<uint32_t>(n);
    }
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
