#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <filesystem>

#include "app/launcher_data.h"
#include "app/main_thread.h"
#include "app/misc_thread.h"
#include "kit/windows/window_registry.h"
#include "tests/support/file_tree.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_for.h"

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
  // When set, Start blocks like a stalled directory request until
  // RequestStop (also one asked before Start).
  bool stallInStart = false;
  std::atomic<int> ticks{0};
  std::atomic<bool> startBegun{false};
  std::atomic<bool> idle{false};
  // Transfers still busy as the last tick ended.
  std::atomic<bool> busy{false};
  // Called in each Tick with its number, from 0.
  std::function<void(int)> onTick;
  // When set, every Tick sleeps like the pump waiting on quiet transfers,
  // until WakeTick (or RequestStop, or far longer than any test waits).
  bool sleepInTick = false;
  std::atomic<bool> sleeping{false};
  std::atomic<int> wakes{0};

  void Start() override {
    journal_->Add("Start");
    startBegun = true;
    if (onStart) onStart();
    if (stallInStart) WaitForStop();
  }
  void Tick(std::chrono::steady_clock::time_point) override {
    const int tick = ticks++;
    if (tick == 0) journal_->Add("Tick");
    if (onTick) onTick(tick);
    if (stallInTick) WaitForStop();
    if (sleepInTick) SleepUntilWoken();
  }
  void WakeTick() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++wakes;
    woken_ = true;
    stalled_.notify_all();
  }
  void Stop() override { journal_->Add("Stop"); }
  bool IsIdle() const override { return idle; }
  bool HasWorkNow() const override { return busy; }
  void RequestStop() override {
    journal_->Add("RequestStop");
    std::lock_guard<std::mutex> lock(mutex_);
    stopRequested_ = true;
    stalled_.notify_all();
  }

 private:
  void WaitForStop() {
    std::unique_lock<std::mutex> lock(mutex_);
    stalled_.wait(lock, [this] { return stopRequested_; });
  }

  void SleepUntilWoken() {
    std::unique_lock<std::mutex> lock(mutex_);
    sleeping = true;
    stalled_.wait_for(lock, std::chrono::minutes(2), [this] { return woken_ || stopRequested_; });
    woken_ = false;
    sleeping = false;
  }

  Journal* journal_;
  std::mutex mutex_;
  std::condition_variable stalled_;
  bool stopRequested_ = false;
  bool woken_ = false;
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

// An idle engine's heartbeat only slows down: the engine is still ticked,
// and closures posted to thread 1 meanwhile still run.
TEST(MiscThread, AnIdleEngineIsStillTickedAndPostedWorkStillRuns) {
  Journal journal;
  auto engine = std::make_unique<FakeEngine>(&journal);
  FakeEngine* raw = engine.get();
  raw->idle = true;
  MiscThread worker(std::move(engine));
  ASSERT_TRUE(worker.Start());
  EXPECT_TRUE(test_support::WaitFor([raw] { return raw->ticks >= 3; }));
  std::atomic<bool> ran{false};
  ASSERT_TRUE(nbase::ThreadManager::PostTask(kWorkerThreadId, [&ran] { ran = true; }));
  EXPECT_TRUE(test_support::WaitFor([&ran] { return ran.load(); }));
  raw->idle = false;
  const int ticks = raw->ticks;
  EXPECT_TRUE(test_support::WaitFor([raw, ticks] { return raw->ticks >= ticks + 20; }));
  worker.StopWorker();
}

// While the transfers are busy the next heartbeat comes at once, yet a
// closure posted meanwhile (a pause, a new speed limit) still runs before it.
TEST(MiscThread, ABusyEngineIsTickedAgainAfterTheClosuresPostedMeanwhile) {
  Journal journal;
  auto engine = std::make_unique<FakeEngine>(&journal);
  FakeEngine* raw = engine.get();
  raw->busy = true;
  raw->onTick = [&journal](int tick) {
    if (tick < 3) journal.Add("tick " + std::to_string(tick));
    if (tick == 1) {
      nbase::ThreadManager::PostTask(kWorkerThreadId, [&journal] { journal.Add("posted"); });
    }
  };
  MiscThread worker(std::move(engine));
  ASSERT_TRUE(worker.Start());
  EXPECT_TRUE(test_support::WaitFor([raw] { return raw->ticks >= 3; }));
  worker.StopWorker();
  EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"Start", "Tick", "tick 0", "tick 1", "posted",
                                                         "tick 2", "RequestStop", "Stop"}));
}

// A closure posted to the worker while its heartbeat sleeps (the pump
// waiting on quiet transfers: a held download, a stalled server) ends the
// sleep, so a pause or a new limit runs at once; the worker's own posts
// (the next heartbeat) never cut its sleep short.
TEST(MiscThread, AClosurePostedFromAnotherThreadEndsASleepingHeartbeat) {
  Journal journal;
  auto engine = std::make_unique<FakeEngine>(&journal);
  FakeEngine* raw = engine.get();
  raw->sleepInTick = true;
  raw->onTick = [&journal](int tick) {
    if (tick == 0) nbase::ThreadManager::PostTask(kWorkerThreadId, [&journal] { journal.Add("own"); });
  };
  MiscThread worker(std::move(engine));
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(test_support::WaitFor([raw] { return raw->sleeping.load(); }));
  std::atomic<bool> ran{false};
  ASSERT_TRUE(nbase::ThreadManager::PostTask(kWorkerThreadId, [&ran] { ran = true; }));
  EXPECT_TRUE(test_support::WaitFor([&ran] { return ran.load(); }));
  EXPECT_EQ(raw->wakes, 1);
  worker.StopWorker();
  const auto entries = journal.Entries();
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "own"), 1);
}

// A new state (the player's click while the launcher sits idle) is driven at
// once, not after the idle heartbeat's long sleep; the sleeping heartbeat it
// replaces does not start a second chain.
TEST(MiscThread, ANewStateWakesTheIdleHeartbeat) {
  struct PreparingState : State {
    using State::State;
    StateType GetType() const override { return kPrepareState; }
    void Enter(State*) override {}
    void Update() override {}
    void Exit(State*) override {}
  };
  Journal journal;
  auto engine = std::make_unique<FakeEngine>(&journal);
  FakeEngine* raw = engine.get();
  raw->idle = true;
  MiscThread worker(std::move(engine));
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(test_support::WaitFor([raw] { return raw->ticks >= 1; }));
  // Right after an idle beat: the next one sleeps for the idle interval.
  const int ticks = raw->ticks;
  const auto posted = std::chrono::steady_clock::now();
  ASSERT_TRUE(nbase::ThreadManager::PostTask(kWorkerThreadId, [] {
    LauncherData::GetInstance().SetState(new PreparingState(kGameTrack));
  }));
  ASSERT_TRUE(test_support::WaitFor([raw, ticks] { return raw->ticks > ticks; }));
  EXPECT_LT(std::chrono::steady_clock::now() - posted, kIdleHeartbeatInterval / 2);
  // Still idle: one beat a second from here on, not two.
  const int woken = raw->ticks;
  std::this_thread::sleep_for(kIdleHeartbeatInterval * 2.5);
  EXPECT_LE(raw->ticks - woken, 3);
  worker.StopWorker();
}

// Runs MainThread on this thread, in a folder of its own (its start-up
// writes the launcher's settings there); the window hook registers a
// recording main window, then queues the close behind whatever start-up
// queued before.
struct MainThreadRun {
  test_support::TempFolder folder;
  test_support::ScopedWorkingDir cwd{folder.path()};
  Journal journal;
  std::vector<uint32_t> received;
  bool fontsRemoved = false;
  std::vector<std::pair<std::string, bool>> handOvers;
  std::vector<std::string> exitOrder;

  std::function<void(FakeEngine&)> configureEngine;
  std::function<void()> beforeClose;
  // Without it the window closes itself once start-up is through.
  bool closeWindow = true;
  // Called with the thread before it runs (for a request from elsewhere).
  std::function<void(MainThread&)> beforeRun;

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
            if (message == WM_EXIT_MAIN) Close(window_);
            return ui::LRESULT{0};
          });
      window_ = window;
      LauncherData::GetInstance().SetMainWindow(window);
      if (!closeWindow) return;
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
    if (beforeRun) beforeRun(mainThread);
    mainThread.Run();
  }

  // The main window's exit: unregistered, and the loop ends.
  static void Close(ui::WindowHandle window) {
    LauncherData::GetInstance().SetMainWindow(ui::kNoWindow);
    ui::UnregisterWindow(window);
    nbase::FrameworkThread::Current()->message_loop()->Quit();
  }

  ui::WindowHandle window_ = ui::kNoWindow;
};

TEST(MainThread, StartUpReadsAndWritesItsFilesInTheLauncherFolderOnly) {
  namespace fs = std::filesystem;
  const bool runnerHadSettings = fs::exists("save/EnvConfig.json");
  fs::path launcherFolder;
  {
    MainThreadRun run;
    launcherFolder = run.folder.path();
    run.Run();
    EXPECT_TRUE(fs::exists(launcherFolder / "save/EnvConfig.json"));
  }
  EXPECT_EQ(fs::exists("save/EnvConfig.json"), runnerHadSettings)
      << "the runner's own folder is left as it was";
}

TEST(MainThread, AnEndAskedForDuringAStalledStartUpEndsTheRun) {
  MainThreadRun run;
  run.closeWindow = false;
  std::atomic<FakeEngine*> engine{nullptr};
  run.configureEngine = [&engine](FakeEngine& e) {
    e.stallInStart = true;
    engine = &e;
  };
  std::thread signal;
  run.beforeRun = [&](MainThread& thread) {
    // The end-signal watcher's call, made while the worker's start-up hangs.
    signal = std::thread([&thread, &engine] {
      while (engine.load() == nullptr || !engine.load()->startBegun) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      thread.RequestEnd();
    });
  };
  run.Run();  // returns only through the shutdown
  signal.join();
  EXPECT_EQ(run.window_, ui::kNoWindow) << "no window is made only to close again";
  const auto entries = run.journal.Entries();
  ASSERT_GE(entries.size(), 3u);
  EXPECT_EQ(entries[0], "Start");
  EXPECT_EQ(entries[1], "RequestStop") << "the stalled start-up was asked to give up";
  EXPECT_EQ(entries.back(), "Stop");
}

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
