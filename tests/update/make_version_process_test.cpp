// make_version as the launcher runs it: a process of its own in the
// launcher's folder.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <filesystem>
#include <sstream>

#include "tests/support/child_process.h"
#include "tests/support/file_tree.h"
#include "tests/support/temp_folder.h"

namespace {

using test_support::MakeFile;
using test_support::ReadFile;

// Runs a copy of the launcher as its own process with "make_version", once with an explicit
// version and once with an empty one.
TEST(MakeVersionProcess, WritesTheLauncherMapAndExitsZero) {
  test_support::TempFolder dir;
  const std::string exe = dir / "launcher.exe";
  std::filesystem::copy_file(LAUNCHER_EXE, exe);
  MakeFile(dir / "resources.zip", "zip");
  MakeFile(dir / "cef/locales/deep/vi.pak", "vi");
  // With an empty version the written map carries "1.0.29"; the second pass overwrites the first
  // pass's map.
  for (const std::string version : {"1.2.3", ""}) {
    SCOPED_TRACE(version);
    test_support::ChildProcess child({exe, "make_version", version}, {});
    ASSERT_TRUE(child.started());
    const int exitCode = child.Wait();
    EXPECT_EQ(exitCode, 0) << child.output();

    const std::string text = ReadFile(dir / "launcher_version_map.txt");
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.find("\n\t\"list\""), std::string::npos);
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::istringstream stream(text);
    ASSERT_TRUE(Json::parseFromStream(builder, stream, &root, nullptr)) << text;
    EXPECT_EQ(root["version"].asString(), version.empty() ? "1.0.29" : version);
    // Keys are relative paths with forward slashes, nested folders included, in sorted order; in
    // the second pass the map from the first already exists yet is not listed, so the map leaves
    // itself out.
    const std::vector<std::string> keys = {"cef/locales/deep/vi.pak", "launcher.exe",
                                           "resources.zip"};
    EXPECT_EQ(root["list"].getMemberNames(), keys);
    for (const std::string& key : keys)
      EXPECT_EQ(root["list"][key]["md5"].asString(), test_support::Md5sumOf(dir / key)) << key;
  }
}

}  // namespace
