// The local publisher as the launcher sees it: the directory answer, a
// published folder's version map, faults taken one request at a time.
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <memory>

#include "tests/update/transfer_fixture.h"

namespace transfer_test {
namespace {

Json::Value Parse(const std::string& text) {
  Json::Value root;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors;
  return root;
}

TEST_F(TransferTest, DirectoryServiceAnswersBothTracks) {
  publisher::DirectoryConfig directory;
  directory.launcherDlcAddr = {Https("launcher/")};
  directory.activityAddr = Https("activity?x=1");
  directory.gameDlcAddr = {Https("game/"), Https("game2/")};
  directory.cdn = "{\"version\":\"7\"}";
  server.SetDirectory(directory);
  manager.activeUrls = {Https("")};
  manager.DownloadMemory("get/urls?key=WIN10VN_1&udid=abc&is_qa=true", "", 1, &RecordRequest);
  ASSERT_EQ(g_requests.size(), 1u);
  ASSERT_EQ(g_requests[0].code, 0);
  const Json::Value root = Parse(g_requests[0].body);
  ASSERT_TRUE(root["Others"].isString());
  const Json::Value others = Parse(root["Others"].asString());
  EXPECT_EQ(others["DlcAddr"][0].asString(), Https("launcher/"));
  EXPECT_EQ(others["ActivityAddr"].asString(), Https("activity?x=1"));
  EXPECT_EQ(root["DlcAddr"].size(), 2u);
  EXPECT_EQ(root["CDN"].asString(), "{\"version\":\"7\"}");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].params.at("key"), "WIN10VN_1");
  EXPECT_EQ(requests[0].params.at("udid"), "abc");
  EXPECT_EQ(requests[0].params.at("is_qa"), "true");
}

TEST_F(TransferTest, PublishedFolderIsDownloadedByItsVersionMap) {
  test_support::TempFolder content;
  std::filesystem::create_directories(content / "data/sub");
  test_support::WriteFile(content / "KELD.exe", MakeBytes(3000, 1));
  test_support::WriteFile(content / "data/sub/a.pak", MakeBytes(70000, 2));
  server.PublishFolder("/game/", content.path(), "1020304_7_9");
  manager.activeUrls = {Https("game/")};
  manager.DownloadMemory("version_map.txt", "", 2, &RecordRequest);
  ASSERT_EQ(g_requests.size(), 1u);
  const Json::Value map = Parse(g_requests[0].body);
  EXPECT_EQ(map["version"].asString(), "1020304_7_9");
  ASSERT_TRUE(map["list"].isObject());
  EXPECT_EQ(map["list"].size(), 2u);  // the map itself is not listed
  for (const auto& key : map["list"].getMemberNames()) {
    const Json::Value& entry = map["list"][key];
    EXPECT_TRUE(entry["size"].isInt());
    manager.DownloadFile(key, folder / key, entry["md5"].asString(), 4, &RecordFile, nullptr);
  }
  ASSERT_TRUE(PumpUntilResults(2));
  for (const auto& result : g_files) EXPECT_EQ(result.code, 0) << result.name;
  EXPECT_EQ(test_support::ReadFile(folder / "data/sub/a.pak"), MakeBytes(70000, 2));
}

TEST_F(TransferTest, StatusSequenceIsTakenOneRequestAtATime) {
  server.AddFile("/a/f", "body");
  publisher::Fault fault;
  fault.statuses = {503, 404};
  server.SetFault("/a/f", fault);
  manager.attemptsPerUrl = 1;
  manager.activeUrls = {Http("a/")};
  for (int i = 0; i < 3; ++i) manager.DownloadMemory("f", "", 2, &RecordRequest);
  ASSERT_EQ(g_requests.size(), 3u);
  EXPECT_EQ(g_requests[0].message, "503");
  EXPECT_EQ(g_requests[1].message, "404");
  EXPECT_EQ(g_requests[2].body, "body");
}

// Range requests as nginx answers them: the rest or a part of the body
// (206 with its Content-Range), 416 past the end, the whole body for what
// is no single byte range or when the publisher is told not to answer
// ranges.
struct RangeRow {
  const char* range;
  bool answerRanges;
  long status;
  std::string body;
  std::string contentRange;
};

class RangeTest : public ::testing::TestWithParam<RangeRow> {};

size_t Collect(char* data, size_t size, size_t count, void* into) {
  static_cast<std::string*>(into)->append(data, size * count);
  return size * count;
}

TEST_P(RangeTest, IsAnsweredAsNginxAnswersIt) {
  const RangeRow& row = GetParam();
  publisher::Options options{0, 0, false};
  options.answerRanges = row.answerRanges;
  publisher::Publisher server(options);
  ASSERT_TRUE(server.Start());
  server.AddFile("/f", "0123456789abcdef");
  CURL* handle = curl_easy_init();
  ASSERT_NE(handle, nullptr);
  const std::string url = server.HttpUrl() + "f";
  std::string body;
  std::string headers;
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_RANGE, row.range);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Collect);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &headers);
  EXPECT_EQ(curl_easy_perform(handle), CURLE_OK);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(handle);
  EXPECT_EQ(status, row.status);
  if (row.status != 416) {
    EXPECT_EQ(body, row.body);
  }
  const size_t at = headers.find("Content-Range: ");
  const std::string contentRange =
      at == std::string::npos ? "" : headers.substr(at + 15, headers.find('\r', at) - at - 15);
  EXPECT_EQ(contentRange, row.contentRange);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].range, std::string("bytes=") + row.range);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RangeTest,
    ::testing::Values(RangeRow{"10-", true, 206, "abcdef", "bytes 10-15/16"},
                      RangeRow{"0-", true, 206, "0123456789abcdef", "bytes 0-15/16"},
                      RangeRow{"2-4", true, 206, "234", "bytes 2-4/16"},
                      RangeRow{"14-99", true, 206, "ef", "bytes 14-15/16"},
                      RangeRow{"16-", true, 416, "", "bytes */16"},
                      RangeRow{"1-2,5-6", true, 200, "0123456789abcdef", ""},
                      RangeRow{"10-", false, 200, "0123456789abcdef", ""}),
    [](const auto& info) { return "Row" + std::to_string(info.index); });

}  // namespace
}  // namespace transfer_test
