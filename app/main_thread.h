// Thread 0: the UI thread, run on the process's first thread. Its start-up
// loads the model, starts the worker, opens the skin and creates the main
// window; its shutdown stops the worker and starts a pending hand-over.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/misc_thread.h"
#include "app/worker_engine.h"
#include "kit/base/thread.h"
#include "kit/controls/window_handle.h"

// What the higher layers provide; every hook may be empty.
struct MainThreadHooks {
  // The update engine the worker drives.
  std::function<std::unique_ptr<WorkerEngine>()> makeWorkerEngine;
  // Starts the UI kit (skin root, theme, language) after the skin archive
  // was opened, and shuts it down first thing at exit.
  std::function<void()> startUiKit;
  std::function<void()> shutdownUiKit;
  // Creates, centres and shows the main window, which registers itself with
  // LauncherData::SetMainWindow. Without it a stand-in window is registered,
  // so a headless launcher still answers a second start.
  std::function<void()> createMainWindow;
  // Exit-time work for pending updates: removing the interface fonts, and
  // starting the hand-over (restart path, whether the launcher was replaced).
  std::function<void()> removeFonts;
  std::function<void(const std::string& restartPath, bool launcherReplaced)> startSelfUpdate;
};

class MainThread : public nbase::FrameworkThread {
 public:
  explicit MainThread(MainThreadHooks hooks);
  ~MainThread() override;

  // Runs the UI thread on the calling thread until its loop quits.
  void Run();

 protected:
  void Init() override;
  void Cleanup() override;

 private:
  void CreateStandInMainWindow();

  MainThreadHooks hooks_;
  std::unique_ptr<MiscThread> miscThread_;
  ui::WindowHandle standInWindow_ = ui::kNoWindow;
};
