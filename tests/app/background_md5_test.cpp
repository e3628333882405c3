#include "app/util/background_md5.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "app/util/md5.h"

namespace {

std::string Bytes(size_t length) {
  std::string bytes(length, '\0');
  uint32_t state = 7;
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

std::string PlainMd5(const std::string& bytes) {
  Md5 md5;
  md5.Update(bytes.data(), bytes.size());
  md5.Final();
  return md5.HexDigest();
}

// Lengths around the hand-over block (256 KiB) and past the bounded queue,
// fed in pieces of several sizes: the digest is the plain one.
TEST(BackgroundMd5, MatchesThePlainDigestWhateverThePieces) {
  for (const size_t length : {size_t{0}, size_t{1}, size_t{262143}, size_t{262144}, size_t{262145},
                              size_t{5 << 20} + 17}) {
    const std::string bytes = Bytes(length);
    for (const size_t piece : {size_t{1000}, size_t{16384}, size_t{300000}}) {
      for (const bool closedFirst : {false, true}) {
        BackgroundMd5 md5;
        for (size_t at = 0; at < bytes.size(); at += piece) {
          md5.Update(bytes.data() + at, std::min(piece, bytes.size() - at));
        }
        if (closedFirst) {
          // Closed, then asked until done, as a download being verified is.
          md5.Close();
          while (!md5.Done()) std::this_thread::yield();
        }
        EXPECT_EQ(md5.Finish(), PlainMd5(bytes))
            << length << " in pieces of " << piece << (closedFirst ? ", closed first" : "");
      }
    }
  }
}

TEST(BackgroundMd5, ADroppedRunEndsWithoutAWait) {
  const std::string bytes = Bytes(3 << 20);
  BackgroundMd5 md5;
  md5.Update(bytes.data(), bytes.size());
  // Destroyed without Finish, like a failed attempt: it must not hang.
}

}  // namespace
