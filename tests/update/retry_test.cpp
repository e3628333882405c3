// A file's attempts over lines and servers that fail now and then: the
// attempts start afresh once the file goes well further, a failed attempt
// that waiting may mend waits before the next (other files going on
// meanwhile, a pause, a stop or a cancel acting at once, a resume counting
// the attempts afresh, the window showing no speed and every byte kept), a
// start-over is judged by its own pass, and a server without ranges costs a
// few times the file at most.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/closing_server.h"
#include "tests/update/transfer_fixture.h"

namespace transfer_test {
namespace {

using Answer = test_support::ClosingServer::Answer;
using Clock = std::chrono::steady_clock;

std::string WholeHead(size_t size) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
}

// The answer to a request for bytes from..end of a file of size bytes.
std::string RestHead(size_t from, size_t size) {
  return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-" +
         std::to_string(size - 1) + "/" + std::to_string(size) +
         "\r\nContent-Length: " + std::to_string(size - from) + "\r\n\r\n";
}

// A server with ranges: answer k (from 0) of bytes sends at most cut(k) bytes of
// its body, then closes the connection.
std::function<Answer(const std::string&)> CutsWithRanges(const std::string& bytes,
                                                        std::function<size_t(int)> cut) {
  auto count = std::make_shared<int>(0);
  return [&bytes, cut, count](const std::string& range) -> Answer {
    const size_t from = RangeStart(range);
    const std::string head = from == 0 ? WholeHead(bytes.size()) : RestHead(from, bytes.size());
    return head + bytes.substr(from, cut((*count)++));
  };
}

class RetryTest : public TransferTest {
 public:
  // Downloads name from base and pumps until its answer.
  FileResult Download(const std::string& base, const std::string& md5, const std::string& name = "f.bin") {
    manager.activeUrls = {base};
    manager.DownloadFile(name, folder / name, md5, 4, &RecordFile, nullptr);
    if (!PumpUntilResults(1)) return {0, 1, "", "no answer"};
    return g_files[0];
  }
};

// A line that cuts every second answer after 30 KB, the others after
// 600 KB: each short cut is a failed attempt, more of them than a file has,
// but each long one gives the attempts back. The file finishes.
TEST_F(RetryTest, ShortCutsBetweenLongOnesNeverAddUp) {
  const std::string bytes = MakeBytes(3 << 20, 21);
  test_support::ClosingServer line(
      CutsWithRanges(bytes, [](int k) -> size_t { return k % 2 == 0 ? 600000 : 30000; }));
  ASSERT_FALSE(line.Url().empty());
  const FileResult result = Download(line.Url(), Md5Of(bytes));
  EXPECT_EQ(result.code, 0) << result.message;
  EXPECT_TRUE(FileHolds(folder / "f.bin", bytes));
  EXPECT_GT(line.Requests(), 2 * manager.attemptsPerUrl) << "fewer short cuts than attempts: nothing tested";
}

// The first answer is cut after 600 KB; then the line is down for a while
// (every connection reset at once). The failed attempts wait, longer each
// time, and the file goes on by range from its bytes once the line is back.
TEST_F(RetryTest, ALineDownForAWhileAfterACutFinishes) {
  const std::string bytes = MakeBytes(2 << 20, 22);
  constexpr auto kDown = std::chrono::milliseconds(1000);
  manager.options.retryWaitsMs = {300, 1200};  // together well beyond the time down
  std::mutex mutex;
  Clock::time_point cutAt{};
  int resets = 0;
  std::vector<size_t> starts;
  test_support::ClosingServer line([&](const std::string& range) -> Answer {
    std::lock_guard lock(mutex);
    const size_t from = RangeStart(range);
    if (cutAt == Clock::time_point{}) {
      cutAt = Clock::now();
      return WholeHead(bytes.size()) + bytes.substr(0, 600000);
    }
    if (Clock::now() - cutAt < kDown) {
      ++resets;
      return Answer::Reset();
    }
    starts.push_back(from);
    return RestHead(from, bytes.size()) + bytes.substr(from);
  });
  ASSERT_FALSE(line.Url().empty());
  const FileResult result = Download(line.Url(), Md5Of(bytes));
  EXPECT_EQ(result.code, 0) << result.message;
  EXPECT_TRUE(FileHolds(folder / "f.bin", bytes));
  std::lock_guard lock(mutex);
  EXPECT_GE(resets, 1) << "the line was never found down: nothing tested";
  EXPECT_EQ(starts, std::vector<size_t>{600000}) << "the rest is asked for once the line is back";
}

// The first answer is cut after 600 KB, and the line is down until the test
// brings it back. The player pauses during the wait after the second failed
// attempt, and resumes while the line is still down: the resume tries at
// once and fails, but it counted the file's attempts and waits afresh, so
// that attempt is not the file's last, and the file finishes from its bytes
// once the line is back.
TEST_F(RetryTest, AResumeDuringAnOutageNeverSpendsTheLastAttempt) {
  const std::string bytes = MakeBytes(2 << 20, 27);
  manager.options.retryWaitsMs = {300, 1200};
  std::mutex mutex;
  bool cut = false;
  bool down = true;
  int resets = 0;
  std::vector<size_t> starts;
  test_support::ClosingServer line([&](const std::string& range) -> Answer {
    std::lock_guard lock(mutex);
    if (!cut) {
      cut = true;
      return WholeHead(bytes.size()) + bytes.substr(0, 600000);
    }
    if (down) {
      ++resets;
      return Answer::Reset();
    }
    starts.push_back(RangeStart(range));
    return RestHead(starts.back(), bytes.size()) + bytes.substr(starts.back());
  });
  ASSERT_FALSE(line.Url().empty());
  manager.activeUrls = {line.Url()};
  manager.DownloadFile("f.bin", folder / "f.bin", Md5Of(bytes), 4, &RecordFile, nullptr);
  auto waitingAfterResets = [&](int count) {
    return PumpUntil([&] {
      std::lock_guard lock(mutex);
      return resets == count && manager.ActiveCount() == 0;
    });
  };
  ASSERT_TRUE(waitingAfterResets(2));
  ASSERT_TRUE(g_files.empty());
  manager.TogglePause();
  manager.Update();
  manager.TogglePause();
  ASSERT_TRUE(waitingAfterResets(3));
  EXPECT_TRUE(g_files.empty()) << "the resume spent the file's last attempt";
  {
    std::lock_guard lock(mutex);
    down = false;
  }
  ASSERT_TRUE(PumpUntilResults(1));
  EXPECT_EQ(g_files[0].code, 0) << g_files[0].message;
  EXPECT_TRUE(FileHolds(folder / "f.bin", bytes));
  std::lock_guard lock(mutex);
  EXPECT_EQ(starts, std::vector<size_t>{600000}) << "the rest is asked for once the line is back";
}

// A transfer held to 300 KB/s is cut after 600 KB, and the line is down: the
// file waits a minute for its next attempt, and no transfer runs. Though a
// speed was shown less than a second before, the window is told within a
// pump run or two that nothing comes (a speed of 0, and so no time left),
// and the progress shows every byte kept, not those of a second before.
TEST_F(RetryTest, WhileEveryFileWaitsTheWindowShowsNoSpeedAndEveryByteKept) {
  const std::string bytes = MakeBytes(2 << 20, 28);
  constexpr size_t kKept = 600000;
  manager.options.retryWaitsMs = {60000};
  manager.totalBytes = static_cast<int64_t>(bytes.size());
  SetSpeedLimit(300);
  g_speedTarget = &manager;
  std::atomic<int> answers{0};
  test_support::ClosingServer line([&](const std::string&) -> Answer {
    if (answers++ == 0) return WholeHead(bytes.size()) + bytes.substr(0, kKept);
    return Answer::Reset();
  });
  ASSERT_FALSE(line.Url().empty());
  manager.activeUrls = {line.Url()};
  manager.DownloadFile("f.bin", folder / "f.bin", Md5Of(bytes), 4, &RecordFile, &RecordSpeed);
  ASSERT_TRUE(PumpUntil([&] { return line.Requests() == 2 && manager.ActiveCount() == 0; }));
  for (int run = 0; run < 2; ++run) manager.Update();

  ASSERT_EQ(manager.PendingCount(), 1u) << "the file no longer waits: nothing tested";
  std::vector<Notice> speeds;
  std::copy_if(notices.begin(), notices.end(), std::back_inserter(speeds),
               [](const Notice& n) { return n.message == WM_DOWNLOAD_SPEED; });
  ASSERT_GE(speeds.size(), 2u);
  EXPECT_TRUE(std::any_of(speeds.begin(), speeds.end(), [](const Notice& n) { return n.lParam > 0; }))
      << "no speed was ever shown: nothing tested";
  EXPECT_EQ(speeds.back().lParam, 0) << "the window still shows a speed";
  EXPECT_EQ(speeds.back().wParam, 0u);
  const auto lastProgress = std::find_if(notices.rbegin(), notices.rend(), [](const Notice& n) {
    return n.message == WM_DOWNLOAD_PROGRESS;
  });
  ASSERT_NE(lastProgress, notices.rend());
  EXPECT_EQ(lastProgress->lParam, static_cast<ui::LPARAM>(kKept));
  EXPECT_TRUE(g_files.empty());
  manager.CancelRequest(4);
}

// A file whose first pass ended in a wrong MD5 (its first half came before
// the file changed on the server) starts again; the new pass is judged by
// its own progress, so a line that cuts every answer after 512 KiB takes it
// further each time, and it finishes.
TEST_F(RetryTest, AStartOverIsJudgedByItsOwnPass) {
  constexpr size_t kHalf = 1 << 20;
  const std::string before = MakeBytes(2 * kHalf, 23);
  const std::string bytes = MakeBytes(2 * kHalf, 24);
  int answers = 0;
  test_support::ClosingServer line([&](const std::string& range) -> Answer {
    const size_t from = RangeStart(range);
    switch (answers++) {
      case 0: return WholeHead(bytes.size()) + before.substr(0, kHalf);
      case 1: return RestHead(from, bytes.size()) + bytes.substr(from);
      default: {
        const std::string head = from == 0 ? WholeHead(bytes.size()) : RestHead(from, bytes.size());
        return head + bytes.substr(from, 512 << 10);
      }
    }
  });
  ASSERT_FALSE(line.Url().empty());
  const FileResult result = Download(line.Url(), Md5Of(bytes));
  EXPECT_EQ(result.code, 0) << result.message;
  EXPECT_TRUE(FileHolds(folder / "f.bin", bytes));
  EXPECT_EQ(line.Requests(), 6);
}

// A server without ranges sends the whole file to every request, and a line
// cuts answer k somewhere. A cut that goes twice as far as the file went
// before is free; one that creeps on by a little is a failed attempt that no
// progress gives back. Either way the server sends a few times the file at
// most.
struct CreepingCase {
  const char* label;
  std::function<size_t(int)> cut;
  int32_t code;
  int requests;
};

class CreepingCutsTest : public RetryTest, public ::testing::WithParamInterface<CreepingCase> {};

TEST_P(CreepingCutsTest, CostsAFewTimesTheFile) {
  const CreepingCase& c = GetParam();
  const std::string bytes = MakeBytes(2 << 20, 25);
  size_t sent = 0;
  int answers = 0;
  test_support::ClosingServer line([&](const std::string&) -> Answer {
    const std::string body = bytes.substr(0, c.cut(answers++));
    sent += body.size();
    return WholeHead(bytes.size()) + body;
  });
  ASSERT_FALSE(line.Url().empty());
  manager.totalBytes = static_cast<int64_t>(bytes.size());
  const FileResult result = Download(line.Url(), Md5Of(bytes));
  EXPECT_EQ(result.code, c.code) << result.message;
  if (c.code == 0) {
    EXPECT_TRUE(FileHolds(folder / "f.bin", bytes));
  } else {
    EXPECT_EQ(result.message, "18,200");
  }
  EXPECT_EQ(line.Requests(), c.requests);
  EXPECT_LT(sent, 5 * bytes.size()) << "the server sent " << sent << " bytes";
  EXPECT_LE(manager.downloadedBytes, manager.totalBytes);
}

const CreepingCase kCreepingCases[] = {
    // 70 KB further each time: each cut took the file past the step that
    // frees a cut transfer, and fetched it from its first byte again.
    {"CreepingOn", [](int k) -> size_t { return 200000 + 70000 * static_cast<size_t>(k); }, -3, 4},
    {"DoublingEachTime", [](int k) -> size_t { return size_t{300000} << k; }, 0, 4},
    // Two short refetches, a doubling one, a short one: the doubling one
    // gives back no refetch that failed, which is what holds the cost of
    // any line under five times the file.
    {"ShortRefetchesStaySpent",
     [](int k) -> size_t {
       constexpr size_t kCuts[] = {300000, 400000, 500000, 1000000, 1100000};
       return k < 5 ? kCuts[k] : size_t{4} << 20;
     },
     -3, 5},
    {"CutOnce", [](int k) -> size_t { return k == 0 ? 700000 : size_t{4} << 20; }, 0, 2},
};

void PrintTo(const CreepingCase& c, std::ostream* out) { *out << c.label; }

INSTANTIATE_TEST_SUITE_P(Cases, CreepingCutsTest, ::testing::ValuesIn(kCreepingCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A server that sends the headers of every answer of down.bin and then
// drops the connection, for as long as the test lasts: each attempt fails
// with nothing brought, and the next one waits a minute.
class WaitingFileTest : public RetryTest {
 public:
  void SetUp() override {
    RetryTest::SetUp();
    manager.options.retryWaitsMs = {60000};
    server.AddFile("/a/down.bin", kBytes);
    server.AddFile("/a/ok.bin", kBytes);
    server.SetFault("/a/down.bin", publisher::Fault{.resetAfterBytes = 0});
    manager.activeUrls = {Https("a/")};
    manager.DownloadFile("down.bin", folder / "down.bin", Md5Of(kBytes), 4, &RecordFile, nullptr);
    ASSERT_TRUE(PumpUntil([&] {
      return server.CountRequests("/a/down.bin") == 1 && manager.ActiveCount() == 0;
    }));
    for (int i = 0; i < 5; ++i) manager.Update();
  }

  const std::string kBytes = MakeBytes(100000, 26);
};

TEST_F(WaitingFileTest, OtherFilesGoOnMeanwhile) {
  EXPECT_EQ(manager.PendingCount(), 1u);
  EXPECT_EQ(server.CountRequests("/a/down.bin"), 1u) << "the next attempt did not wait";
  manager.DownloadFile("ok.bin", folder / "ok.bin", Md5Of(kBytes), 4, &RecordFile, nullptr);
  ASSERT_TRUE(PumpUntilResults(1));
  EXPECT_EQ(g_files[0].name, "ok.bin");
  EXPECT_EQ(g_files[0].code, 0);
  EXPECT_EQ(manager.PendingCount(), 1u) << "the failed file still waits";
  EXPECT_EQ(server.CountRequests("/a/down.bin"), 1u);
}

TEST_F(WaitingFileTest, APauseActsAtOnceAndTheResumeTriesAgain) {
  notices.clear();
  manager.TogglePause();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].message, WM_DOWNLOAD_PAUSED);
  EXPECT_EQ(notices[0].lParam, 1);
  manager.TogglePause();
  EXPECT_TRUE(PumpUntil([&] { return server.CountRequests("/a/down.bin") == 2; }));
  EXPECT_TRUE(g_files.empty());
}

TEST_F(WaitingFileTest, AStopOrACancelEndsTheWaitWithoutAnswer) {
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stop" : "cancel");
    if (stop) {
      manager.DownloadFile("down.bin", folder / "down.bin", Md5Of(kBytes), 4, &RecordFile, nullptr);
      ASSERT_TRUE(PumpUntil([&] { return manager.ActiveCount() == 0 && manager.PendingCount() == 1; }));
      manager.Stop();
    } else {
      manager.CancelRequest(4);
    }
    EXPECT_EQ(manager.PendingCount() + manager.ActiveCount(), 0u);
    for (int i = 0; i < 5; ++i) manager.Update();
    EXPECT_TRUE(g_files.empty());
  }
}

// Attempts that waiting cannot mend come again at once: a missing file
// needs no minute between its three. A server that says it is down waits.
TEST_F(RetryTest, OnlyAnAnswerThatWaitingMayMendWaits) {
  manager.options.retryWaitsMs = {60000};
  const FileResult result = Download(Https("a/"), Md5Of("x"), "missing.bin");
  EXPECT_EQ(result.code, kDownloadTransferFailed);
  EXPECT_EQ(result.message, "0,404");
  EXPECT_EQ(server.CountRequests("/a/missing.bin"), 3u);

  server.AddFile("/a/busy.bin", "x");
  server.SetFault("/a/busy.bin", publisher::Fault{.statuses = {503}});
  manager.DownloadFile("busy.bin", folder / "busy.bin", Md5Of("x"), 4, &RecordFile, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return server.CountRequests("/a/busy.bin") == 1 && manager.ActiveCount() == 0; }));
  for (int i = 0; i < 5; ++i) manager.Update();
  EXPECT_EQ(server.CountRequests("/a/busy.bin"), 1u);
  EXPECT_EQ(manager.PendingCount(), 1u);
}

// A pump run with nothing to do but wait for a file's next attempt sleeps
// until it is due (here far below the run's own bound) and starts it.
TEST_F(RetryTest, APumpRunSleepsUntilTheNextAttemptIsDue) {
  manager.options.quietWaitMs = 10 * 60 * 1000;
  manager.options.retryWaitsMs = {300};
  server.AddFile("/a/down.bin", "x");
  server.SetFault("/a/down.bin", publisher::Fault{.resetAfterBytes = 0});
  manager.activeUrls = {Https("a/")};
  manager.DownloadFile("down.bin", folder / "down.bin", Md5Of("x"), 4, &RecordFile, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return server.CountRequests("/a/down.bin") == 1 && manager.ActiveCount() == 0; }));
  manager.Update();
  EXPECT_TRUE(manager.ActiveCount() == 1 || server.CountRequests("/a/down.bin") == 2)
      << "the run returned before the next attempt was due";
  manager.CancelRequest(4);
}

// A server down for good ends the file after its attempts and their waits,
// not before: each refused connection fails at once, so the time the file
// took is theirs.
TEST_F(RetryTest, AServerDownForGoodEndsTheFileAfterTheWaits) {
  manager.options.retryWaitsMs = {150, 300};
  const auto start = Clock::now();
  const FileResult result =
      Download("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/a/", Md5Of("x"));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(450)) << "the attempts did not wait";
  EXPECT_EQ(result.code, kDownloadTransferFailed);
  EXPECT_EQ(result.message, "7,0");
}

// A server without ranges sends the whole file to every request, and a line
// cuts the answers at 131,000, 262,000, 524,000, 1,048,000 and 2,096,000
// bytes, each twice as far as the one before and so free; then the whole
// body comes with one byte wrong; over and over. Each pass costs under
// three times the file: under twice in the refetches that double, and once
// in the answer whose wrong MD5 spends it. The third such answer ends the
// file, under nine times the file in all.
TEST_F(RetryTest, AWrongFileFromAServerWithoutRangesCostsUnderNineTimesIt) {
  const std::string bytes = MakeBytes(2 << 20, 29);
  std::string wrong = bytes;
  wrong[1000] = static_cast<char>(wrong[1000] ^ 1);
  constexpr size_t kCuts[] = {131000, 262000, 524000, 1048000, 2096000};
  size_t sent = 0;
  int answers = 0;
  test_support::ClosingServer line([&](const std::string&) -> Answer {
    const int k = answers++ % 6;
    const std::string body = k < 5 ? bytes.substr(0, kCuts[k]) : wrong;
    sent += body.size();
    return WholeHead(bytes.size()) + body;
  });
  ASSERT_FALSE(line.Url().empty());
  const FileResult result = Download(line.Url(), Md5Of(bytes));
  EXPECT_EQ(result.code, kDownloadMd5Mismatch) << result.message;
  EXPECT_EQ(line.Requests(), 18);
  EXPECT_LT(sent, 9 * bytes.size()) << "the server sent " << sent << " bytes";
  EXPECT_GT(sent, 8 * bytes.size()) << "the server sent " << sent << " bytes: not the costliest line";
}

}  // namespace
}  // namespace transfer_test
