/*
 * Create makes a backend native window, registers a dispatch function under a new handle, records
 * the window in LiveWindows for FromHandle, links it into its owner's owned_ list, then OnCreate
 * builds the skin and calls InitWindow. Messages sent to the handle pass Dispatch into
 * HandleMessage and the virtual On* handlers. Close fades the window out and then posts WM_CLOSE;
 * when the close is not handled, DestroyWindow tears down the owned windows, the hold on the owner
 * and the registry entries, then deletes the object on a later UI-thread task. An owner is held by
 * a set of the windows holding it, and each timer is a self-reposting delayed task checked against
 * a serial.
 */
#include "kit/windows/window_impl_base.h"

#include <algorithm>
#include <map>
#include <utility>

#include "kit/base/thread.h"
#include "kit/controls/skin_builder.h"
#include "kit/windows/tray.h"
#include "kit/windows/window_registry.h"

namespace ui {

namespace {

std::map<WindowHandle, WindowImplBase*>& LiveWindows() {
  // Handle to window, for windows created and not yet torn down.
  static std::map<WindowHandle, WindowImplBase*> windows;
  return windows;
}

// The topmost visible window owned (directly or not) by window, or window.
WindowImplBase* LastActivePopup(WindowImplBase* window) {
  // owned_ is in creation order, so the walk from the back meets the newest first: if A owns B
  // then C and both are shown, this returns C's own topmost shown popup, else C.
  for (auto it = window->GetOwnedWindows().rbegin(); it != window->GetOwnedWindows().rend(); ++it) {
    if ((*it)->IsWindowVisible()) return LastActivePopup(*it);
  }
  return window;
}

void InstallActivatorOnce() {
  // Installed once per process, on the first Create.
  static bool installed = false;
  if (installed) return;
  installed = true;
  WindowActivator activator;
  activator.isVisible = [](WindowHandle handle) {
    WindowImplBase* window = WindowImplBase::FromHandle(handle);
    return window != nullptr && window->IsWindowVisible();
  };
  activator.bringToFront = [](WindowHandle handle) {
    WindowImplBase* window = WindowImplBase::FromHandle(handle);
    if (window == nullptr) return;
    if (window->IsMinimized()) window->Restore();
    window->ShowWindow(true, false);
    // Focus goes to the topmost shown popup, so a dialog keeps it over its owner.
    LastActivePopup(window)->SetForeground();
  };
  SetWindowActivator(std::move(activator));
}

}  // namespace

WindowImplBase::WindowImplBase() = default;

WindowImplBase::~WindowImplBase() {
  // A window deleted without being destroyed leaves no trace behind.
  if (IsCreated()) Teardown();
}

WindowImplBase* WindowImplBase::FromHandle(WindowHandle window) {
  auto it = LiveWindows().find(window);
  return it == LiveWindows().end() ? nullptr : it->second;
}

bool WindowImplBase::ReadSkin(std::string* bytes, std::string* path) {
  *path = GetSkinFolderPath() + GetSkinFile();
  return GlobalManager::GetResourceData(*path, bytes);
}

bool WindowImplBase::OnCreate() {
  // A folder that cannot be resolved leaves just "/".
  const std::string folder =
      GlobalManager::ResolveResourcePath(GlobalManager::GetResourcePath(), GetSkinFolder()).value_or("") + "/";
  SetSkinFolderPath(folder);
  std::string bytes;
  std::string skinPath;
  std::unique_ptr<Control> root;
  // ReadSkin is virtual, so a subclass can supply the skin bytes and the path used in the error.
  if (ReadSkin(&bytes, &skinPath)) {
    if (auto node = ParseSkinXml(bytes)) {
      // The hook lets a subclass make its own controls for element names through CreateControl.
      auto hook = [this](const std::string& element) { return CreateControl(element); };
      root = BuildWindowSkin(*node, this, hook);
    }
  }
  const bool built = root != nullptr;
  // A failed skin is reported, yet sizing, layout and InitWindow still run; Create does not look
  // at the result.
  if (!built) {
    GlobalManager::ReportError("Duilib", "Failed to load xml file " + skinPath);
  } else {
    AttachRoot(std::move(root));
  }
  // An explicit size attribute is applied only when nonzero.
  if (GetAttributes().size != UiSize{}) Resize(GetAttributes().size);
  EnsureLayout();
  InitWindow();
  return built;
}

WindowHandle WindowImplBase::Create(WindowHandle owner, const std::string& windowText, uint32_t /*style*/,
                                    uint32_t /*exStyle*/, bool /*layered*/, const UiRect& rect) {
  // A second Create returns the handle it already has; a destroyed window is never created again.
  if (IsCreated()) return handle_;
  if (destroyed_) return kNoWindow;
  WindowImplBase* ownerWindow = nullptr;
  if (owner != kNoWindow) {
    ownerWindow = FromHandle(owner);
    // An owner handle that is not a live kit window fails before any native window is made.
    if (ownerWindow == nullptr) return kNoWindow;
  }
  InstallActivatorOnce();
  native_ = GetWindowBackend().CreateNativeWindow(this, ownerWindow ? ownerWindow->native_.get() : nullptr);
  if (!native_) return kNoWindow;
  native_->SetTitle(windowText);
  handle_ = RegisterWindow(GetWindowClassName(), [this](uint32_t message, WPARAM wParam, LPARAM lParam) {
    return Dispatch(message, wParam, lParam);
  });
  LiveWindows()[handle_] = this;
  owner_ = ownerWindow;
  // Appended in creation order; Teardown and LastActivePopup take them from the back.
  if (owner_ != nullptr) owner_->owned_.push_back(this);

  OnCreate();
  if (destroyed_) return handle_;  // InitWindow destroyed it at once: the kit deletes it
  // SizeToOwner reads expand through *, so it runs only when the attribute is set.
  if (owner_ != nullptr && GetAttributes().expand) SizeToOwner();
  const UiSize frame = GetFrameSize();
  // Only the top-left of rect is used; the size is the frame size: rect at (100, 50) with a
  // 400x300 frame gives {100, 50, 500, 350}.
  native_->SetBounds({rect.left, rect.top, rect.left + frame.cx, rect.top + frame.cy});
  return handle_;
}

void WindowImplBase::SizeToOwner() {
  const UiSize ownerClient = owner_->GetClientSize();
  const UiSize less = *GetAttributes().expand;
  const UiRect& edging = GetAttributes().edging;
  // Owner client 800x600, expand {100, 100}, edging 10 on every side gives 720x520; a margin
  // larger than the client gives 0 before edging.
  Resize({std::max(0, ownerClient.cx - less.cx) + edging.left + edging.right,
          std::max(0, ownerClient.cy - less.cy) + edging.top + edging.bottom});
}

LRESULT WindowImplBase::Dispatch(uint32_t message, WPARAM wParam, LPARAM lParam) {
  // The object outlives this call: deletion is posted (DestroyWindow).
  if (IsClosing() && (message == WM_SYSCOMMAND || message == WM_KEYDOWN)) return 0;
  return HandleMessage(message, wParam, lParam);
}

LRESULT WindowImplBase::HandleMessage(uint32_t message, WPARAM wParam, LPARAM lParam) {
  bool handled = true;
  switch (message) {
    case WM_CLOSE: {
      const LRESULT result = OnClose(message, wParam, lParam, handled);
      // The default OnClose leaves it unhandled, so the window is destroyed; a subclass that sets
      // handled keeps it open.
      if (!handled) DestroyWindow();
      return result;
    }
    case WM_SYSCOMMAND:
      return OnSysCommand(message, wParam, lParam, handled);
    case WM_KEYDOWN: {
      const LRESULT result = OnKeyDown(message, wParam, lParam, handled);
      // Records whether the handler or the focused control took the key; RouteKey reads it after
      // the send.
      keyHandled_ = handled || KeyToFocus(static_cast<int>(wParam), static_cast<unsigned>(lParam));
      return result;
    }
    default:
      // Other messages are not processed and return 0.
      return 0;
  }
}

LRESULT WindowImplBase::OnClose(uint32_t, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnSysCommand(uint32_t, WPARAM wParam, LPARAM, bool& handled) {
  handled = true;
  if (!native_) return 0;
  switch (wParam) {
    case SC_CLOSE:
      // SC_CLOSE goes through Close, so it fades before WM_CLOSE, instead of destroying at once.
      Close(0);
      break;
    case SC_MINIMIZE:
      native_->Minimize();
      break;
    case SC_MAXIMIZE:
      native_->Maximize();
      break;
    case SC_RESTORE:
      native_->Restore();
      break;
    default:
      handled = false;
  }
  return 0;
}

LRESULT WindowImplBase::OnKeyDown(uint32_t, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

bool WindowImplBase::RouteKey(int key, unsigned modifiers) {
  // Before creation there is no handle to send to, so the key goes straight to the focused
  // control.
  if (!IsCreated()) return KeyToFocus(key, modifiers);
  // Reset first, so a key Dispatch swallows while closing reports false.
  keyHandled_ = false;
  SendMessage(handle_, WM_KEYDOWN, static_cast<WPARAM>(key), static_cast<LPARAM>(modifiers));
  return keyHandled_;
}

bool WindowImplBase::BeginCaptionDrag(UiPoint point) {
  if (!native_) return false;
  native_->BeginMove(point);
  return true;
}

UiPoint WindowImplBase::ClientOrigin() const {
  // The client origin is the frame's top-left moved in by the shadow insets.
  const UiRect frame = GetWindowRect();
  const UiRect shadow = GetShadowInsets();
  return {frame.left + shadow.left, frame.top + shadow.top};
}

UiRect WindowImplBase::GetToolTipArea(UiPoint clientPointer) const {
  if (!native_) return Window::GetToolTipArea(clientPointer);
  const UiPoint client = ClientOrigin();
  // The work area of the screen under the pointer, moved into client coordinates: client origin
  // (100, 50) and work area {0, 0, 1920, 1080} give {-100, -50, 1820, 1030}.
  const UiRect screen = GetWindowBackend().GetWorkAreaAt({client.x + clientPointer.x, client.y + clientPointer.y});
  return screen.Offset(-client.x, -client.y);
}

void WindowImplBase::ShowToolTip(const std::string& text, const UiRect& clientRect) {
  if (!native_) return;
  const UiPoint client = ClientOrigin();
  native_->ShowToolTip(text, clientRect.Offset(client.x, client.y));
}

void WindowImplBase::HideToolTip() {
  if (native_) native_->HideToolTip();
}

void WindowImplBase::SendSysCommand(uint32_t command) {
  if (IsCreated()) SendMessage(handle_, WM_SYSCOMMAND, command, 0);
}

bool WindowImplBase::AcceptsInput() const {
  // Before creation a window takes input unless it was destroyed.
  if (!IsCreated()) return !destroyed_;
  return IsWindowEnabled() && !IsClosing();
}

void WindowImplBase::Close(int code) {
  if (!IsCreated()) {
    Window::Close(code);
    return;
  }
  // A Close during the fade is ignored.
  if (IsClosing()) return;
  Window::Close(code);
  // The handle is copied so the finishing closure posts to it without touching this.
  const WindowHandle handle = handle_;
  if (GetRoot() == nullptr) {
    // Nothing to fade without a root, so WM_CLOSE is posted at once.
    PostMessage(handle, WM_CLOSE, 0, 0);
    return;
  }
  // Opacity runs from 255 to 0 over kCloseFadeMs; at progress 0.5 it is 127.
  StartAnimation(
      kCloseFadeMs, [this](double progress) { SetOpacity(static_cast<int>(255 * (1.0 - progress))); },
      [handle] { PostMessage(handle, WM_CLOSE, 0, 0); });
}

void WindowImplBase::DestroyWindow() {
  if (!IsCreated()) return;
  Teardown();
  // Deleted on a later turn, never under a caller of its own; a task the
  // loop drops at its end deletes it just the same.
  std::shared_ptr<WindowImplBase> self(this);
  nbase::ThreadManager::PostTask(kUiThread, [self] {});
}

void WindowImplBase::Teardown() {
  // Set first, so Create refuses this object from now on and AcceptsInput is false before
  // creation.
  destroyed_ = true;
  // Owned windows go first, newest first.
  while (!owned_.empty()) {
    WindowImplBase* owned = owned_.back();
    owned_.pop_back();
    // Unlinked before DestroyWindow, so the child's Teardown neither erases itself from owned_
    // during this loop nor releases a hold on this owner.
    owned->owner_ = nullptr;
    owned->holdsOwner_ = false;
    owned->DestroyWindow();
  }
  // Releasing the hold brings the owner to the front when no other window holds it.
  if (holdsOwner_) EnableOwner();
  if (owner_ != nullptr) {
    auto& siblings = owner_->owned_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    owner_ = nullptr;
  }
  disablers_.clear();
  timers_.clear();
  native_.reset();
  // From here on FromHandle returns null for this handle.
  LiveWindows().erase(handle_);
  UnregisterWindow(handle_);
}

void WindowImplBase::CenterWindow() {
  if (!native_) return;
  const UiSize frame = GetFrameSize();
  UiRect anchor = GetWindowBackend().GetWorkArea();
  // On the owner even while it is hidden or minimised: showing the window
  // brings the owner back where it was.
  const bool onOwner = owner_ != nullptr && owner_->native_;
  if (onOwner) anchor = owner_->GetWindowRect();
  // Centred on the anchor: a {0, 0, 1920, 1080} work area and a 400x300 frame give x 760, y 390.
  int x = anchor.left + (anchor.Width() - frame.cx) / 2;
  int y = anchor.top + (anchor.Height() - frame.cy) / 2;
  if (!onOwner) {
    // Keep the window's top-left corner on the work area.
    const UiRect work = GetWindowBackend().GetWorkArea();
    x = std::max(work.left, x);
    y = std::max(work.top, y);
  }
  native_->SetBounds({x, y, x + frame.cx, y + frame.cy});
}

void WindowImplBase::ShowWindow(bool show, bool takeFocus) {
  if (!native_) return;
  if (show) {
    if (owner_ != nullptr) {
      // A minimised owner is restored and a hidden one shown without focus before this window
      // appears.
      if (owner_->IsMinimized()) {
        owner_->native_->Restore();
      } else if (!owner_->IsWindowVisible()) {
        owner_->ShowWindow(true, false);
      }
    }
    native_->Show(takeFocus);
    return;
  }
  DropToolTip();
  // A window with a tray icon on a desktop without a tray is minimised, so it can still be
  // reached.
  if (TrayIcon::WindowHasIcon(handle_) && !GetWindowBackend().HasTray()) {
    native_->Minimize();
  } else {
    native_->Hide();
  }
}

bool WindowImplBase::IsWindowVisible() const { return native_ && native_->IsVisible(); }

bool WindowImplBase::IsMinimized() const { return native_ && native_->IsMinimized(); }

void WindowImplBase::SetForeground() {
  if (native_) native_->Activate();
}

void WindowImplBase::SetIcon(const std::string& pngBytes) {
  if (native_) native_->SetIcon(pngBytes);
}

UiRect WindowImplBase::GetWindowRect() const { return native_ ? native_->GetBounds() : UiRect{}; }

void WindowImplBase::SetWindowPos(const UiRect& frame) {
  if (native_) native_->SetBounds(frame);
}

void WindowImplBase::DisableOwner() {
  // One hold per window, and only while it is created.
  if (owner_ == nullptr || holdsOwner_ || !IsCreated()) return;
  holdsOwner_ = true;
  owner_->disablers_.insert(this);
}

void WindowImplBase::EnableOwner() {
  if (owner_ == nullptr || !holdsOwner_) return;
  holdsOwner_ = false;
  owner_->disablers_.erase(this);
  // The owner comes to the front when the last holder lets go.
  if (owner_->disablers_.empty()) owner_->SetForeground();
}

void WindowImplBase::SetTimer(uint32_t id, int intervalMs) {
  if (!IsCreated()) return;
  // A new serial for this id; setting the same id again leaves the older chain's serial stale, so
  // that chain stops at its next tick.
  const int serial = ++timerSerial_;
  timers_[id] = serial;
  auto tick = std::make_shared<std::function<void()>>();
  // Intervals below 1 ms become 1 ms.
  const auto delay = std::chrono::milliseconds(std::max(1, intervalMs));
  *tick = ToWeakCallback([this, id, serial, delay, weakTick = std::weak_ptr<std::function<void()>>(tick)] {
    auto it = timers_.find(id);
    // A killed or replaced timer, or a window no longer created, ends the chain without reposting.
    if (it == timers_.end() || it->second != serial || !IsCreated()) return;
    // Rearm before the message, so the handler may kill or reset the timer.
    if (auto next = weakTick.lock()) nbase::ThreadManager::PostDelayedTask(kUiThread, [next] { (*next)(); }, delay);
    SendMessage(handle_, WM_TIMER, id, 0);
  });
  // The posted closures keep the function alive; the function holds itself only weakly.
  nbase::ThreadManager::PostDelayedTask(kUiThread, [tick] { (*tick)(); }, delay);
}

// Erasing the id stops the chain at its next tick; a pending task still runs once, then returns.
void WindowImplBase::KillTimer(uint32_t id) { timers_.erase(id); }

void WindowImplBase::Invalidate() {
  if (native_) native_->Invalidate();
}

}  // namespace ui
