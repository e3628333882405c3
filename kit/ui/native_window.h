// The window backends: what the window layer asks of a desktop (or of the
// headless stand-in used by tests) to show its windows, tray icons, popup
// menus and folder pickers. One backend is installed per process; the
// headless one until another is.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/control.h"
#include "kit/ui/geometry.h"
#include "kit/ui/window_handle.h"

namespace ui {

class WindowImplBase;

// One native window of a top-level kit window. Rectangles are frame
// rectangles in screen coordinates: the drawing's size, shadow included.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  virtual void SetTitle(const std::string& title) = 0;
  // The window's icon for the task bar and the switcher (PNG bytes).
  virtual void SetIcon(const std::string& pngBytes) = 0;
  virtual void SetBounds(const UiRect& frame) = 0;
  virtual UiRect GetBounds() const = 0;
  virtual void Show(bool takeFocus) = 0;
  virtual void Hide() = 0;
  virtual void Minimize() = 0;
  virtual void Maximize() = 0;
  // Out of minimised or maximised, shown.
  virtual void Restore() = 0;
  // Shown, minimised or not.
  virtual bool IsVisible() const = 0;
  virtual bool IsMinimized() const = 0;
  // Raises the window and gives it the keyboard focus.
  virtual void Activate() = 0;
  virtual void Invalidate() = 0;
  virtual void SetCursor(CursorType cursor) = 0;
  // Lets the pointer move the window, from a press at this client point.
  virtual void BeginMove(UiPoint clientPoint) = 0;
  // A tooltip with text near a screen point (the pointer's), replacing any
  // shown; HideToolTip takes it away.
  virtual void ShowToolTip(const std::string& /*text*/, UiPoint /*screenPoint*/) {}
  virtual void HideToolTip() {}
};

// The desktop clipboard's text.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void SetText(const std::string& text) = 0;
  // done runs on the UI thread, at once or later, with the text, or with
  // nullopt when the clipboard holds no text.
  virtual void RequestText(std::function<void(std::optional<std::string>)> done) = 0;
};

// A clipboard inside the process: the headless one, and a stand-in for
// backends without a desktop clipboard.
class MemoryClipboard : public Clipboard {
 public:
  void SetText(const std::string& text) override { text_ = text; }
  void RequestText(std::function<void(std::optional<std::string>)> done) override {
    if (done) done(text_);
  }
  const std::optional<std::string>& GetText() const { return text_; }
  void Clear() { text_.reset(); }

 private:
  std::optional<std::string> text_;
};

struct MenuItem {
  uint32_t id = 0;
  std::string text;
};

// A notification-area icon as the desktop shows it. The backend reports
// presses to the kit's TrayIcon through the function it was given.
class NativeTrayIcon {
 public:
  virtual ~NativeTrayIcon() = default;
  virtual void SetToolTip(const std::string& text) = 0;
};

// A mouse message of a tray icon (WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN).
using TrayMouseFunction = std::function<void(uint32_t mouseMessage)>;

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  // Null when no native window can be made.
  virtual std::unique_ptr<NativeWindow> CreateNativeWindow(WindowImplBase* window, NativeWindow* owner) = 0;
  // The usable screen area, in screen coordinates.
  virtual UiRect GetWorkArea() const = 0;
  virtual UiPoint GetCursorPos() const = 0;

  // Whether the desktop shows notification-area icons now.
  virtual bool HasTray() const = 0;
  // pngBytes may be empty (the backend's default icon). Null without a tray.
  virtual std::unique_ptr<NativeTrayIcon> CreateTrayIcon(const std::string& pngBytes, TrayMouseFunction onMouse) = 0;

  // Shows a popup menu at a screen point (its bottom edge there when
  // bottomAlign). chosen runs on the UI thread with the item's id, or not
  // at all when the menu is dismissed.
  virtual void ShowPopupMenu(NativeWindow* owner, UiPoint screenPoint, bool bottomAlign,
                             const std::vector<MenuItem>& items, std::function<void(uint32_t id)> chosen) = 0;

  // The clipboard of the desktop (a process-local one unless the backend
  // has a desktop clipboard).
  virtual Clipboard& GetClipboard() { return fallbackClipboard_; }

  // The desktop's own folder picker: false when there is none (the kit
  // draws one then). done runs once on the UI thread with the folder, or
  // with nullopt when the picker was cancelled.
  virtual bool ShowNativeFolderPicker(NativeWindow* /*owner*/, const std::string& /*title*/,
                                      const std::string& /*initialFolder*/,
                                      std::function<void(std::optional<std::string>)> /*done*/) {
    return false;
  }

 private:
  MemoryClipboard fallbackClipboard_;
};

// The installed backend (the headless one until another is installed).
WindowBackend& GetWindowBackend();
// Installs a backend for the rest of the process; windows created before
// keep theirs. Null reinstalls the headless backend.
void SetWindowBackend(std::unique_ptr<WindowBackend> backend);

}  // namespace ui
