// The worker thread over a download that brings nothing (the server holds
// the file up): the heartbeat's pump sleeps on the transfer, yet a closure
// for the worker runs when it is due, and one posted to run now runs at once,
// not after the sleep. The sleep's bound is set far beyond the tests' own
// bound, so a closure that waited for it fails them.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "app/misc_thread.h"
#include "kit/base/thread.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_for.h"
#include "tests/update/transfer_fixture.h"
#include "update/update_engine.h"

namespace {

using namespace std::chrono_literals;

constexpr long kQuietWaitMs = 10 * 60 * 1000;
// Far below the quiet wait: a closure that ran within it did not wait for it.
constexpr auto kSoon = 20s;
constexpr int64_t kBytesBeforeTheHold = 1024;

// True while the thread sleeps in poll(2) for the quiet wait's whole bound,
// as the kernel tells: "<number> <fds> <count> <timeout> ...". (Where the C
// library polls through ppoll, whose timeout is not in the line, any poll.)
bool SleepsInTheQuietWait(pid_t thread) {
  std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
  long number = -1;
  std::string fds, count, timeout;
  if (!(in >> number >> fds >> count >> timeout)) return false;
#ifdef SYS_poll
  return number == SYS_poll && std::stol(timeout, nullptr, 16) == kQuietWaitMs;
#else
  return number == SYS_ppoll;
#endif
}

// The launcher's engine without its update states: the heartbeat drives
// the transfer manager alone.
class PumpEngine : public UpdateEngine {
 public:
  void Start() override { DownloadManager::GetInstance().Init(); }
};

class WorkerWaitTest : public testing::Test {
 protected:
  void SetUp() override {
    LauncherData::GetInstance().setting.Update([](LauncherSetting& s) { s.downloadLimit = false; });
    ASSERT_TRUE(server_.Start());
    server_.AddFile("/a/held.bin", transfer_test::MakeBytes(64 * 1024, 5));
    publisher::Fault hold;
    hold.stallAfterBytes = kBytesBeforeTheHold;
    hold.stallMs = 120000;
    server_.SetFault("/a/held.bin", hold);
    manager_.options.caFile = server_.CaFile();
    manager_.options.fileStallMs = kQuietWaitMs * 2;
    manager_.options.quietWaitMs = kQuietWaitMs;
    manager_.SetNoticeSink([this](uint32_t message, ui::WPARAM, ui::LPARAM) {
      if (message == WM_DOWNLOAD_PAUSED) ++pauseNotices_;
    });
    ASSERT_TRUE(worker_.Start());
    const std::string base = server_.HttpsUrl() + "a/";
    const std::string target = folder_ / "held.bin";
    ASSERT_TRUE(OnWorker([this, base, target] {
      manager_.activeUrls = {base};
      manager_.DownloadFile("held.bin", target, "", 4, nullptr, nullptr);
    }));
    // The transfer has what the server sends before the hold, and waits.
    ASSERT_TRUE(test_support::WaitFor(
        [this] {
          int64_t received = 0;
          return OnWorker([&] { received = manager_.downloadedBytes; }) &&
                 received == kBytesBeforeTheHold;
        },
        kSoon));
    // Whatever a test posts next reaches a worker asleep in that wait, not
    // one between two heartbeats (which would see it anyway). libcurl's own
    // timer (the connect time-out, 10 s, kept past the connection) ends the
    // first waits earlier.
    pid_t worker = 0;
    ASSERT_TRUE(OnWorker([&worker] { worker = gettid(); }));
    ASSERT_TRUE(test_support::WaitFor([worker] { return SleepsInTheQuietWait(worker); }, kSoon));
  }
  void TearDown() override {
    worker_.StopWorker();
    manager_.SetNoticeSink({});
    // The process-wide manager outlives the test: a test run after this one
    // in the same process must not sleep ten minutes in a pause.
    manager_.options = TransferOptions{};
  }

  // Runs work on the worker between two heartbeats; false when it did not
  // run soon. Posting it ends the pump's sleep.
  template <typename Work>
  bool OnWorker(Work work) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    nbase::ThreadManager::PostTask(kWorkerThreadId, [work, done] {
      work();
      *done = true;
    });
    return test_support::WaitFor([done] { return done->load(); }, kSoon);
  }

  publisher::Publisher server_;
  test_support::TempFolder folder_;
  DownloadManager& manager_ = DownloadManager::GetInstance();
  MiscThread worker_{std::make_unique<PumpEngine>()};
  std::atomic<int> pauseNotices_{0};
};

// A closure queued to run later: by the worker itself (a repeated timer's
// next run, queued before the heartbeat sleeps), or from another thread
// while the heartbeat sleeps.
struct DelayedCase {
  const char* label;
  bool fromTheWorker;
};

class DelayedClosureTest : public WorkerWaitTest, public testing::WithParamInterface<DelayedCase> {};

TEST_P(DelayedClosureTest, RunsWhenDueWhileTheDownloadWaits) {
  std::atomic<bool> ran{false};
  auto post = [&ran] { nbase::ThreadManager::PostDelayedTask(kWorkerThreadId, [&ran] { ran = true; }, 300ms); };
  if (GetParam().fromTheWorker) {
    ASSERT_TRUE(OnWorker(post));
  } else {
    post();
  }
  EXPECT_TRUE(test_support::WaitFor([&ran] { return ran.load(); }, kSoon))
      << "the closure waited for the pump's sleep";
}

INSTANTIATE_TEST_SUITE_P(Posters, DelayedClosureTest,
                         testing::Values(DelayedCase{"QueuedByTheWorker", true},
                                         DelayedCase{"PostedFromAnotherThread", false}),
                         [](const testing::TestParamInfo<DelayedCase>& info) {
                           return std::string(info.param.label);
                         });

// The player's pause, posted from the UI thread, ends the pump's sleep and
// is answered at once.
TEST_F(WorkerWaitTest, APausePostedFromAnotherThreadIsAnsweredAtOnce) {
  nbase::ThreadManager::PostTask(kWorkerThreadId, &TogglePauseTask);
  EXPECT_TRUE(test_support::WaitFor([this] { return pauseNotices_.load() == 1; }, kSoon))
      << "the pause waited for the pump's sleep";
}

}  // namespace

namespace transfer_test {
namespace {

// A run whose wait brought nothing while its transfer still runs asks for
// the next run at once: that run's own wait is the next sleep, with no pause
// of the heartbeat's before it.
TEST_F(TransferTest, AQuietRunOverARunningTransferAsksForTheNextAtOnce) {
  server.AddFile("/a/held.bin", MakeBytes(64 * 1024, 6));
  publisher::Fault hold;
  hold.stallAfterBytes = kBytesBeforeTheHold;
  hold.stallMs = 60000;
  server.SetFault("/a/held.bin", hold);
  manager.options.fileStallMs = 120000;
  manager.options.quietWaitMs = 20;
  manager.activeUrls = {Https("a/")};
  manager.DownloadFile("held.bin", folder / "held.bin", "", 4, &RecordFile, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return manager.downloadedBytes == kBytesBeforeTheHold; }));
  manager.Update();
  EXPECT_TRUE(manager.NextRunAtOnce());
  manager.CancelRequest(4);
}

}  // namespace
}  // namespace transfer_test
