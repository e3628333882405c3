/*
 * Tests the version map helpers. ParseVersionMap reads JSON into name to md5 and size entries, and
 * DiffVersionMaps splits local and remote maps into what to fetch and what exists only locally.
 * CheckUpdateEntries refuses unsafe entries, ReadVersionFile pulls out the version text, and
 * FormatVersion turns it into the text shown to users. MakeVersionMap writes the launcher map, and
 * LauncherData loads both versions from disk. Most tests are tables traced case by case.
 */
#include "update/version_map.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <filesystem>
#include <sstream>

#include "app/launcher_data.h"
#include "tests/support/file_tree.h"
#include "tests/support/temp_folder.h"

namespace {

using test_support::MakeFile;
using test_support::ReadFile;
using test_support::TempFolder;

// Both are lowercase 32-digit hex, the only form CheckUpdateEntries accepts.
const std::string kMd5A = "0123456789abcdef0123456789abcdef";
const std::string kMd5B = "fedcba9876543210fedcba9876543210";

struct ParseCase {
  const char* name;
  std::string text;
  bool valid;
  VersionMap expected;
};

// Entries come from a "list" object; when "list" is not an object, each top-level member except
// "version" is an entry. A null root or "{}" is a valid empty map, while any other non-object root
// is invalid. Members of the wrong type give an empty md5 and size 0. For sizes, 5.9 truncates to
// 5, and -1 and -2.5 wrap to 4294967295 and 4294967294. Values past the 32-bit ranges (4294967296,
// 1e300, the least int64) and true give 0.
TEST(ParseVersionMapTest, Table) {
  const ParseCase cases[] = {
      {"empty text", "", false, {}},
      {"not json", "{\"list\":", false, {}},
      {"null root: an empty map", "null", true, {}},
      {"array root", "[1,2]", false, {}},
      {"string root", "\"x\"", false, {}},
      {"number root", "5", false, {}},
      {"boolean root", "true", false, {}},
      {"empty object", "{}", true, {}},
      {"version and empty list", R"({"version":"1.2","list":{}})", true, {}},
      {"nested",
       R"({"version":"1.2","list":{"b/c.txt":{"md5":")" + kMd5A +
           R"(","size":12},"a":{"md5":")" + kMd5B + R"(","size":0,"extra":true}}})",
       true,
       {{"a", {kMd5B, 0}}, {"b/c.txt", {kMd5A, 12}}}},
      // The flat form's "version" is the version text, never an entry; in
      // a "list" object it is a file.
      {"list is an array: flat form",
       R"({"version":"1.2","list":[1]})",
       true,
       {{"list", {"", 0}}}},
      {"flat with version entry",
       R"({"version":{"md5":"7_8_9"},"f":{"md5":")" + kMd5A + R"(","size":3}})",
       true,
       {{"f", {kMd5A, 3}}}},
      {"list null: flat form", R"({"list":null,"version":"1"})", true, {{"list", {"", 0}}}},
      {"a file named version in the list",
       R"({"version":"1.2","list":{"version":{"md5":")" + kMd5A + R"(","size":4}}})",
       true,
       {{"version", {kMd5A, 4}}}},
      {"wrong member types", R"({"list":{"f":{"md5":5,"size":"12"},"g":null,"h":[]}})", true,
       {{"f", {"", 0}}, {"g", {"", 0}}, {"h", {"", 0}}}},
      {"sizes never throw",
       R"({"list":{"big":{"size":2147483648},"max":{"size":4294967295},"over":{"size":4294967296},
          "huge":{"size":1e300},"neg":{"size":-1},"frac":{"size":5.9},"negfrac":{"size":-2.5},
          "bool":{"size":true},"i64":{"size":-9223372036854775808}}})",
       true,
       {{"big", {"", 2147483648u}},
        {"bool", {"", 0}},
        {"frac", {"", 5}},
        {"huge", {"", 0}},
        {"i64", {"", 0}},
        {"max", {"", 4294967295u}},
        {"neg", {"", 4294967295u}},
        {"negfrac", {"", 4294967294u}},
        {"over", {"", 0}}}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A seeded entry shows whether a failed parse leaves its target alone; on success it is erased
    // before the sizes are compared.
    VersionMap map{{"untouched", {"x", 1}}};
    std::string error;
    bool valid = ParseVersionMap(c.text, map, error);
    EXPECT_EQ(valid, c.valid);
    if (!c.valid) {
      EXPECT_EQ(map.size(), 1u);  // target untouched
      // Empty text need not give an error message, so the message is checked only for non-empty
      // text.
      if (!c.text.empty()) {
        EXPECT_FALSE(error.empty());
      }
      continue;
    }
    map.erase("untouched");
    ASSERT_EQ(map.size(), c.expected.size());
    for (const auto& [key, info] : c.expected) {
      ASSERT_TRUE(map.count(key)) << key;
      EXPECT_EQ(map[key].md5, info.md5) << key;
      EXPECT_EQ(map[key].size, info.size) << key;
    }
  }
}

// The input nests 100000 arrays; the parse must fail with false rather than throw.
TEST(ParseVersionMapTest, DeepNestingIsAnErrorNotAnException) {
  std::string text = "{\"list\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  VersionMap map;
  std::string error;
  EXPECT_FALSE(ParseVersionMap(text, map, error));
}

struct DiffCase {
  const char* name;
  VersionMap local;
  VersionMap remote;
  VersionMap update;
  std::vector<std::string> localOnly;
};

// A remote entry goes into the update when the local map lacks it or its md5 differs, and the
// letter case of the md5 is ignored. Sizes are not compared, and an entry that goes into the
// update carries the remote md5 and size. The local-only names come out sorted.
TEST(DiffVersionMapsTest, Table) {
  const std::string upper = "0123456789ABCDEF0123456789ABCDEF";
  const DiffCase cases[] = {
      {"empty local takes every remote entry",
       {},
       {{"a", {kMd5A, 1}}, {"b", {kMd5B, 2}}},
       {{"a", {kMd5A, 1}}, {"b", {kMd5B, 2}}},
       {}},
      {"same md5, other size: equal", {{"a", {kMd5A, 1}}}, {{"a", {kMd5A, 99}}}, {}, {}},
      {"letter case differs", {{"a", {upper, 1}}}, {{"a", {kMd5A, 1}}}, {{"a", {kMd5A, 1}}}, {}},
      {"changed, new and local-only",
       {{"keep", {kMd5A, 1}}, {"old", {kMd5A, 1}}, {"zz", {kMd5B, 1}}, {"changed", {kMd5A, 4}}},
       {{"keep", {kMd5A, 1}}, {"new", {kMd5B, 2}}, {"changed", {kMd5B, 5}}},
       {{"changed", {kMd5B, 5}}, {"new", {kMd5B, 2}}},
       {"old", "zz"}},
      {"empty remote: all local-only", {{"a", {kMd5A, 1}}}, {}, {}, {"a"}},
  };
  for (const DiffCase& c : cases) {
    SCOPED_TRACE(c.name);
    VersionMap local = c.local, update{{"stale", {kMd5A, 0}}};
    update.clear();
    std::vector<std::string> localOnly;
    DiffVersionMaps(local, c.remote, update, localOnly);
    ASSERT_EQ(update.size(), c.update.size());
    for (const auto& [key, info] : c.update) {
      ASSERT_TRUE(update.count(key)) << key;
      EXPECT_EQ(update[key].md5, info.md5);
      EXPECT_EQ(update[key].size, info.size);
    }
    EXPECT_EQ(localOnly, c.localOnly);
    // The local map ends holding exactly the local-only entries.
    std::vector<std::string> remaining;
    // After the diff, the local map keeps only the local-only entries, in the same order.
    for (const auto& entry : local) remaining.push_back(entry.first);
    if (!c.local.empty()) {
      EXPECT_EQ(remaining, c.localOnly);
    }
  }
}

// Keys that climb with "..", whether with slashes or backslashes, keys that start at the root, and
// keys with a drive colon are refused as "Unsafe Path". An md5 that is empty or in uppercase is
// refused as "Invalid MD5". On refusal the key that failed is returned.
TEST(CheckUpdateEntriesTest, RefusesUnsafeKeysAndMissingMd5) {
  struct Case {
    std::string key, md5;
    bool ok;
    const char* reason;
  } cases[] = {
      {"game/data.bin", kMd5A, true, ""},
      {"../outside", kMd5A, false, "Unsafe Path"},
      {"/etc/passwd", kMd5A, false, "Unsafe Path"},
      {"a\\..\\b", kMd5A, false, "Unsafe Path"},
      {"c:x", kMd5A, false, "Unsafe Path"},
      {"file", "", false, "Invalid MD5"},
      {"file", "0123456789ABCDEF0123456789ABCDEF", false, "Invalid MD5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " " + c.md5);
    std::string reason, key;
    EXPECT_EQ(CheckUpdateEntries({{c.key, {c.md5, 1}}}, reason, key), c.ok);
    EXPECT_EQ(reason, c.reason);
    if (!c.ok) {
      EXPECT_EQ(key, c.key);
    }
  }
}

// A missing or unreadable file, no version, or a version of another type gives the default. A
// version object gives its md5, or empty text when it has none. The search goes into arrays but
// not into nested objects. Every case overwrites "previous".
TEST(ReadVersionFileTest, Table) {
  TempFolder dir;
  struct Case {
    const char* name;
    const char* text;  // null: no file
    std::string expected;
  } cases[] = {
      {"missing file", nullptr, "dflt"},
      {"invalid json", "{", "dflt"},
      {"no version", R"({"list":{}})", "dflt"},
      {"version string", R"({"version":"1_2_3","list":{}})", "1_2_3"},
      {"flat version object", R"({"version":{"md5":"9_8_7","size":0},"f":{}})", "9_8_7"},
      {"version object without md5", R"({"version":{"size":1}})", ""},
      {"version of another type", R"({"version":12})", "dflt"},
      {"version null", R"({"version":null})", "dflt"},
      {"found inside an array", R"({"a":[{"version":"in_array"}]})", "in_array"},
      {"nested object not entered", R"({"a":{"version":"hidden"}})", "dflt"},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir / "map" + std::to_string(i++) + ".txt";
    if (c.text) MakeFile(path, c.text);
    std::string version = "previous";
    ReadVersionFile(path, version, "dflt");
    EXPECT_EQ(version, c.expected);
  }
}

// A text of an integer and two more parts, split by '_', becomes dotted groups of the integer
// followed by the two parts in reverse, so "10203_a_b" becomes "1.2.3.b.a". Leading spaces, '+'
// and trailing letters after the digits are accepted, so " +7x" reads as 7. Text without an
// int-range integer first, or without three parts, is copied as it is: "1_2", "x_a_b",
// "2147483648_a_b".
TEST(FormatVersionTest, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"1020304_7_9", "1.2.3.4.9.7"},
      {"10203_a_b", "1.2.3.b.a"},
      {"5_a_b", "0.0.5.b.a"},
      {"10000_a_b", "0.100.0.b.a"},
      {"10001_a_b", "1.0.1.b.a"},
      {"100_a_b", "0.0.100.b.a"},
      {"101_a_b", "0.1.1.b.a"},
      {"1000000_a_b", "100.0.0.b.a"},
      {"1000001_a_b", "1.0.0.1.b.a"},
      {"1.0.29", "1.0.29"},
      {"1_2", "1_2"},
      {"a_b_c_d", "a_b_c_d"},
      {"1_2_3_", "0.0.1.3.2"},
      {"1__3", "0.0.1.3."},
      {" +7x_a_b", "0.0.7.b.a"},
      {"-5_a_b", "0.0.-5.b.a"},
      {"2147483647_a_b", "2147.48.36.47.b.a"},
      {"2147483648_a_b", "2147483648_a_b"},
      {"-2147483648_a_b", "0.0.-2147483648.b.a"},
      {"99999999999999999999_a_b", "99999999999999999999_a_b"},
      {"x_a_b", "x_a_b"},
      {"", ""},
  };
  for (const auto& [input, expected] : cases) {
    std::string display = "previous";
    FormatVersion(input, display);
    EXPECT_EQ(display, expected) << input;
  }
}

// make_version in a temporary launcher folder.
class MakeVersionMapTest : public ::testing::Test {
 protected:
  // The map must use bare "\n" line ends and tab indentation, and it must parse as JSON.
  Json::Value ReadMap() {
    std::string text = ReadFile(dir_ / "launcher_version_map.txt");
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.find("\n\t"), std::string::npos) << "tab indentation";
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream stream(text);
    EXPECT_TRUE(Json::parseFromStream(builder, stream, &root, &errors)) << errors;
    return root;
  }

  TempFolder dir_;
};

TEST_F(MakeVersionMapTest, HashesTheLauncherFilesAndCef) {
  MakeFile(dir_ / "launcher.exe", "launcher bytes");
  MakeFile(dir_ / "SourceHanSansCNBold.ttf", std::string(70000, 'b'));
  MakeFile(dir_ / "cef/libcef.so", "cef");
  MakeFile(dir_ / "cef/locales/deep/vi.pak", "vi");
  MakeFile(dir_ / "other.txt", "not listed");
  {
    // MakeVersionMap works from the current directory, and the scope restores the directory before
    // the map is read.
    test_support::ScopedWorkingDir cwd(dir_.path());
    EXPECT_EQ(MakeVersionMap("1.2.3"), 0);
  }
  Json::Value root = ReadMap();
  EXPECT_EQ(root["version"].asString(), "1.2.3");
  const Json::Value& list = root["list"];
  ASSERT_TRUE(list.isObject());
  const std::vector<std::string> expected = {"SourceHanSansCNBold.ttf", "cef/libcef.so",
                                             "cef/locales/deep/vi.pak", "launcher.exe"};
  EXPECT_EQ(list.getMemberNames(), expected);
  for (const std::string& key : expected) {
    EXPECT_EQ(list[key]["md5"].asString(), test_support::Md5sumOf(dir_ / key)) << key;
    EXPECT_EQ(list[key]["size"].asUInt64(), std::filesystem::file_size(dir_ / key));
  }
  // What it writes reads back as the same map.
  VersionMap map;
  std::string error;
  ASSERT_TRUE(ParseVersionMap(ReadFile(dir_ / "launcher_version_map.txt"), map, error));
  EXPECT_EQ(map.size(), 4u);
  // 14 is the length of "launcher bytes".
  EXPECT_EQ(map["launcher.exe"].size, 14u);
}

// With no listed files, "list" is written as null, and an empty version is written as "1.0.29",
// which ReadVersionFile reads back.
TEST_F(MakeVersionMapTest, NoFilesAndNoVersion) {
  {
    test_support::ScopedWorkingDir cwd(dir_.path());
    EXPECT_EQ(MakeVersionMap(""), 0);
  }
  Json::Value root = ReadMap();
  EXPECT_TRUE(root.isMember("list"));
  EXPECT_TRUE(root["list"].isNull());
  EXPECT_EQ(root["version"].asString(), "1.0.29");
  std::string version;
  ReadVersionFile(dir_ / "launcher_version_map.txt", version, "x");
  EXPECT_EQ(version, "1.0.29");
}

TEST_F(MakeVersionMapTest, ReportsAMapItCannotWrite) {
  // A directory at the map's path makes the write fail, which must give a non-zero result.
  std::filesystem::create_directory(dir_ / "launcher_version_map.txt");
  test_support::ScopedWorkingDir cwd(dir_.path());
  EXPECT_NE(MakeVersionMap("1"), 0);
}

// The game version is read from version_map.txt under gamePath and stored both raw and formatted.
// A pending download is reported once tmp_version_map.txt exists there. A missing folder empties
// both versions, and an empty gamePath reports nothing pending. The launcher version comes from
// the working directory, or "1.0.29" when there is no map.
TEST(LoadVersionTest, LauncherAndGameVersions) {
  TempFolder dir;
  LauncherData& data = LauncherData::GetInstance();
  MakeFile(dir / "game/version_map.txt", R"({"version":"1020304_7_9","list":{}})");
  data.setting.Update([&](LauncherSetting& s) { s.gamePath = dir / "game"; });
  data.LoadGameVersion();
  EXPECT_EQ(data.gameVersion.Get(), "1020304_7_9");
  EXPECT_EQ(data.gameVersionText.Get(), "1.2.3.4.9.7");
  EXPECT_FALSE(data.HasPendingDownload());
  MakeFile(dir / "game/tmp_version_map.txt", "{}");
  EXPECT_TRUE(data.HasPendingDownload());

  data.setting.Update([&](LauncherSetting& s) { s.gamePath = dir / "none"; });
  data.LoadGameVersion();
  EXPECT_EQ(data.gameVersion.Get(), "");
  EXPECT_EQ(data.gameVersionText.Get(), "");
  EXPECT_FALSE(data.HasPendingDownload());
  data.setting.Update([&](LauncherSetting& s) { s.gamePath.clear(); });
  EXPECT_FALSE(data.HasPendingDownload());

  test_support::ScopedWorkingDir cwd(dir.path());
  data.LoadLauncherVersion();
  EXPECT_EQ(data.launcherVersion.Get(), "1.0.29");
  MakeFile(dir / "launcher_version_map.txt", R"({"version":"2.0.1","list":{}})");
  data.LoadLauncherVersion();
  EXPECT_EQ(data.launcherVersion.Get(), "2.0.1");
}

}  // namespace
