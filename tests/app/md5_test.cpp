#include <gtest/gtest.h>
#include "app/util/safe_path.h"

#include <sstream>
#include <string>

#include "app/util/md5.h"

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
    uint32_t size = 99;
    ASSERT_TRUE(ComputeStreamMd5(stream, md5, size));
    EXPECT_EQ(md5, expected) << input;
    EXPECT_EQ(size, input.size());
  }
}

TEST(SafeRelativePath, AcceptsOnlyPlainRelativePaths) {
  const std::pair<const char*, bool> cases[] = {
      {"a.txt", true},        {"dir/sub/file.bin", true}, {"KELD_Data/x", true},
      {"", false},            {"/etc/passwd", false},     {"\\\\server\\x", false},
      {"C:/x", false},        {"a/../b", false},          {"..", false},
      {"./a", false},         {"a//b", false},            {"a/", false},
      {"a\\..\\b", false},    {"a\tb", false},            {"dir/file:stream", false},
  };
  for (const auto& [path, safe] : cases) EXPECT_EQ(IsSafeRelativePath(path), safe) << path;
  EXPECT_FALSE(IsSafeRelativePath(std::string_view("a\0b", 3)));
}

}  // namespace
