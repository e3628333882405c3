#include "app/launcher_main.h"

#include <cstdio>

#include "app/browser_runtime.h"
#include "app/command_line.h"
#include "app/single_instance.h"
#include "platform/executable_path.h"
#include "platform/instance_guard.h"
#include "platform/termination.h"

int LauncherMain(const std::vector<std::string>& argv, const LauncherHooks& hooks) {
  // Every relative path of the launcher hangs off its own folder.
  const std::string moduleDir = platform::GetCurrentModuleDirectory();
  platform::ChangeCurrentDirectory(moduleDir);

  const LaunchCommand command = ParseCommandLine(argv);
  switch (command.mode) {
    case LaunchMode::kReplace:
      if (!hooks.runHandOver) {
        std::fprintf(stderr, "launcher: replace: this build has no hand-over\n");
        return 0;
      }
      hooks.runHandOver(command.arguments[0], command.arguments[1], command.arguments[2]);
      return 0;
    case LaunchMode::kMakeVersion:
      if (!hooks.makeVersionMap) {
        std::fprintf(stderr, "launcher: make_version: this build has no version-map writer\n");
        return 0;
      }
      hooks.makeVersionMap(command.arguments[0]);
      return 0;
    case LaunchMode::kNormal:
      break;
  }
  CommandLineRenderOption = command.renderOption;

  platform::InstanceGuard guard(kInstanceName);
  if (!guard.Acquire()) {
    // Another launcher runs: it shows its window if it has one yet.
    guard.SendShowRequest();
    return 0;
  }
  single_instance::Install(&guard);

  // The "cef" folder only changes the environment; the runtime is the
  // window backend's and starts once the backend runs.
  PrepareBrowserRuntime(moduleDir);
  {
    MainThread mainThread(hooks.mainThread);
    // A request to end (logout, kill, Ctrl+C) closes the main window the way
    // its "exit" does, so the shutdown order runs in full; during start-up
    // it does not wait for the directory request. The watcher comes before
    // any thread starts, so every thread started after it (the window
    // backend's too) leaves the end signals to it.
    platform::TerminationWatcher termination([&mainThread] { mainThread.RequestEnd(); });
    if (hooks.prepareWindows) hooks.prepareWindows();
    StartBrowserRuntime(moduleDir);
    mainThread.Run();
  }
  ShutdownBrowserRuntime();
  single_instance::Install(nullptr);
  return 0;
}
