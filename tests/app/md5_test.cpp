/*
 * Checks the MD5 helpers in several ways: against fixed digests of short strings, against the
 * md5sum tool on files whose sizes sit at block edges or are drawn at random, and through the Md5
 * context fed in uneven pieces. It also checks that a read error leaves the output alone, and that
 * the file being hashed is close-on-exec, caught by a stop point that fires inside ComputeFileMd5.
 * The text rules of IsMd5Text and IsSafeRelativePath are tested too. Each test stands alone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "app/util/md5.h"
#include "app/util/safe_path.h"
#include "platform/crash_point.h"
#include "tests/support/descriptors.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(Md5, Rfc1321Vectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [input, expected] : cases) {
    std::istringstream stream(input);
    std::string md5;
    // size starts at 99, so the check below proves ComputeStreamMd5 writes the byte count,
    // including 0 for the empty input.
    uint32_t size = 99;
    ASSERT_TRUE(ComputeStreamMd5(stream, md5, size));
    EXPECT_EQ(md5, expected) << input;
    EXPECT_EQ(size, input.size());
  }
}

// The reference digest of a file, from coreutils.
std::string Md5sumOf(const std::string& path) {
  // The shell runs md5sum, which prints the 32 hex digits before the file name, so only those 32
  // bytes are read.
  std::string command = "md5sum '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  char digest[33] = {};
  size_t n = fread(digest, 1, 32, pipe);
  pclose(pipe);
  // A short read, for example when md5sum fails, gives a shorter string, so the caller's
  // comparison fails rather than passing.
  return std::string(digest, n);
}

TEST(Md5, MatchesMd5sumAtBlockBoundariesAndOnRandomData) {
  test_support::TempFolder dir;
  std::mt19937 random(20240305);
  // MD5 pads each message with one byte plus an 8-byte length inside 64-byte blocks. A remainder
  // of 55 still fits in the last block, while 56 and 57 spill into an extra block. 63, 64 and 65
  // straddle the block edge itself.
  std::vector<size_t> lengths = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 1023, 1024, 1025,
                                 65535, 65536, 65537, 200000};
  // Eight random lengths below 300000 are added; the fixed seed keeps them the same on every run.
  for (int i = 0; i < 8; ++i) lengths.push_back(random() % 300000);
  for (size_t length : lengths) {
    std::string bytes(length, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    std::string path = dir / ("data" + std::to_string(length));
    ASSERT_TRUE(test_support::WriteFile(path, bytes));

    std::string md5;
    uint32_t size = 0;
    ASSERT_TRUE(ComputeFileMd5(path, md5, size)) << length;
    EXPECT_EQ(md5, Md5sumOf(path)) << length;
    EXPECT_EQ(size, length);
    EXPECT_TRUE(IsMd5Text(md5));

    // Fed in uneven pieces, the context gives the same digest.
    Md5 context;
    for (size_t at = 0; at < length;) {
      // Pieces of 1 to 130 bytes end at changing offsets inside a 64-byte block, so partial blocks
      // carried between Update calls are exercised.
      size_t piece = std::min<size_t>(length - at, 1 + random() % 130);
      context.Update(bytes.data() + at, piece);
      at += piece;
    }
    context.Final();
    EXPECT_EQ(context.HexDigest(), md5) << length;
  }
}

TEST(Md5, AReadErrorIsNoDigest) {
  test_support::TempFolder dir;
  std::string md5 = "kept";
  uint32_t size = 0;
  EXPECT_FALSE(ComputeFileMd5(dir.path(), md5, size));  // a folder opens but cannot be read
  EXPECT_FALSE(ComputeFileMd5(dir / "missing", md5, size));
  std::ifstream folder(dir.path(), std::ios::binary);
  ASSERT_TRUE(folder.is_open());
  EXPECT_FALSE(ComputeStreamMd5(folder, md5, size));
  // None of the three failing calls wrote md5.
  EXPECT_EQ(md5, "kept");
}

// A process started while a file is hashed (the browser runtime's helpers
// start when they like) must not inherit the file.
TEST(Md5, TheFileBeingHashedIsNotInheritable) {
  test_support::TempFolder dir;
  const std::string path = dir / "big.bin";
  // 600 << 10 bytes is 600 KiB, big enough that the stop point fires while the file is still open.
  ASSERT_TRUE(test_support::WriteFile(path, std::string(600 << 10, 'x')));
  std::vector<test_support::OpenDescriptor> open;
  // The stop point named "hash" runs this lambda from inside ComputeFileMd5, listing every
  // descriptor then open under the folder.
  platform::ArmStopPoint("hash", [&] { open = test_support::DescriptorsUnder(dir.path()); });
  const std::atomic<bool> stop{false};
  std::string md5;
  uint32_t size = 0;
  const bool hashed = ComputeFileMd5(path, md5, size, &stop);
  // The hook is disarmed before any assertion, so a failing ASSERT cannot leave it armed for later
  // tests.
  platform::ArmStopPoint("", nullptr);
  EXPECT_TRUE(hashed);
  ASSERT_EQ(open.size(), 1u);  // caught while reading
  EXPECT_TRUE(open[0].closeOnExec) << open[0].target;
}

TEST(Md5, TextForm) {
  const std::pair<const char*, bool> cases[] = {
      {"d41d8cd98f00b204e9800998ecf8427e", true}, {"D41D8CD98F00B204E9800998ECF8427E", false},
      {"d41d8cd98f00b204e9800998ecf8427", false}, {"d41d8cd98f00b204e9800998ecf8427e0", false},
      {"g41d8cd98f00b204e9800998ecf8427e", false}, {"", false}};
  // Only exactly 32 lowercase hex digits pass; upper case, 31 or 33 characters, a non-hex letter
  // and the empty string all fail.
  for (const auto& [text, ok] : cases) EXPECT_EQ(IsMd5Text(text), ok) << text;
}

TEST(SafeRelativePath, AcceptsOnlyPlainRelativePaths) {
  const std::pair<const char*, bool> cases[] = {
      {"a.txt", true},        {"dir/sub/file.bin", true}, {"KELD_Data/x", true},
      {"", false},            {"/etc/passwd", false},     {"\\\\server\\x", false},
      {"C:/x", false},        {"a/../b", false},          {"..", false},
      {"./a", false},         {"a//b", false},            {"a/", false},
      {"a\\..\\b", false},    {"a\tb", false},            {"dir/file:stream", false},
      // Well-formed UTF-8 only: a pending list could not give other bytes back.
      {"T\u00ean/\u1e9e \u00fc.ttf", true},     {"\U0001F600.png", true},
      {"Sans\xd0N.ttf", false},   {"a\xc3(b", false},          {"x\xe2\x82", false},
      {"\xed\xa0\x80.png", false}, {"\xc0\xaf", false},         {"\xf4\x90\x80\x80", false},
      {"\xff", false},
  };
  // Absolute, drive and double-backslash forms fail, as do dot segments, empty segments, trailing
  // slashes, backslashes, tabs, colons and every ill-formed UTF-8 sequence listed.
  for (const auto& [path, safe] : cases) EXPECT_EQ(IsSafeRelativePath(path), safe) << path;
  // The explicit length of 3 keeps the embedded NUL inside the view, and the function rejects it.
  EXPECT_FALSE(IsSafeRelativePath(std::string_view("a\0b", 3)));
}

}  // namespace
