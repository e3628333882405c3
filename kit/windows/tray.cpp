/*
 * Each TrayIcon adds one to a process-wide count for its receiver window, so a window can ask
 * whether any icon reports to it, and forwards the presses reported by the backend's native icon
 * to that window as a sent message. PopupMenu keeps items with nonzero, distinct ids and shows
 * them through the backend, sending the chosen id to the owner as WM_COMMAND.
 */
#include "kit/windows/tray.h"

#include <algorithm>
#include <map>

#include "kit/windows/window_impl_base.h"
#include "kit/windows/window_messages.h"
#include "kit/windows/window_registry.h"

namespace ui {

namespace {
// Receiver window -> how many tray icons report to it.
std::map<WindowHandle, int>& IconsByWindow() {
  static std::map<WindowHandle, int> icons;
  return icons;
}
}  // namespace

TrayIcon::~TrayIcon() { Remove(); }

void TrayIcon::Add(WindowHandle receiver, uint32_t callbackMessage, uint32_t id, const std::string& toolTip,
                   const std::string& pngBytes) {
  // Removing first lets a second Add to another receiver lower the old receiver's count.
  Remove();
  receiver_ = receiver;
  callbackMessage_ = callbackMessage;
  id_ = id;
  // Counted even when the backend makes no icon, so ShowWindow on a desktop without a tray
  // minimises the receiver instead of hiding it.
  ++IconsByWindow()[receiver];
  // The callback captures this; Remove, which the destructor calls, resets native_ before the
  // object goes.
  native_ = GetWindowBackend().CreateTrayIcon(pngBytes, [this](uint32_t mouseMessage) { OnMouse(mouseMessage); });
  if (native_) native_->SetToolTip(toolTip);
}

void TrayIcon::Remove() {
  // Without an Add nothing is counted, so Remove after Remove or on a never-added icon does
  // nothing.
  if (receiver_ == kNoWindow) return;
  native_.reset();
  auto it = IconsByWindow().find(receiver_);
  // The entry is erased at 0, so WindowHasIcon's count() sees only windows with at least one icon.
  if (it != IconsByWindow().end() && --it->second <= 0) IconsByWindow().erase(it);
  receiver_ = kNoWindow;
}

bool TrayIcon::WindowHasIcon(WindowHandle window) { return IconsByWindow().count(window) != 0; }

void TrayIcon::OnMouse(uint32_t mouseMessage) const {
  SendMessage(receiver_, callbackMessage_, id_, static_cast<LPARAM>(mouseMessage));
}

bool PopupMenu::AppendItem(uint32_t id, const std::string& text) {
  // Id 0 and repeated ids are refused, so the id sent with WM_COMMAND names one item.
  if (id == 0) return false;
  if (std::any_of(items_.begin(), items_.end(), [id](const MenuItem& item) { return item.id == id; })) return false;
  items_.push_back({id, text});
  return true;
}

void PopupMenu::Track(WindowHandle owner, UiPoint screenPoint, bool bottomAlign) const {
  WindowImplBase* window = WindowImplBase::FromHandle(owner);
  if (window == nullptr || items_.empty()) return;
  // The callback holds only the owner's handle, not the menu.
  GetWindowBackend().ShowPopupMenu(window->GetNativeWindow(), screenPoint, bottomAlign, items_, [owner](uint32_t id) {
    SendMessage(owner, WM_COMMAND, id, 0);
  });
}

UiPoint GetCursorPos() { return GetWindowBackend().GetCursorPos(); }

}  // namespace ui
