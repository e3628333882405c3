// In-memory requests and JSON posts against a local publisher.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "tests/support/wait_for.h"
#include "tests/update/transfer_fixture.h"

namespace transfer_test {
namespace {

// One row of the DownloadMemory table: arrange sets the base URLs and faults, path and postData go
// to the call, code, message and body are the single expected callback, and requestsA and
// requestsB are the expected hits on the "/a/" and "/b/" bases.
struct MemoryCase {
  const char* label;
  std::function<void(TransferTest&)> arrange;  // sets activeUrls and faults
  std::string path;
  std::string postData;
  int32_t code;
  std::string message;
  std::string body;
  size_t requestsA;
  size_t requestsB;
};

// Uses the steady clock, so the difference between two readings is not disturbed by changes to the
// wall clock.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Lets gtest print a case by its label instead of the raw bytes of the struct and its
// std::function.
void PrintTo(const MemoryCase& c, std::ostream* out) { *out << c.label; }

class DownloadMemoryCase : public TransferTest, public ::testing::WithParamInterface<MemoryCase> {};

// Every case starts from the same three files: two doc.json that differ only in the base they sit
// under, and an empty file under "/a/".
TEST_P(DownloadMemoryCase, CallsBackOnceWithTheExpectedResult) {
  const MemoryCase& c = GetParam();
  server.AddFile("/a/doc.json", "{\"from\":\"a\"}");
  server.AddFile("/b/doc.json", "{\"from\":\"b\"}");
  server.AddFile("/a/empty.txt", "");
  c.arrange(*this);
  // The 2 is the request id; the result must carry it back unchanged, whatever the outcome.
  manager.DownloadMemory(c.path, c.postData, 2, &RecordRequest);
  ASSERT_EQ(g_requests.size(), 1u);
  const RequestResult& r = g_requests[0];
  EXPECT_EQ(r.requestId, 2);
  EXPECT_EQ(r.code, c.code);
  EXPECT_EQ(r.message, c.message);
  // The reported request is JoinUrl of path and post data; with empty post data it is "doc.json/",
  // as the GET/POST test checks.
  EXPECT_EQ(r.request, JoinUrl(c.path, c.postData));
  EXPECT_TRUE(r.dataIsNulTerminated);
  if (c.code == 0) {
    EXPECT_EQ(r.body, c.body);
  }
  // Retriable failures show three tries per base before the next base: FirstFailsThenSecond hits
  // "/a/" three times with 500, then "/b/" once.
  EXPECT_EQ(server.CountRequests("/a/" + c.path), c.requestsA);
  EXPECT_EQ(server.CountRequests("/b/" + c.path), c.requestsB);
}

// Builds a fault that carries only a list of statuses; FirstFailsThenSecond gives three 500s, one
// for each try on base a.
publisher::Fault Statuses(std::deque<int> statuses) {
  publisher::Fault fault;
  fault.statuses = std::move(statuses);
  return fault;
}

// Code -1 means no request was made because no base URL is set; -2 means every attempt failed,
// with the HTTP status as text ("404", "302") or curl's own error text as the message.
const MemoryCase kMemoryCases[] = {
    {"NoBaseUrl", [](TransferTest&) {}, "doc.json", "", -1, "DownloadMemory URL is empty", "", 0, 0},
    {"Found",
     [](TransferTest& t) { t.manager.activeUrls = {t.Https("a/")}; },
     "doc.json", "", 0, "", "{\"from\":\"a\"}", 1, 0},
    {"FirstFailsThenSecond",
     [](TransferTest& t) {
       t.manager.activeUrls = {t.Https("a/"), t.Https("b/")};
       t.server.SetFault("/a/doc.json", Statuses({500, 500, 500}));
     },
     "doc.json", "", 0, "", "{\"from\":\"b\"}", 3, 1},
    {"MissingEverywhere",
     [](TransferTest& t) { t.manager.activeUrls = {t.Https("a/"), t.Https("b/")}; },
     "none.json", "", -2, "404", "", 3, 3},
    {"EmptyBody",
     [](TransferTest& t) { t.manager.activeUrls = {t.Http("a/")}; },
     "empty.txt", "", 0, "", "", 1, 0},
    {"ClosedPort",
     [](TransferTest& t) {
       // The port is closed, so no request reaches the test server and both counts stay 0.
       t.manager.activeUrls = {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/a/"};
     },
     "doc.json", "", -2, curl_easy_strerror(CURLE_COULDNT_CONNECT), "", 0, 0},
    {"UntrustedCertificate",
     [](TransferTest& t) {
       // With the CA file cleared, the server's certificate fails verification and no request
       // reaches the server's handler.
       t.manager.options.caFile.clear();
       t.manager.activeUrls = {t.Https("a/")};
     },
     "doc.json", "", -2, curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION), "", 0, 0},
    {"RedirectNotFollowed",
     [](TransferTest& t) {
       // The 302 is reported as a failure rather than followed: base a is tried three times and
       // b.json under "/b/" is never asked for.
       t.manager.activeUrls = {t.Https("a/")};
       publisher::Fault fault;
       fault.redirectTo = t.Https("b/doc.json");
       t.server.SetFault("/a/doc.json", fault);
     },
     "doc.json", "", -2, "302", "", 3, 0},
    // An answer over the cap is never pulled again from the same base URL.
    {"AnswerOverTheCap",
     [](TransferTest& t) {
       // The 12-byte body is over the 4-byte cap, so the write fails after one request, and it is
       // not retried.
       t.manager.options.memoryCapBytes = 4;
       t.manager.activeUrls = {t.Https("a/")};
     },
     "doc.json", "", -2, curl_easy_strerror(CURLE_WRITE_ERROR), "", 1, 0},
    {"AnswerOverTheCapGoesOnToTheNextBase",
     [](TransferTest& t) {
       // The 4098-byte file on a is over the 64-byte cap, and the 12 bytes on b fit, so each base
       // is asked once.
       t.manager.options.memoryCapBytes = 64;
       t.server.AddFile("/a/big.json", std::string(4096, ' ') + "{}");
       t.server.AddFile("/b/big.json", "{\"from\":\"b\"}");
       t.manager.activeUrls = {t.Https("a/"), t.Https("b/")};
     },
     "big.json", "", 0, "", "{\"from\":\"b\"}", 1, 1},
    {"SilentServer",
     [](TransferTest& t) {
       // The 500 ms stall limit runs out before the 2000 ms delay ends, on each of the three
       // tries.
       t.manager.options.requestStallMs = 500;
       t.manager.activeUrls = {t.Http("a/")};
       publisher::Fault fault;
       fault.delayMs = 2000;
       t.server.SetFault("/a/doc.json", fault);
     },
     "doc.json", "", -2, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT), "", 3, 0},
    {"PostSendsExactBytes",
     [](TransferTest& t) { t.manager.activeUrls = {t.Https("a/")}; },
     "doc.json", std::string("k=v&\0x", 6), 0, "", "{\"from\":\"a\"}", 1, 0},
};

// Names each instance after its label, for example Cases/DownloadMemoryCase/Found.
INSTANTIATE_TEST_SUITE_P(Cases, DownloadMemoryCase, ::testing::ValuesIn(kMemoryCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(TransferTest, GetOrPostIsChosenByThePostData) {
  server.AddFile("/a/doc.json", "{}");
  manager.activeUrls = {Https("a/")};
  // The explicit length of 6 keeps the embedded NUL and the 'x'; built from a plain C string, it
  // would end at the NUL.
  const std::string post("k=v&\0x", 6);
  manager.DownloadMemory("doc.json", "", 2, &RecordRequest);
  manager.DownloadMemory("doc.json", post, 2, &RecordRequest);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].userAgent, "libcurl-agent/1.0");
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].body, post);
  // Empty post data gives a GET; any post data gives a POST whose body is sent byte for byte.
  EXPECT_EQ(g_requests[0].request, "doc.json/");
}

// Two base URLs; the first answers "doc.json" only after 3 s.
void ServeASilentDocument(TransferTest& test) {
  // The 3000 ms delay on base a is longer than the limits the tests that use it set; base b has no
  // doc.json.
  test.server.AddFile("/a/doc.json", "{}");
  publisher::Fault silent;
  silent.delayMs = 3000;
  test.server.SetFault("/a/doc.json", silent);
  test.manager.activeUrls = {test.Https("a/"), test.Https("b/")};
}

TEST_F(TransferTest, TotalLimitBoundsAllAttempts) {
  ServeASilentDocument(*this);
  // The last argument, 300 ms, bounds all attempts on both bases together, so the 3 s delay ends
  // in one timeout report.
  manager.DownloadMemory("doc.json", "", 1, &RecordRequest, 300);
  ASSERT_EQ(g_requests.size(), 1u);
  EXPECT_EQ(g_requests[0].code, -2);
  EXPECT_EQ(g_requests[0].message, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
  // No further attempt once the time is up (on a loaded machine the first
  // one may not even have reached the server by then).
  EXPECT_LE(server.Requests().size(), 1u);
}

TEST_F(TransferTest, StoppedManagerNeitherRetriesNorReports) {
  manager.activeUrls = {Https("a/")};
  // After Stop, the missing file is asked for once, but no callback runs and nothing is retried.
  manager.Stop();
  manager.DownloadMemory("none.json", "", 2, &RecordRequest);
  EXPECT_TRUE(g_requests.empty());
  EXPECT_EQ(server.CountRequests("/a/none.json"), 1u);
}

TEST_F(TransferTest, AbortEndsRetries) {
  manager.activeUrls = {Https("a/"), Https("b/")};
  // An abort requested before the call still yields one -2 report, and at most one request.
  manager.RequestAbort();
  manager.DownloadMemory("none.json", "", 2, &RecordRequest);
  ASSERT_EQ(g_requests.size(), 1u);
  EXPECT_EQ(g_requests[0].code, -2);
  EXPECT_LE(server.Requests().size(), 1u);
}

// A stop from another thread wakes the request's wait: it does not wait for
// the next progress call, which comes about once a second while the server
// is silent.
TEST_F(TransferTest, AbortWakesAStalledRequestAtOnce) {
  ServeASilentDocument(*this);
  std::atomic<int64_t> abortedAtMs{0};
  // Waits until the server has seen the request, then sleeps and notes the time just before
  // aborting, so the measured gap covers only how long the abort takes to wake the wait.
  std::thread stopper([&] {
    test_support::WaitFor([&] { return server.Requests().size() == 1; });
    // Past the progress call at the transfer's start.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    abortedAtMs = NowMs();
    manager.RequestAbort();
  });
  manager.DownloadMemory("doc.json", "", 1, &RecordRequest);
  const int64_t returnedAtMs = NowMs();
  stopper.join();
  ASSERT_EQ(g_requests.size(), 1u);
  EXPECT_EQ(g_requests[0].code, -2);
  EXPECT_EQ(server.Requests().size(), 1u) << "no retry after the stop";
  // Unloaded a few milliseconds; the old wait took 800 ms and more here.
  EXPECT_LT(returnedAtMs - abortedAtMs.load(), 500);
}

TEST(TransferInit, DefaultsComeFromTheBuildSettings) {
  // With empty gate and track URLs, Init falls back to built-in defaults: two equal HTTPS
  // directory URLs that end in '/', and a track URL ending in the shown suffix.
  LauncherData::GetInstance().serviceConfig.Update([](ServiceConfig& c) {
    c.GateURLs.clear();
    c.TrackURL.clear();
  });
  DownloadManager manager;
  manager.Init();
  ASSERT_EQ(manager.directoryUrls.size(), 2u);
  EXPECT_EQ(manager.directoryUrls[0], manager.directoryUrls[1]);
  EXPECT_EQ(manager.directoryUrls[0].rfind("https://", 0), 0u);
  EXPECT_EQ(manager.directoryUrls[0].back(), '/');
  const std::string suffix = "/track/json_track?token=7f41a09c3d58be2e6a17c0d4";
  ASSERT_GT(manager.trackUrl.size(), suffix.size());
  EXPECT_EQ(manager.trackUrl.substr(manager.trackUrl.size() - suffix.size()), suffix);

  // Configured values replace the defaults exactly; this change stays in the shared LauncherData
  // config after the test.
  LauncherData::GetInstance().serviceConfig.Update([](ServiceConfig& c) {
    c.GateURLs = {"https://gate.test/"};
    c.TrackURL = "https://track.test/t";
  });
  DownloadManager configured;
  configured.Init();
  EXPECT_EQ(configured.directoryUrls, std::vector<std::string>{"https://gate.test/"});
  EXPECT_EQ(configured.trackUrl, "https://track.test/t");
}

// PostJson: one bounded attempt; nothing is reported, whatever happens.
struct PostCase {
  const char* label;
  std::function<void(TransferTest&)> arrange;
  // How many bodies the server logs on the track path: 1 even for a 500 or an answer past the
  // timeout, and 0 when TLS or the connection fails.
  size_t eventsRecorded;
};

void PrintTo(const PostCase& c, std::ostream* out) { *out << c.label; }

class PostJsonCase : public TransferTest, public ::testing::WithParamInterface<PostCase> {};

TEST_P(PostJsonCase, PostsOnceAndReportsNothing) {
  const PostCase& c = GetParam();
  // Set before arrange, so ClosedPort can replace it.
  manager.trackUrl = Https("track/json_track?token=abc");
  c.arrange(*this);
  const std::string body = "{\"event\":\"click_button\",\"value\":\"play\"}";
  manager.PostJson(body);
  const auto events = server.TrackEvents();
  ASSERT_EQ(events.size(), c.eventsRecorded);
  if (!events.empty()) {
    EXPECT_EQ(events[0], body);
  }
  EXPECT_LE(server.Requests().size(), 1u);  // a single attempt
}

const PostCase kPostCases[] = {
    {"Accepted", [](TransferTest&) {}, 1},
    {"ServerError",
     [](TransferTest& t) {
       publisher::Fault fault;
       fault.statuses = {500};
       t.server.SetFault("/track/json_track", fault);
     },
     1},
    {"NeverAnswers",
     [](TransferTest& t) {
       // The 1 s post timeout ends before the 2.5 s delay; the post is still not retried.
       t.manager.options.postTimeoutSeconds = 1;
       publisher::Fault fault;
       fault.delayMs = 2500;
       t.server.SetFault("/track/json_track", fault);
     },
     1},
    {"UntrustedCertificate", [](TransferTest& t) { t.manager.options.caFile.clear(); }, 0},
    {"ClosedPort",
     [](TransferTest& t) {
       t.manager.trackUrl = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/track/x";
     },
     0},
};

INSTANTIATE_TEST_SUITE_P(Cases, PostJsonCase, ::testing::ValuesIn(kPostCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(TransferTest, PostJsonSendsTheJsonHeader) {
  manager.trackUrl = Https("track/json_track?token=abc");
  manager.PostJson("{\"a\":1}");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].contentType, "application/json; charset=UTF-8");
  EXPECT_EQ(requests[0].params.at("token"), "abc");
  EXPECT_EQ(requests[0].body, "{\"a\":1}");
  // Https gives a TLS URL, and the token is read from the query string, not from the body.
  EXPECT_TRUE(requests[0].tls);
}

}  // namespace
}  // namespace transfer_test
