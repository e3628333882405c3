#include "app/single_instance.h"

#include "app/launcher_data.h"
#include "kit/base/thread.h"
#include "kit/windows/window_registry.h"
#include "platform/instance_guard.h"

namespace single_instance {

namespace {
// Thread 0 only.
platform::InstanceGuard* g_guard = nullptr;
}  // namespace

void Install(platform::InstanceGuard* guard) {
  if (g_guard != nullptr && guard != g_guard) g_guard->StopListening();
  g_guard = guard;
}

void MainWindowChanged(ui::WindowHandle window) {
  if (g_guard == nullptr) return;
  if (window == ui::kNoWindow) {
    g_guard->StopListening();
  } else if (!g_guard->IsListening()) {
    // The request arrives on the guard's own thread; the window is thread 0's.
    g_guard->StartListening([] { nbase::ThreadManager::PostTask(kUiThreadId, ShowMainWindow); });
  }
}

void ShowMainWindow() {
  const ui::WindowHandle window = ui::FindWindowByOwnProperty(kInstanceName);
  if (window == ui::kNoWindow) return;
  // Only the plain "show" form of the message: another process never
  // starts the game.
  if (!ui::IsWindowVisible(window)) ui::PostMessage(window, WM_SHOW_MAIN, 0, 0);
  ui::BringWindowToFront(window);
}

}  // namespace single_instance
