/*
 * Implements the headless window backend, whose native windows only record their state. The
 * backend, every window and every tray icon share one Shared record through a shared_ptr; it holds
 * the active window, the animation pump switch and the list of tray callbacks. Tests drive tray
 * presses and popup menus through the backend. A process-wide slot holds the installed backend,
 * and GetWindowBackend installs a headless one when the slot is empty.
 */
#include "kit/headless/headless_backend.h"

#include <algorithm>
#include <chrono>

#include "kit/base/thread.h"
#include "kit/windows/window_impl_base.h"
#include "kit/windows/window_registry.h"

namespace ui {

// A window clears active when it is hidden or destroyed while active, so only a live, shown window
// is reported as active through this path.
struct HeadlessNativeWindow::Shared {
  HeadlessNativeWindow* active = nullptr;
  bool pumpAnimations = true;
  std::vector<TrayMouseFunction*> trayIcons;
};

namespace {

class HeadlessTrayIcon : public NativeTrayIcon {
 public:
  HeadlessTrayIcon(std::shared_ptr<HeadlessNativeWindow::Shared> shared, TrayMouseFunction onMouse)
      : shared_(std::move(shared)), onMouse_(std::move(onMouse)) {
    // The address of this icon's own member is stored, so the destructor can find and remove
    // exactly this entry.
    shared_->trayIcons.push_back(&onMouse_);
  }
  ~HeadlessTrayIcon() override {
    auto& icons = shared_->trayIcons;
    icons.erase(std::remove(icons.begin(), icons.end(), &onMouse_), icons.end());
  }
  void SetToolTip(const std::string&) override {}

 private:
  std::shared_ptr<HeadlessNativeWindow::Shared> shared_;
  TrayMouseFunction onMouse_;
};

// A function-local static is built on first use, so GetWindowBackend works whenever it is first
// called.
std::unique_ptr<WindowBackend>& InstalledBackend() {
  static std::unique_ptr<WindowBackend> backend;
  return backend;
}

}  // namespace

HeadlessNativeWindow::HeadlessNativeWindow(std::shared_ptr<Shared> shared, WindowImplBase* window)
    : shared_(std::move(shared)), window_(window) {}

// A delayed task from Invalidate holds its own copy of alive_ and checks it, so a tick queued
// before destruction returns without touching this window.
HeadlessNativeWindow::~HeadlessNativeWindow() {
  *alive_ = false;
  if (shared_->active == this) shared_->active = nullptr;
}

void HeadlessNativeWindow::Invalidate() {
  // pumpPending_ makes many invalidations within one frame queue a single tick.
  if (!shared_->pumpAnimations || pumpPending_ || !window_->HasAnimations()) return;
  pumpPending_ = true;
  // A 16 ms delay gives about 60 animation ticks a second.
  nbase::ThreadManager::PostDelayedTask(
      kUiThread,
      [this, alive = alive_] {
        if (!*alive) return;
        // It is cleared before RunAnimations so that the Invalidate reached from inside the
        // animations can queue the next tick.
        pumpPending_ = false;
        window_->RunAnimations();  // asks again through Invalidate while animations remain
      },
      std::chrono::milliseconds(16));
}

void HeadlessNativeWindow::Show(bool takeFocus) {
  visible_ = true;
  if (takeFocus) Activate();
}

void HeadlessNativeWindow::Hide() {
  visible_ = false;
  if (shared_->active == this) shared_->active = nullptr;
}

void HeadlessNativeWindow::Restore() {
  minimized_ = false;
  maximized_ = false;
  visible_ = true;
}

void HeadlessNativeWindow::Activate() { shared_->active = this; }

bool HeadlessNativeWindow::IsActive() const { return shared_->active == this; }

HeadlessBackend::HeadlessBackend() : shared_(std::make_shared<HeadlessNativeWindow::Shared>()) {}

std::unique_ptr<NativeWindow> HeadlessBackend::CreateNativeWindow(WindowImplBase* window, NativeWindow*) {
  return std::make_unique<HeadlessNativeWindow>(shared_, window);
}

void HeadlessBackend::SetAnimationPump(bool on) { shared_->pumpAnimations = on; }

std::unique_ptr<NativeTrayIcon> HeadlessBackend::CreateTrayIcon(const std::string&, TrayMouseFunction onMouse) {
  if (!trayAvailable_) return nullptr;
  return std::make_unique<HeadlessTrayIcon>(shared_, std::move(onMouse));
}

void HeadlessBackend::ShowPopupMenu(NativeWindow*, UiPoint screenPoint, bool bottomAlign,
                                    const std::vector<MenuItem>& items, std::function<void(uint32_t)> chosen) {
  // A new menu replaces any open one, and the old menu's callback is dropped without being called.
  menu_ = Menu{screenPoint, bottomAlign, items, std::move(chosen)};
}

void HeadlessBackend::PressTray(uint32_t mouseMessage) {
  // It iterates a copy, so a callback that adds or removes tray icons does not change the list
  // being walked.
  const auto icons = shared_->trayIcons;
  for (TrayMouseFunction* icon : icons) (*icon)(mouseMessage);
}

int HeadlessBackend::GetTrayIconCount() const { return static_cast<int>(shared_->trayIcons.size()); }

bool HeadlessBackend::ChooseMenuItem(uint32_t id) {
  if (!menu_) return false;
  // The menu is taken out and reset before the callback runs, so a menu the callback opens stays
  // open.
  Menu menu = std::move(*menu_);
  menu_.reset();
  if (menu.chosen) menu.chosen(id);
  return true;
}

NativeWindow* HeadlessBackend::GetActiveWindow() const { return shared_->active; }

HeadlessBackend* InstallHeadlessBackend() {
  auto backend = std::make_unique<HeadlessBackend>();
  HeadlessBackend* raw = backend.get();
  // The previous backend is destroyed here, and the returned pointer stays valid until the next
  // install.
  InstalledBackend() = std::move(backend);
  return raw;
}

WindowBackend& GetWindowBackend() {
  if (!InstalledBackend()) InstallHeadlessBackend();
  return *InstalledBackend();
}

void SetWindowBackend(std::unique_ptr<WindowBackend> backend) {
  if (backend) {
    InstalledBackend() = std::move(backend);
  } else {
    // A null backend restores a fresh headless backend, so the slot is never left empty.
    InstallHeadlessBackend();
  }
}

}  // namespace ui
