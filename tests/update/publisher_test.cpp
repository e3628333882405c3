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

}  // namespace
}  // namespace transfer_test
