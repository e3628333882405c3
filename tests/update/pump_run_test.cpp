// The pump against many small files: one run handles every transfer that
// finishes within it, yet a pause, a new speed limit or a stop that arrives
// meanwhile still takes effect while files remain, and every file is
// fetched, verified and reported once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kit/base/thread.h"
#include "tests/support/file_tree.h"
#include "tests/support/registered_thread.h"
#include "tests/support/wait_for.h"
#include "tests/update/transfer_fixture.h"

namespace transfer_test {
namespace {

constexpr int kPumpThreadId = 9;
constexpr int kRequestId = 4;

struct SmallFile {
  std::string name;
  std::string bytes;
};

class PumpRunTest : public TransferTest {
 protected:
  // count files of 2 to 6 KiB in four folders under "/a/", each answered
  // after delayMs, so that a run of many files lasts many heartbeats.
  void PublishSmallFiles(int count, int delayMs = 0) {
    for (int i = 0; i < count; ++i) {
      SmallFile file{"d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".bin",
                     MakeBytes(2048 + static_cast<size_t>(i % 5) * 1024, static_cast<uint32_t>(i + 1))};
      server.AddFile("/a/" + file.name, file.bytes);
      if (delayMs > 0) {
        publisher::Fault slow;
        slow.delayMs = delayMs;
        server.SetFault("/a/" + file.name, slow);
      }
      files_.push_back(std::move(file));
    }
    manager.activeUrls = {Http("a/")};
  }
  void QueueAll(FileDoneCallback onDone = &RecordFile) {
    for (const auto& file : files_) {
      manager.DownloadFile(file.name, folder / file.name, Md5Of(file.bytes), kRequestId, onDone, nullptr);
    }
  }

  // Every file answered once with success, fetched once and intact.
  void ExpectEveryFileOnce() {
    std::map<std::string, int> answers;
    for (const auto& result : g_files) {
      EXPECT_EQ(result.code, 0) << result.name << " " << result.message;
      ++answers[result.name];
    }
    for (const auto& file : files_) {
      EXPECT_EQ(answers[file.name], 1) << file.name;
      EXPECT_EQ(server.CountRequests("/a/" + file.name), 1u) << file.name;
      EXPECT_EQ(test_support::ReadFile(folder / file.name), file.bytes) << file.name;
    }
  }

  std::vector<SmallFile> files_;
};

TEST_F(PumpRunTest, EveryFileIsFetchedVerifiedAndAnsweredOnce) {
  PublishSmallFiles(300);
  QueueAll();
  ASSERT_TRUE(PumpUntil([&] { return g_files.size() >= files_.size() && !manager.ActiveCount(); }));
  for (int i = 0; i < 3; ++i) manager.Update();  // nothing answered twice later
  EXPECT_EQ(g_files.size(), files_.size());
  ExpectEveryFileOnce();
}

// What a completion callback does to the run that called it: it may cancel
// the run's downloads (the other transfer's report may be waiting in the
// same run) or queue another.
std::function<void()> g_onAnswer;
void RecordAndAct(int32_t id, int32_t code, std::string name, std::string message) {
  RecordFile(id, code, std::move(name), std::move(message));
  if (g_onAnswer) g_onAnswer();
}

TEST_F(PumpRunTest, ACallbackThatCancelsTheRunEndsItWithoutAnotherAnswer) {
  PublishSmallFiles(60);
  QueueAll(&RecordAndAct);
  g_onAnswer = [&] {
    if (g_files.size() == 10) manager.CancelRequest(kRequestId);
  };
  ASSERT_TRUE(PumpUntil([&] { return g_files.size() >= 10; }));
  for (int i = 0; i < 5; ++i) manager.Update();
  g_onAnswer = nullptr;
  EXPECT_EQ(g_files.size(), 10u);
  EXPECT_EQ(manager.PendingCount() + manager.ActiveCount() + manager.VerifyingCount(), 0u);
  size_t fetched = 0;
  for (const auto& file : files_) fetched += server.CountRequests("/a/" + file.name);
  EXPECT_LE(fetched, 12u) << "only the answered files and the transfers cancelled";
}

TEST_F(PumpRunTest, ADownloadQueuedByACallbackIsFetchedOnceInTurn) {
  PublishSmallFiles(40);
  const SmallFile extra{"late.bin", MakeBytes(3000, 99)};
  server.AddFile("/a/late.bin", extra.bytes);
  QueueAll(&RecordAndAct);
  g_onAnswer = [&] {
    if (g_files.size() == 5) {
      manager.DownloadFile(extra.name, folder / extra.name, Md5Of(extra.bytes), kRequestId, &RecordAndAct,
                           nullptr);
    }
  };
  ASSERT_TRUE(PumpUntilResults(files_.size() + 1));
  g_onAnswer = nullptr;
  // Queued behind the files before it: it starts last, beside the last of
  // them.
  EXPECT_TRUE(g_files[g_files.size() - 1].name == "late.bin" || g_files[g_files.size() - 2].name == "late.bin");
  files_.push_back(extra);
  ExpectEveryFileOnce();
}

// A file that fails for good fails its run, which its state ends at the
// next heartbeat: the pump run that reported the failure starts no further
// file of it, so nothing of a run already lost is opened or fetched. The
// cancel (what that heartbeat does) finds the download folder as the
// failure left it, and at most the transfer beside the failed one was
// asked for after it.
TEST_F(PumpRunTest, AFileThatFailsForGoodStartsNothingMoreInItsRun) {
  PublishSmallFiles(60);
  manager.attemptsPerUrl = 1;
  publisher::Fault missing;
  missing.statuses = std::deque<int>(1, 404);
  server.SetFault("/a/" + files_[5].name, missing);
  auto filesOnDisk = [&] {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
      if (entry.is_regular_file()) names.insert(entry.path().string());
    }
    return names;
  };
  bool failed = false;
  size_t requestsAtFailure = 0;
  std::set<std::string> filesAtFailure;
  QueueAll(&RecordAndAct);
  g_onAnswer = [&] {
    if (g_files.back().code == 0 || failed) return;
    failed = true;
    requestsAtFailure = server.Requests().size();
    filesAtFailure = filesOnDisk();
  };
  ASSERT_TRUE(PumpUntil([&] { return failed; }));
  manager.CancelRequest(kRequestId);
  g_onAnswer = nullptr;
  EXPECT_EQ(filesOnDisk(), filesAtFailure) << "a file of the lost run was started";
  EXPECT_LE(server.Requests().size(), requestsAtFailure + 1);
}

// A change posted to the pump's thread while it serves a long run of small
// files: the heartbeat drives the pump, the change runs between two pump
// runs, as a posted pause, limit or stop does in the launcher.
enum class Change { kPause, kSpeedLimit, kStop };

struct ChangeCase {
  const char* label;
  Change change;
};

class PostedChangeTest : public PumpRunTest, public testing::WithParamInterface<ChangeCase> {
 protected:
  void TearDown() override {
    StopHeartbeat();
    TransferTest::TearDown();
  }

  void StartHeartbeat() {
    beat_ = [this] {
      if (!beating_) return;
      manager.Update();
      ++beats_;
      nbase::ThreadManager::PostDelayedTask(kPumpThreadId, beat_, std::chrono::milliseconds(2));
    };
    thread_.Start();
    started_ = true;
    nbase::ThreadManager::PostTask(kPumpThreadId, beat_);
  }
  void StopHeartbeat() {
    if (!started_) return;
    started_ = false;
    thread_.Run([this] { beating_ = false; });
    thread_.Stop();
  }
  // Reads on the pump's thread, between two runs.
  template <typename T, typename F>
  T OnPumpThread(F read) {
    T value{};
    thread_.Run([&] { value = read(); });
    return value;
  }
  size_t Answers() {
    return OnPumpThread<size_t>([] { return g_files.size(); });
  }
  // Lets the heartbeat run count more pump runs.
  bool WaitForBeats(int count) {
    const int until = beats_.load() + count;
    return test_support::WaitFor([&] { return beats_.load() >= until; });
  }

  std::function<void()> beat_;
  bool started_ = false;
  bool beating_ = true;  // the pump's thread only
  std::atomic<int> beats_{0};
  test_support::RegisteredThread thread_{kPumpThreadId};
};

TEST_P(PostedChangeTest, TakesEffectWhileFilesRemain) {
  const Change change = GetParam().change;
  // Each answer waits 3 ms: the run of files outlasts many heartbeats.
  PublishSmallFiles(200, 3);
  QueueAll();
  StartHeartbeat();
  ASSERT_TRUE(test_support::WaitFor([&] { return Answers() >= 5; }));

  size_t pendingWhenSeen = 0;
  if (change == Change::kStop) manager.RequestAbort();  // from another thread, as the shutdown does
  thread_.Run([&] {
    if (change == Change::kPause) manager.TogglePause();
    if (change == Change::kSpeedLimit) SetSpeedLimit(1);
    pendingWhenSeen = manager.PendingCount();
  });
  EXPECT_GT(pendingWhenSeen, 0u) << "the change waited for the whole run of files";

  // From then on: no new transfer (paused, stopped), or new ones that get
  // a byte's worth a millisecond, which no file of 2 KiB or more gets
  // through in a few runs.
  const size_t answered = Answers();
  ASSERT_TRUE(WaitForBeats(20));
  const size_t started = pendingWhenSeen - OnPumpThread<size_t>([&] { return manager.PendingCount(); });
  EXPECT_LE(started, change == Change::kSpeedLimit ? 2u : 0u);
  EXPECT_LE(Answers(), answered + 2) << "only the transfers already running";

  if (change == Change::kStop) {
    thread_.Run([&] { manager.Stop(); });
    EXPECT_LE(Answers(), answered + 2);
    return;
  }
  thread_.Run([&] {
    if (change == Change::kPause) manager.TogglePause();
    if (change == Change::kSpeedLimit) SetSpeedLimit(0);
  });
  ASSERT_TRUE(test_support::WaitFor([&] { return Answers() >= files_.size(); }));
  StopHeartbeat();
  EXPECT_FALSE(manager.IsPaused());
  ExpectEveryFileOnce();
}

INSTANTIATE_TEST_SUITE_P(Changes, PostedChangeTest,
                         testing::Values(ChangeCase{"Pause", Change::kPause},
                                         ChangeCase{"SpeedLimit", Change::kSpeedLimit},
                                         ChangeCase{"Stop", Change::kStop}),
                         [](const testing::TestParamInfo<ChangeCase>& info) {
                           return std::string(info.param.label);
                         });

// A stop asked by a completion callback, in the middle of a run: the run
// starts nothing more.
TEST_F(PumpRunTest, AStopInsideARunStartsNothingMore) {
  PublishSmallFiles(60);
  QueueAll(&RecordAndAct);
  size_t pendingAtStop = 0;
  g_onAnswer = [&] {
    if (g_files.size() != 5) return;
    manager.RequestAbort();
    pendingAtStop = manager.PendingCount();
  };
  ASSERT_TRUE(PumpUntil([&] { return g_files.size() >= 5; }));
  g_onAnswer = nullptr;
  EXPECT_EQ(manager.PendingCount(), pendingAtStop);
  for (int i = 0; i < 5; ++i) manager.Update();
  EXPECT_EQ(manager.PendingCount(), pendingAtStop);
  EXPECT_LE(g_files.size(), 7u);
  manager.Stop();
}

}  // namespace
}  // namespace transfer_test
