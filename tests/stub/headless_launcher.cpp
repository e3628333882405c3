// The launcher without windows or interface fonts, for process tests of its
// update: the real entry, threads, update engine and hand-over. Its main
// window prints "launcher: state <type>" at every refresh notice, so a test
// sees the update run reach the idle state. The hand-over waits only for
// the launcher's lock, not the settling time. LAUNCHER_CRASH_AT (read by
// this test program only) arms one crash point (platform/crash_point.h),
// "placed" for its first pass, "placed:100" for its 100th; the hand-over it
// starts inherits it. LAUNCHER_STOP_AT arms a stop point
// in the launcher itself (not its hand-over): there it sends itself SIGTERM,
// as a player's end request, and goes on once the worker has seen it. As the
// worker ends, it prints "launcher: worker ended in state <type> track
// <track> result <result>" for the state it leaves, so a test sees whether
// a stopped step reported itself neither done nor failed.
// LAUNCHER_FAIL_AT arms one failure point in the launcher and its hand-over,
// "promote-map" for every subject, "copy-file=<path>" only for the file at
// path. Every refresh notice also prints "launcher: version <text>", the
// launcher version that the settings' version page shows.
// The start applies the fonts an update left waiting as the real start's
// font set-up does (there are no interface fonts to write), and every message
// box asked for prints "launcher: box <content key><content suffix>" (the
// update error's suffix names its reason and file) and stays unanswered.
// The download page's notices print as "launcher: speed <bytes per second>
// <seconds left>", "launcher: progress <shown> <total>" and "launcher:
// paused <0|1>"; SIGUSR1 asks for a pause or a resume, as the download
// page's button does.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/fonts.h"
#include "app/launcher_data.h"
#include "app/launcher_main.h"
#include "app/settings.h"
#include "app/util/file_util.h"
#include "app/single_instance.h"
#include "app/state.h"
#include "kit/base/thread.h"
#include "kit/windows/window_registry.h"
#include "platform/crash_point.h"
#include "platform/instance_guard.h"
#include "platform/lock_probe.h"
#include "update/download_manager.h"
#include "update/self_update.h"
#include "update/state_machine.h"
#include "update/update_engine.h"
#include "update/version_map.h"

namespace {

ui::WindowHandle g_window = ui::kNoWindow;

// LAUNCHER_GAME_UPDATE (read by this test program only) starts the game's
// update run once the launcher's own run is idle, as the player's "Get game"
// on the main window does (it makes the game folder first), without starting
// the game. From then on the main window also prints "launcher: game state
// <type>" at every refresh notice, and "launcher: game run ended <type>" once
// that run has reached the idle (6) or the exception (7) state.
// LAUNCHER_PLAY (with LAUNCHER_GAME_UPDATE) makes that run the game button's
// play request: it starts the game once the game is up to date.
bool g_gameUpdateAsked = false;
bool g_playAsked = false;
bool g_gameUpdatePosted = false;
bool g_gameEndReported = false;
// Set by the worker once the game's run is current: a later idle state is
// that run's end.
std::atomic<bool> g_gameUpdateStarted{false};

void FollowGameUpdate(const StateSnapshot& snapshot) {
  if (!g_gameUpdateAsked) return;
  if (!g_gameUpdatePosted) {
    if (snapshot.type != kEnterGameState) return;
    g_gameUpdatePosted = true;
    CreateDirectories(LauncherData::GetInstance().setting.Get().gamePath);
    nbase::ThreadManager::PostTask(kWorkerThreadId, [] {
      if (g_playAsked) LauncherData::GetInstance().startGameRequested = true;
      StartGameTrackTask();
      g_gameUpdateStarted = true;
    });
    return;
  }
  if (!g_gameUpdateStarted) return;
  std::printf("launcher: game state %d\n", snapshot.type);
  if (!g_gameEndReported && (snapshot.type == kEnterGameState || snapshot.type == kExceptionState)) {
    g_gameEndReported = true;
    std::printf("launcher: game run ended %d\n", snapshot.type);
  }
}

// LAUNCHER_AGAIN_WHEN=<path> (read by this test program only): once the
// launcher's own run is idle and a file exists at path (the test has
// published anew meanwhile), the failure point of LAUNCHER_FAIL_AT is
// disarmed, the fault gone, and the launcher's update runs a second time in
// the same session, as the settings' launcher update button starts it. The
// main window then prints "launcher: run again ended" once that run is idle.
std::string g_againTrigger;
bool g_againPolling = false;
bool g_againEndReported = false;
std::atomic<bool> g_againStarted{false};

void StartAgainOnceTriggered() {
  if (!std::filesystem::exists(g_againTrigger)) {
    nbase::ThreadManager::PostDelayedTask(kUiThreadId, StartAgainOnceTriggered,
                                          std::chrono::milliseconds(10));
    return;
  }
  platform::ArmFailurePoint("");
  nbase::ThreadManager::PostTask(kWorkerThreadId, [] {
    StartLauncherTrackTask();
    g_againStarted = true;
  });
}

void FollowLauncherRunAgain(const StateSnapshot& snapshot) {
  if (g_againTrigger.empty() || snapshot.type != kEnterGameState) return;
  if (!g_againPolling) {
    g_againPolling = true;
    StartAgainOnceTriggered();
    return;
  }
  if (g_againStarted && !g_againEndReported) {
    g_againEndReported = true;
    std::printf("launcher: run again ended\n");
  }
}

// SIGUSR1 is the download page's pause button. The handler only counts; the
// UI thread looks every few milliseconds and posts the toggle to the worker,
// as the button does.
std::atomic<int> g_pauseClicks{0};

void CountPauseClick(int) { g_pauseClicks.fetch_add(1); }

void PostPauseClicks() {
  for (int clicks = g_pauseClicks.exchange(0); clicks > 0; --clicks) {
    nbase::ThreadManager::PostTask(kWorkerThreadId, TogglePauseTask);
  }
  nbase::ThreadManager::PostDelayedTask(kUiThreadId, PostPauseClicks, std::chrono::milliseconds(10));
}

void PrintDownloadNotice(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (message == WM_DOWNLOAD_SPEED) {
    std::printf("launcher: speed %lld %lld\n", static_cast<long long>(lParam / 100),
                static_cast<long long>(wParam));
  } else if (message == WM_DOWNLOAD_PROGRESS) {
    std::printf("launcher: progress %lld %lld\n", static_cast<long long>(lParam),
                static_cast<long long>(wParam));
  } else if (message == WM_DOWNLOAD_PAUSED) {
    std::printf("launcher: paused %lld\n", static_cast<long long>(lParam));
  } else {
    return;
  }
  std::fflush(stdout);
}

// The update engine, reporting the state the worker leaves.
class ReportingEngine : public UpdateEngine {
 public:
  void Stop() override {
    if (const State* state = LauncherData::GetInstance().CurrentState()) {
      std::printf("launcher: worker ended in state %d track %d result %d\n", state->GetType(),
                  state->track, state->result);
      std::fflush(stdout);
    }
    UpdateEngine::Stop();
  }
};

// "name" or "name:pass".
void ArmCrashPointAsAsked(const std::string& asked) {
  const size_t colon = asked.find(':');
  const int pass = colon == std::string::npos ? 1 : std::max(1, std::atoi(asked.c_str() + colon + 1));
  platform::ArmCrashPoint(asked.substr(0, colon), pass);
}

// "name" or "name=subject".
void ArmFailurePointAsAsked(const std::string& asked) {
  const size_t equals = asked.find('=');
  platform::ArmFailurePoint(asked.substr(0, equals),
                            equals == std::string::npos ? "" : asked.substr(equals + 1));
}

void CreateMainWindow() {
  g_gameUpdateAsked = std::getenv("LAUNCHER_GAME_UPDATE") != nullptr;
  g_playAsked = std::getenv("LAUNCHER_PLAY") != nullptr;
  g_window = ui::RegisterWindow("Launcher", [](uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam) {
    LauncherData& data = LauncherData::GetInstance();
    PrintDownloadNotice(message, wParam, lParam);
    if (message == WM_REFRESH_UI) {
      const StateSnapshot snapshot = data.stateSnapshot.load();
      std::printf("launcher: state %d\n", snapshot.type);
      std::printf("launcher: version %s\n", data.launcherVersion.Get().c_str());
      FollowGameUpdate(snapshot);
      FollowLauncherRunAgain(snapshot);
      std::fflush(stdout);
    } else if (message == WM_EXIT_MAIN) {
      data.SetMainWindow(ui::kNoWindow);
      ui::UnregisterWindow(g_window);
      g_window = ui::kNoWindow;
      nbase::FrameworkThread::Current()->message_loop()->Quit();
    }
    return ui::LRESULT{0};
  });
  LauncherData::GetInstance().SetMainWindow(g_window);
  struct sigaction pauseClick {};
  pauseClick.sa_handler = CountPauseClick;
  sigemptyset(&pauseClick.sa_mask);
  pauseClick.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &pauseClick, nullptr);
  PostPauseClicks();
  LauncherData::GetInstance().SetDialogFactories(
      [](ui::WindowHandle, const ShowMsgBoxTask& request) {
        std::printf("launcher: box %s%s\n", request.contentKey.c_str(),
                    request.contentSuffix.c_str());
        std::fflush(stdout);
      },
      {});
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* point = std::getenv("LAUNCHER_CRASH_AT")) ArmCrashPointAsAsked(point);
  if (const char* point = std::getenv("LAUNCHER_FAIL_AT")) ArmFailurePointAsAsked(point);
  if (const char* trigger = std::getenv("LAUNCHER_AGAIN_WHEN")) g_againTrigger = trigger;
  const bool handOver = argc > 1 && std::string(argv[1]) == "replace";
  if (const char* point = std::getenv("LAUNCHER_STOP_AT"); point != nullptr && !handOver) {
    platform::ArmStopPoint(point, [] {
      ::raise(SIGTERM);
      // The end request travels through the termination watcher; the step
      // in progress must see it before it goes on.
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!ShutdownRequested() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }

  SettingsHooks settingsHooks;
  settingsHooks.installFonts = [](int32_t) {
    if (DropUnappliedListNames().font) ApplyFontUpdate();
  };
  SetSettingsHooks(std::move(settingsHooks));

  LauncherHooks hooks;
  hooks.makeVersionMap = MakeVersionMap;
  hooks.runHandOver = [](const std::string& source, const std::string& target,
                         const std::string& restart) -> int {
    HandOverOptions options;
    options.settleMs = 0;
    options.lockPollMs = 20;
    const std::string lockPath = platform::InstanceLockPath(kInstanceName);
    if (!lockPath.empty()) {
      options.oldLauncherRunning = [lockPath] { return platform::IsFileLockHeld(lockPath); };
    }
    options.applyFontUpdate = ApplyFontUpdate;
    RunReplaceMode(source, target, restart, options);
  };
  hooks.mainThread.makeWorkerEngine = [] { return std::make_unique<ReportingEngine>(); };
  hooks.mainThread.createMainWindow = CreateMainWindow;
  hooks.mainThread.removeFonts = RemoveFonts;
  hooks.mainThread.startSelfUpdate = [](const std::string& restartPath, bool launcherReplaced) {
    StartSelfUpdate(restartPath, launcherReplaced);
  };
  return LauncherMain(std::vector<std::string>(argv, argv + argc), hooks);
}
