// The launcher's single-instance guard, named "_ZVK_LAUNCHER_": a second
// normal start asks the first to show its main window and ends.
#pragma once

#include <string>

#include "kit/controls/window_handle.h"

namespace platform {
class InstanceGuard;
}

inline constexpr char kInstanceName[] = "_ZVK_LAUNCHER_";

namespace single_instance {

// Hands the entry's guard (held by this process) to the main-window
// bookkeeping, or takes it back (null). Thread 0.
void Install(platform::InstanceGuard* guard);
// Called by LauncherData::SetMainWindow: the guard listens for "show"
// requests exactly while the main window is registered.
void MainWindowChanged(ui::WindowHandle window);
// On thread 0: the first window carrying the instance property with its own
// handle is shown (a hidden one is told WM_SHOW_MAIN first) and brought to
// the front. Nothing happens without one.
void ShowMainWindow();

}  // namespace single_instance
