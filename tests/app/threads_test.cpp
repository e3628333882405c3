#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/launcher_data.h"
#include "app/main_thread.h"
#include "app/misc_thread.h"
#include "kit/windows/window_registry.h"

namespace {

// Records what the worker asks of the engine, in order.
class Journal {
 public:
  void Add(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry);
  }
  std::vector<std::string> Entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
};

class FakeEngine : public WorkerEngine {
 public:
  explicit FakeEngine(Journal* journal) : journal_(journal) {}

  std::function<void()> onStart;
  // When set, every Tick blocks like a stalled transfer until RequestStop.
  bool stallInTick = false;
  std::atomic<int> ticks{0};

  void Start() override {
    journal_->Add("Start");
    if (onStart) onStart();
  }
  void Tick() override {
    if (ticks++ == 0) journal_->Add("Tick");
    if (!stallInTick) return;
    std::unique_lock<std::mutex> lock(mutex_);
    stalled_.wait(lock, [this] { return stopRequested_; });
  }
  void Stop() override { journal_->Add("Stop"); }
  void RequestStop() override {
    journal_->Add("RequestStop");
    std::lock_guard<std::mutex> lock(mutex_);
    stopRequested_ = true;
    stalled_.notify_all();
  }

 private:
  Journal* journal_;
  std::mutex mutex_;
  std::condition_variable stalled_;
  bool stopRequested_ = false;
};

TEST(MiscThread, HeartbeatDrivesTheEngineAndStoppingInterruptsAStall) {
  Journal journal;
  auto engine = std::make_unique<FakeEngine>(&journal);
  FakeEngine* raw = engine.get();
  raw->stallInTick = true;
  MiscThread worker(std::move(engine));
  ASSERT_TRUE(worker.Start());
  while (raw->ticks == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The heartbeat is stuck inside a "transfer": stopping must not wait for it.
  worker.StopWorker();
  EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"Start", "Tick", "RequestStop", "Stop"}));
  EXPECT_FALSE(nbase::ThreadManager::PostTask(kWorkerThreadId, [] {}))
      << "thread 1 is unregistered after its cleanup";
}

TEST(MiscThread, HeartbeatRepeatsAndTheRunFlagsStartFresh) {
  LauncherData& data = LauncherData::GetInstance();
  data.launcherReplaced = true;
  data.promptLauncherUpdate = false;
  data.resourcesChanged = 1;
  data.startGameRequested = true;
  MiscThread worker(nullptr);
  ASSERT_TRUE(worker.Start());
  EXPECT_FALSE(data.launcherReplaced);
  EXPECT_TRUE(data.promptLauncherUpdate);
  EXPECT_EQ(data.resourcesChanged, 0);
  EXPECT_FALSE(data.startGameRequested);
  while (worker.HeartbeatCount() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  worker.StopWorker();
}

// Runs MainThread on this thread; the window hook registers a recording main
// window, then queues the close behind whatever start-up queued before.
struct MainThreadRun {
  Journal journal;
  std::vector<uint32_t> received;
  bool fontsRemoved = false;
  std::vector<std::pair<std::string, bool>> handOvers;
  std::vector<std::string> exitOrder;

  std::function<void(FakeEngine&)> configureEngine;
  std::function<void()> beforeClose;

  void Run() {
    MainThreadHooks hooks;
    hooks.makeWorkerEngine = [this] {
      auto engine = std::make_unique<FakeEngine>(&journal);
      if (configureEngine) configureEngine(*engine);
      return engine;
    };
    hooks.startUiKit = [] {
      // Sent on thread 0 itself before the window exists.
      LauncherData::GetInstance().NotifyUi(WM_CHECK_PROGRESS, 2, 0);
    };
    hooks.createMainWindow = [this] {
      const ui::WindowHandle window =
          ui::RegisterWindow("Launcher", [this](uint32_t message, ui::WPARAM, ui::LPARAM) {
            received.push_back(message);
            return ui::LRESULT{0};
          });
      LauncherData::GetInstance().SetMainWindow(window);
      nbase::ThreadManager::PostTask(kUiThreadId, [this, window] {
        if (beforeClose) beforeClose();
        LauncherData& data = LauncherData::GetInstance();
        data.SetMainWindow(ui::kNoWindow);
        ui::UnregisterWindow(window);
        data.NotifyUi(WM_DOWNLOAD_SPEED, 3, 0);  // after the window closed
        nbase::ThreadManager::PostTask(kUiThreadId, [] {
          nbase::FrameworkThread::Current()->message_loop()->Quit();
        });
      });
    };
    hooks.removeFonts = [this] { exitOrder.push_back("RemoveFonts"); };
    hooks.startSelfUpdate = [this](const std::string& restart, bool replaced) {
      exitOrder.push_back("StartSelfUpdate");
      handOvers.emplace_back(restart, replaced);
    };
    MainThread mainThread(std::move(hooks));
    mainThread.Run();
  }
};

TEST(MainThread, NoticesBeforeTheWindowArriveAfterItAndLateOnesAreDropped) {
  MainThreadRun run;
  run.configureEngine = [](FakeEngine& engine) {
    // As the first preparation does during the worker's start-up.
    engine.onStart = [] { LauncherData::GetInstance().NotifyUi(WM_REFRESH_UI, 1, 0); };
  };
  run.Run();
  EXPECT_EQ(run.received, (std::vector<uint32_t>{WM_REFRESH_UI, WM_CHECK_PROGRESS}));
  const auto entries = run.journal.Entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.front(), "Start");
  EXPECT_EQ(entries.back(), "Stop");
  EXPECT_FALSE(nbase::ThreadManager::PostTask(kUiThreadId, [] {})) << "thread 0 unregistered";
}

TEST(MainThread, PendingUpdatesStartTheHandOverAfterTheWorkerStopped) {
  struct Case {
    bool launcherReplaced, cefPending, fontPending;
    std::vector<std::string> exitOrder;
  };
  const Case cases[] = {
      {false, false, false, {}},
      {true, false, false, {"StartSelfUpdate"}},
      {false, true, false, {"StartSelfUpdate"}},
      {false, false, true, {"RemoveFonts", "StartSelfUpdate"}},
      {true, true, true, {"RemoveFonts", "StartSelfUpdate"}},
  };
  for (const Case& c : cases) {
    MainThreadRun run;
    run.beforeClose = [&c] {
      // As applying an update on the worker would have left them.
      LauncherData& data = LauncherData::GetInstance();
      data.launcherReplaced = c.launcherReplaced;
      data.cefUpdatePending = c.cefPending;
      data.fontUpdatePending = c.fontPending;
    };
    run.Run();
    EXPECT_EQ(run.exitOrder, c.exitOrder);
    if (!c.exitOrder.empty()) {
      ASSERT_EQ(run.handOvers.size(), 1u);
      EXPECT_EQ(run.handOvers[0].first, "") << "no restart target at exit";
      EXPECT_EQ(run.handOvers[0].second, c.launcherReplaced);
    }
    EXPECT_EQ(run.journal.Entries().back(), "Stop") << "the worker stopped before";
  }
}

}  // namespace
