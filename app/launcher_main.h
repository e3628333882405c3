// The launcher's entry: the working folder, the command-line modes, the
// single-instance guard, the browser gate and the UI thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/main_thread.h"

struct LauncherHooks {
  // The self-update hand-over (source, target, restart target); ends the
  // process itself. Empty in a build without the update engine.
  std::function<int(const std::string& source, const std::string& target,
                    const std::string& restart)>
      runHandOver;
  // Writes the launcher's version map with the given version text.
  std::function<int(const std::string& version)> makeVersionMap;
  // Chooses the window backend for a normal start (after the single-instance
  // guard, before the UI thread runs); without it windows are headless.
  std::function<void()> prepareWindows;
  MainThreadHooks mainThread;
};

// argv as the process received it. Returns the process exit code (0).
int LauncherMain(const std::vector<std::string>& argv, const LauncherHooks& hooks);
