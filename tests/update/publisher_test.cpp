// The local publisher as the launcher sees it: the directory answer, a
// published folder's version map, faults taken one request at a time.
#include <gtest/gtest.h>
#include <json/json.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/wait_for.h"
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

// The socket of an answer is found once for its connection and kept while
// the connection lasts: every answer taken is noted so, whether it came on
// a connection kept from the answers before it, beside another kept one, or
// on a new one.
TEST(PublisherTest, NotesEveryAnswerTakenOnKeptAndNewConnections) {
  publisher::Publisher server(publisher::Options{0, 0, false});
  ASSERT_TRUE(server.Start());
  const std::string small = MakeBytes(3000, 1);
  const std::string large = MakeBytes(600 << 10, 2);  // several chunks
  server.AddFile("/small", small);
  server.AddFile("/large", large);
  auto fetch = [&](CURL* handle, const char* name, bool fresh) {
    const std::string url = server.HttpUrl() + name;
    std::string body;
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, fresh ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, fresh ? 1L : 0L);
    EXPECT_EQ(curl_easy_perform(handle), CURLE_OK) << name;
    return body;
  };
  CURL* first = curl_easy_init();
  CURL* second = curl_easy_init();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  for (int round = 0; round < 3; ++round) {
    for (CURL* handle : {first, second}) {
      EXPECT_EQ(fetch(handle, "small", false), small);
      EXPECT_EQ(fetch(handle, "large", false), large);
    }
    EXPECT_EQ(fetch(first, "small", true), small);
  }
  curl_easy_cleanup(first);
  curl_easy_cleanup(second);
  ASSERT_EQ(server.Requests().size(), 15u);
  // The publisher sees the last byte leave a socket on a poll of its own,
  // which may come after the reader has the whole answer.
  EXPECT_TRUE(test_support::WaitFor([&] {
    const auto requests = server.Requests();
    return std::all_of(requests.begin(), requests.end(), [](const auto& r) { return r.answerTaken; });
  }));
}

// A reader that asks for an answer and takes nothing of it: the answer is
// never noted taken, and its connection is reset the write time-out later.
TEST(PublisherTest, AnAnswerNeverTakenIsNotNotedTaken) {
  publisher::Options options{0, 0, false};
  options.writeTimeoutSeconds = 1;
  publisher::Publisher server(options);
  ASSERT_TRUE(server.Start());
  // One chunk, far more than the reader's socket holds.
  server.AddFile("/f", MakeBytes(200 << 10, 3));
  const int reader = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(reader, 0);
  const int receiveBuffer = 4096;
  setsockopt(reader, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(server.HttpPort()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(reader, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string request = "GET /f HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ASSERT_EQ(send(reader, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  // Only the reset (or a hang-up) ends the poll; the bound keeps a broken
  // publisher from hanging the test.
  pollfd watch{reader, POLLRDHUP, 0};
  ASSERT_EQ(poll(&watch, 1, 30000), 1);
  EXPECT_NE(watch.revents & (POLLERR | POLLHUP), 0);
  close(reader);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].answerTaken);
}

}  // namespace
}  // namespace transfer_test
