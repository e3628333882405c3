#include "app/main_thread.h"

#include <cstdio>
#include <utility>

#include "app/launcher_data.h"
#include "kit/windows/window_registry.h"

MainThread::MainThread(MainThreadHooks hooks)
    : nbase::FrameworkThread("MainThread"), hooks_(std::move(hooks)) {}

MainThread::~MainThread() = default;

void MainThread::Run() { RunOnCurrentThreadWithLoop(nbase::LoopType::kUI); }

void MainThread::Init() {
  LauncherData& data = LauncherData::GetInstance();
  // Load comes first: LoadCommonConfig picks page sections by the language code Load sets.
  data.Load();
  nbase::ThreadManager::RegisterThread(kUiThreadId);
  // Waits for the worker's start-up; without a worker thread the launcher
  // goes on and every closure for thread 1 is dropped.
  miscThread_ = std::make_unique<MiscThread>(hooks_.makeWorkerEngine ? hooks_.makeWorkerEngine()
                                                                      : nullptr);
  miscThread_->Start();
  data.OpenSkinArchive();
  // Runs after OpenSkinArchive, so the UI kit finds the skin.
  if (hooks_.startUiKit) hooks_.startUiKit();
  data.LoadCommonConfig();
  if (hooks_.createMainWindow) {
    hooks_.createMainWindow();
  } else {
    CreateStandInMainWindow();
  }
}

void MainThread::CreateStandInMainWindow() {
  standInWindow_ = ui::RegisterWindow("Launcher", [this](uint32_t message, ui::WPARAM,
                                                         ui::LPARAM) -> ui::LRESULT {
    if (message == WM_SHOW_MAIN) {
      std::printf("launcher: show requested\n");
      std::fflush(stdout);
    } else if (message == WM_EXIT_MAIN) {
      LauncherData::GetInstance().SetMainWindow(ui::kNoWindow);
      ui::UnregisterWindow(standInWindow_);
      standInWindow_ = ui::kNoWindow;
      message_loop()->Quit();
    }
    return 0;
  });
  LauncherData::GetInstance().SetMainWindow(standInWindow_);
  std::printf("launcher: running without a window\n");
  std::fflush(stdout);
}

void MainThread::Cleanup() {
  LauncherData& data = LauncherData::GetInstance();
  // Still set when the loop ended without WM_EXIT_MAIN; clearing the main window also stops the
  // guard listening.
  if (standInWindow_ != ui::kNoWindow) {
    data.SetMainWindow(ui::kNoWindow);
    ui::UnregisterWindow(standInWindow_);
    standInWindow_ = ui::kNoWindow;
  }
  if (hooks_.shutdownUiKit) hooks_.shutdownUiKit();
  if (miscThread_) miscThread_->StopWorker();
  miscThread_.reset();
  nbase::ThreadManager::UnregisterThread();

  // Read after the worker has stopped, so the flags are final.
  const bool launcherReplaced = data.launcherReplaced;
  const bool fontUpdatePending = data.fontUpdatePending;
  // With none of the three flags set, no hand-over starts.
  if (!launcherReplaced && !data.cefUpdatePending && !fontUpdatePending) return;
  if (fontUpdatePending && hooks_.removeFonts) hooks_.removeFonts();
  if (hooks_.startSelfUpdate) hooks_.startSelfUpdate(std::string(), launcherReplaced);
}
