// The notification-area icon and popup menus of the window layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/draw/geometry.h"
#include "kit/windows/native_window.h"
#include "kit/controls/window_handle.h"

namespace ui {

// An icon in the desktop's notification area. Presses on it are sent to
// the receiver window as callbackMessage with wParam the icon id and
// lParam the mouse message (WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN).
// Where the desktop shows no such icons the object still exists, and a
// receiver hidden "to the tray" is minimised instead.
class TrayIcon {
 public:
  TrayIcon() = default;
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // pngBytes may be empty (the backend's default icon). Adding again
  // replaces the icon.
  void Add(WindowHandle receiver, uint32_t callbackMessage, uint32_t id, const std::string& toolTip,
           const std::string& pngBytes = {});
  void Remove();
  bool IsAdded() const { return receiver_ != kNoWindow; }
  // Whether the desktop shows the icon.
  bool IsShown() const { return native_ != nullptr; }
  // Whether a tray icon reports to this window.
  static bool WindowHasIcon(WindowHandle window);

 private:
  void OnMouse(uint32_t mouseMessage) const;

  WindowHandle receiver_ = kNoWindow;
  uint32_t callbackMessage_ = 0;
  uint32_t id_ = 0;
  std::unique_ptr<NativeTrayIcon> native_;
};

// A popup menu of text items with ids.
class PopupMenu {
 public:
  // False when the id is 0 or already present.
  bool AppendItem(uint32_t id, const std::string& text);
  void Clear() { items_.clear(); }
  const std::vector<MenuItem>& GetItems() const { return items_; }
  // Shows the menu at a screen point, its bottom edge there when
  // bottomAlign; a chosen item is sent to owner as WM_COMMAND with the id.
  // Does nothing without items or when owner is not a kit window.
  void Track(WindowHandle owner, UiPoint screenPoint, bool bottomAlign) const;

 private:
  std::vector<MenuItem> items_;
};

// The pointer's position on the screen.
UiPoint GetCursorPos();

}  // namespace ui
