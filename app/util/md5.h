// MD5 (RFC 1321) and the one text form the whole system compares: 32
// lowercase hexadecimal characters.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

// Computed by OpenSSL's MD5 (hand-tuned assembly on common processors): a
// repair hashes the whole game, and verified downloads hash every byte.
struct Md5 {
  Md5();
  void Update(const void* data, size_t length);
  void Final();

  // The digest as 32 lowercase hexadecimal characters (after Final).
  std::string HexDigest() const;

  unsigned char digest[16] = {};
  bool finalised = false;

 private:
  // OpenSSL's MD5 context, kept by value so an Md5 copies like a plain
  // struct and its header needs no OpenSSL include.
  alignas(8) unsigned char context_[96];
};

// Hashes the stream to its end, then closes nothing (the caller owns it).
// size is the byte count modulo 2^32. False when a read failed before the
// end: the text of a prefix is never reported as the file's MD5. A set
// cancel flag ends the hashing early, also with false.
bool ComputeStreamMd5(std::istream& stream, std::string& md5, uint32_t& size,
                      const std::atomic<bool>* cancel = nullptr);
// Opens path for binary reading and hashes it; false when it cannot be
// opened or read (a directory, an I/O error).
bool ComputeFileMd5(const std::string& path, std::string& md5, uint32_t& size,
                    const std::atomic<bool>* cancel = nullptr);
// True for exactly 32 lowercase hexadecimal characters.
bool IsMd5Text(std::string_view text);
