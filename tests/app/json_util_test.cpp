/*
 * Tests for the JSON helpers (parsing, member search and string-list files), and for
 * EnsureRegString, which updates a registry value only when it differs and can fall back to a
 * second key. Also tests the device identifier built from a computer name, a processor value and
 * network adapter addresses. The registry tests get a private config home from their fixture. The
 * device tests drive BuildDeviceId through DeviceFacts, whose three callbacks stand in place of
 * the system queries.
 */
#include "app/util/json_util.h"

#include <gtest/gtest.h>

#include "app/util/device_id.h"
#include "app/util/registry_util.h"
#include "platform/registry.h"
#include "tests/support/config_home.h"
#include "tests/support/temp_folder.h"

namespace {

using test_support::ReadFile;
using test_support::TempFolder;
using test_support::WriteFile;

Json::Value Parse(const std::string& text) {
  Json::Value value;
  // A parse failure is reported in the calling test, and a default null value is returned.
  EXPECT_TRUE(ParseJson(text, value)) << text;
  return value;
}

TEST(ParseJson, FailuresLeaveTheValueAlone) {
  // Nesting 5000 deep must be rejected, as must empty, truncated and malformed text, and every
  // failure leaves the output at "kept".
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  for (const std::string& bad : {std::string(), std::string("{"), std::string("{\"a\":}"),
                                 std::string("nul"), deep}) {
    Json::Value value = "kept";
    std::string errors;
    EXPECT_FALSE(ParseJson(bad, value, &errors)) << bad.substr(0, 10);
    EXPECT_EQ(value, Json::Value("kept"));
  }
  Json::Value value;
  EXPECT_TRUE(ParseJson("{\"a\":1} trailing", value));  // the default reader stops after one document
  EXPECT_EQ(value["a"].asInt(), 1);
  EXPECT_TRUE(ParseJson("null", value));
  EXPECT_TRUE(value.isNull());
}

TEST(FindJsonMember, SearchesMembersInNameOrderAndObjectsInArrays) {
  struct Case {
    const char* json;
    bool found;
    const char* expected;  // the match as JSON text
  };
  // The search visits an object's members in name order. It descends into arrays of objects, but
  // not into nested objects or arrays of arrays, and it stops at the first match. So "a" is
  // searched before "k", and its {"k": 1} wins over the top-level 2. Names match case-sensitively
  // and exactly, a value of any type can match, and a root that is not an object finds nothing and
  // leaves out unchanged.
  const Case cases[] = {
      {R"({"a": {"k": 1}})", false, ""},
      {R"({"k": null, "b": [{"k": 3}]})", true, "3"},
      {R"({"b": [[{"k": 1}]]})", false, ""},
      {R"({"k": 2, "a": [{"k": 1}]})", true, "1"},
      {R"({"b": [1, "k", {"x": [{"k": "deep"}]}]})", true, "\"deep\""},
      {R"({"K": 1, "kk": 2})", false, ""},
      {R"({"k": {"v": 1}})", true, "{\"v\":1}"},
      {R"([{"k": 1}])", false, ""},
      {R"("k")", false, ""},
  };
  for (const auto& c : cases) {
    Json::Value root = Parse(c.json);
    Json::Value out = "untouched";
    EXPECT_EQ(FindJsonMember(root, "k", out), c.found) << c.json;
    if (c.found) {
      EXPECT_EQ(out, Parse(c.expected)) << c.json;
    } else {
      EXPECT_EQ(out, Json::Value("untouched")) << c.json;
    }
  }
}

TEST(FindJsonMember, OutputMayBeTheSearchedValue) {
  Json::Value value = Parse(R"({"list": [{"config": {"a": [1, 2]}}], "z": 0})");
  // Passing the searched value as the output works, and afterwards it holds only the match.
  ASSERT_TRUE(FindJsonMember(value, "config", value));
  EXPECT_EQ(value, Parse(R"({"a": [1, 2]})"));
}

TEST(JsonStringList, RoundTripAndRejects) {
  TempFolder dir;
  const std::vector<std::string> keys = {"cef/libcef.so", "SourceHanSansCNBold.ttf", "ẞ ü", "😀.png"};
  // The file is written with LF line endings and tab indentation, one name per line.
  ASSERT_TRUE(WriteJsonStringList(dir / "cef_update.txt", keys));
  std::string text = ReadFile(dir / "cef_update.txt");
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_NE(text.find("\n\t\"cef/libcef.so\""), std::string::npos) << text;

  std::vector<std::string> read = {"already"};
  // Reading appends to the list's existing entries and keeps non-ASCII names intact.
  ASSERT_TRUE(ReadJsonStringList(dir / "cef_update.txt", read));
  std::vector<std::string> expected = {"already"};
  expected.insert(expected.end(), keys.begin(), keys.end());
  EXPECT_EQ(read, expected);

  // Only an array is accepted, and within it only strings are kept, so "[1, \"x\", null]" yields
  // {"x"}. Null, an object and an empty file all fail and leave the list empty.
  const std::pair<const char*, bool> files[] = {{"null", false}, {"[]", true},
                                                {"{\"a\":\"b\"}", false}, {"[1, \"x\", null]", true},
                                                {"", false}};
  for (const auto& [content, ok] : files) {
    ASSERT_TRUE(WriteFile(dir / "list.txt", content));
    std::vector<std::string> list;
    EXPECT_EQ(ReadJsonStringList(dir / "list.txt", list), ok) << content;
    EXPECT_EQ(list, std::string(content) == "[1, \"x\", null]" ? std::vector<std::string>{"x"}
                                                               : std::vector<std::string>{});
  }
  std::vector<std::string> list;
  EXPECT_FALSE(ReadJsonStringList(dir / "missing.txt", list));
}

class EnsureRegStringTest : public ::testing::Test {
 protected:
  test_support::ScopedConfigHome config_;
};

TEST_F(EnsureRegStringTest, WritesOnlyWhenDifferent) {
  // Returns 1 after writing and 0 when the stored value already matches. The comparison is
  // case-sensitive, so "loma.ttf" is written again.
  EXPECT_EQ(EnsureRegString(platform::kFontsKey, "", "Loma (TrueType)", "Loma.ttf"), 1);
  EXPECT_EQ(EnsureRegString(platform::kFontsKey, "", "Loma (TrueType)", "Loma.ttf"), 0);
  EXPECT_EQ(EnsureRegString(platform::kFontsKey, "", "Loma (TrueType)", "loma.ttf"), 1);
}

TEST_F(EnsureRegStringTest, FallsBackForReadingAndWritingSeparately) {
  // Opening the Run key fails for both reading and writing, so the value is stored under the
  // fallback key and found there on the second call.
  platform::SetRegistryOpenFailureForTesting(
      [](const std::string& key, platform::RegistryAccess) { return key == platform::kRunKey; });
  EXPECT_EQ(EnsureRegString(platform::kRunKey, platform::kRunKeyFallback, "v", "x"), 1);
  EXPECT_EQ(EnsureRegString(platform::kRunKey, platform::kRunKeyFallback, "v", "x"), 0);
  platform::RegistryKey fallback;
  std::string value;
  ASSERT_TRUE(fallback.Open(platform::kRunKeyFallback, platform::RegistryAccess::kRead));
  EXPECT_TRUE(fallback.ReadString("v", value));
  EXPECT_EQ(value, "x");

  EXPECT_EQ(EnsureRegString(platform::kRunKey, "", "v", "x"), -1);  // no fallback
  // Keys that cannot be opened, with or without a fallback, give -1.
  EXPECT_EQ(EnsureRegString("SOFTWARE\\Missing", "SOFTWARE\\Gone", "v", "x"), -1);
  platform::SetRegistryOpenFailureForTesting(
      [](const std::string&, platform::RegistryAccess access) {
        return access == platform::RegistryAccess::kWrite;
      });
  // A value that differs but cannot be written also gives -1.
  EXPECT_EQ(EnsureRegString(platform::kFontsKey, "", "new", "x"), -1);
}

TEST(DeviceId, BuildsFromTheSeams) {
  const std::array<uint32_t, 4> intel = {0x16, 0x756e6547, 0x6c65746e, 0x49656e69};
  // Builds DeviceFacts whose callbacks report a fixed name or a failure, fixed processor values,
  // and the given adapters or a failure.
  auto facts = [&](bool nameOk, std::vector<AdapterAddress> adapters, bool listOk) {
    DeviceFacts f;
    f.computerName = [nameOk](std::string& name) {
      if (nameOk) name = "PC1";
      return nameOk;
    };
    f.cpuIdLeaf0 = [&] { return intel; };
    f.adapterAddresses = [adapters, listOk](std::vector<AdapterAddress>& out) {
      out = adapters;
      return listOk;
    };
    return f;
  };
  const AdapterAddress a = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};  // 39270
  const AdapterAddress b = {0x31, 0x01};                          // 305
  const AdapterAddress c = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};  // 65533 (wraps)
  // The id joins the name, the processor part and an adapter part with "%".
  EXPECT_EQ(BuildDeviceId(facts(true, {a}, true)), "PC1%160620%39270");
  // With several adapters only two checksums, 305 and 39270, are combined: 305 × 65536 + 39270 =
  // 20027750. The result is the same in any order, and c's 65533 is left out.
  EXPECT_EQ(BuildDeviceId(facts(true, {a, b, c}, true)),
            "PC1%160620%" + std::to_string(305u * 65536 + 39270));
  EXPECT_EQ(BuildDeviceId(facts(true, {b, a}, true)),
            "PC1%160620%" + std::to_string(305u * 65536 + 39270));
  // A failed or empty adapter list drops the adapter part entirely, while a failed name only
  // leaves the name empty.
  EXPECT_EQ(BuildDeviceId(facts(true, {a}, false)), "PC1%160620");
  EXPECT_EQ(BuildDeviceId(facts(true, {}, true)), "PC1%160620");
  EXPECT_EQ(BuildDeviceId(facts(false, {c}, true)), "%160620%65533");
  // 33 adapters produce no adapter part at all.
  EXPECT_EQ(BuildDeviceId(facts(true, std::vector<AdapterAddress>(33, a), true)), "PC1%160620");

  // Checksums add the address as little-endian 16-bit words, with a last odd byte added on its own
  // and the sum wrapping at 16 bits. For example, {1, 2, 3, 4, 5, 6, 0x80} gives 0x0201 + 0x0403 +
  // 0x0605 + 0x80.
  const std::pair<AdapterAddress, uint16_t> sums[] = {
      {{}, 0}, {{0x07}, 7}, {{1, 2, 3, 4, 5, 6, 0x80}, 0x0201 + 0x0403 + 0x0605 + 0x80}, {a, 39270}};
  for (const auto& [address, sum] : sums) EXPECT_EQ(ChecksumAdapterAddress(address), sum);
}

TEST(DeviceId, IsBuiltOnce) {
  // A second call returns the same text, and the id always contains at least one "%".
  std::string id = GetDeviceId();
  EXPECT_EQ(GetDeviceId(), id);
  EXPECT_GE(std::count(id.begin(), id.end(), '%'), 1);
}

}  // namespace
