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

#include "kit/controls/control.h"
#include "kit/draw/geometry.h"
#include "kit/controls/window_handle.h"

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
  // A tooltip with text in its box (screen coordinates, placed by the
  // kit), replacing any shown; HideToolTip takes it away.
  virtual void ShowToolTip(const std::string& /*text*/, const UiRect& /*screenRect*/) {}
  virtual void HideToolTip() {}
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

// A web page of the backend's browser runtime, laid over a native window.
// Until it is given a page (or a view to inspect) it holds no web view.
class NativeBrowserView {
 public:
  virtual ~NativeBrowserView() = default;
  virtual void LoadURL(const std::string& url) = 0;
  // Where it lies in its native window's drawing (shadow frame included).
  virtual void SetBounds(const UiRect& frameRect) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetOpacity(double opacity) = 0;  // 0..1
  // Shows the runtime's inspector of this page in place of target's page.
  virtual void ShowDevToolsIn(NativeBrowserView* target) = 0;
};

// What a page reports, on the UI thread.
struct BrowserViewEvents {
  // A load finished (the HTTP status, 0 when there was none).
  std::function<void(int status)> loadEnd;
  // The page asked for a new window with this address; none is opened.
  std::function<void(const std::string& url)> newWindow;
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
  // The usable area of the screen that holds point.
  virtual UiRect GetWorkAreaAt(UiPoint /*screenPoint*/) const { return GetWorkArea(); }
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

  // The desktop's own folder picker: false when there is none (the kit
  // draws one then). done runs once on the UI thread with the folder, or
  // with nullopt when the picker was cancelled.
  virtual bool ShowNativeFolderPicker(NativeWindow* /*owner*/, const std::string& /*title*/,
                                      const std::string& /*initialFolder*/,
                                      std::function<void(std::optional<std::string>)> /*done*/) {
    return false;
  }

  // The embedded browser runtime, where the backend has one: started once
  // with its folder for website data and cache, shut down after the UI loop.
  virtual bool StartBrowserRuntime(const std::string& /*dataFolder*/) { return false; }
  virtual void ShutdownBrowserRuntime() {}
  // Null without a started runtime.
  virtual std::unique_ptr<NativeBrowserView> CreateBrowserView(NativeWindow* /*host*/, BrowserViewEvents /*events*/) {
    return nullptr;
  }
};

// The installed backend (the headless one until another is installed).
WindowBackend& GetWindowBackend();
// Installs a backend for the rest of the process; windows created before
// keep theirs. Null reinstalls the headless backend.
void SetWindowBackend(std::unique_ptr<WindowBackend> backend);

}  // namespace ui
