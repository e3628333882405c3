/*
 * Runs a table of argument vectors through ParseCommandLine and checks the mode, the arguments and
 * the render option for each.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row holds the input vector and the three results it must produce.
struct Case {
  std::vector<std::string> argv;
  LaunchMode mode;
  std::vector<std::string> arguments;
  std::string renderOption;
};

TEST(CommandLine, ModeTable) {
  // option31 is exactly 31 characters; option32 adds one, and that extra character must be cut
  // off.
  const std::string option31(31, 'x');
  const std::string option32 = option31 + "y";
  // 31 characters of two bytes each, then one more.
  std::string wide31;
  for (int i = 0; i < 31; ++i) wide31 += "\xc3\xa9";
  // The rows show exact, case-sensitive verbs. replace needs exactly three arguments, empty ones
  // included, and make_version exactly one; anything else falls back to kNormal. set_language
  // never changes the mode, and it sets renderOption only from a non-empty second argument when
  // exactly two follow. The limit counts characters, not bytes: 32 two-byte characters keep 31 (62
  // bytes). An empty vector is kNormal.
  const Case cases[] = {
      {{"launcher.exe"}, LaunchMode::kNormal, {}, ""},
      {{"launcher.exe", "replace", "", "", ""}, LaunchMode::kReplace, {"", "", ""}, ""},
      {{"launcher.exe", "replace", "a", "b", "c"}, LaunchMode::kReplace, {"a", "b", "c"}, ""},
      {{"launcher.exe", "replace", "", "", }, LaunchMode::kNormal, {}, ""},
      {{"launcher.exe", "replace", "a", "b", "c", "d"}, LaunchMode::kNormal, {}, ""},
      {{"launcher.exe", "make_version", "1.0.30"}, LaunchMode::kMakeVersion, {"1.0.30"}, ""},
      {{"launcher.exe", "make_version"}, LaunchMode::kNormal, {}, ""},
      {{"launcher.exe", "make_version", "1", "2"}, LaunchMode::kNormal, {}, ""},
      {{"launcher.exe", "set_language", "en"}, LaunchMode::kNormal, {}, ""},
      {{"launcher.exe", "set_language", "en", "taa"}, LaunchMode::kNormal, {}, "taa"},
      {{"launcher.exe", "set_language", "en", ""}, LaunchMode::kNormal, {}, ""},
      {{"launcher.exe", "set_language", "en", "a", "b"}, LaunchMode::kNormal, {}, ""},
      {{"launcher.exe", "SET_LANGUAGE", "en", "taa"}, LaunchMode::kNormal, {}, ""},
      {{"launcher.exe", "Replace", "a", "b", "c"}, LaunchMode::kNormal, {}, ""},
      {{"launcher.exe", "make_versio", "1"}, LaunchMode::kNormal, {}, ""},
      {{"launcher.exe", "make_version ", "1"}, LaunchMode::kNormal, {}, ""},
      {{"launcher.exe", "set_language", "en", option31}, LaunchMode::kNormal, {}, option31},
      {{"launcher.exe", "set_language", "en", option32}, LaunchMode::kNormal, {}, option31},
      {{"launcher.exe", "set_language", "en", wide31 + "\xc3\xa9"}, LaunchMode::kNormal, {}, wide31},
      {{}, LaunchMode::kNormal, {}, ""},
  };
  for (const Case& c : cases) {
    const LaunchCommand command = ParseCommandLine(c.argv);
    std::string where;
    // Each argument is bracketed in the failure message, so empty and trailing-space arguments
    // stay visible.
    for (const auto& arg : c.argv) where += "[" + arg + "]";
    EXPECT_EQ(command.mode, c.mode) << where;
    EXPECT_EQ(command.arguments, c.arguments) << where;
    EXPECT_EQ(command.renderOption, c.renderOption) << where;
  }
}

}  // namespace
