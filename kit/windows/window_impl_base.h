// The window layer: a kit window with a native window, a handle in the
// window registry and the hooks the launcher's windows override (skin,
// set-up, messages, close, system commands, keys). It also keeps owners and
// their owned windows together: owned windows go with their owner, dialogs
// disable their owner until the last of them closes, a dialog with
// "expand" covers its owner.
//
// Everything here runs on the UI thread (thread 0).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kit/windows/native_window.h"
#include "kit/controls/window.h"
#include "kit/controls/window_handle.h"
#include "kit/windows/window_messages.h"

namespace ui {

// How long Close fades the window out before it is destroyed.
inline constexpr int kCloseFadeMs = 300;

class WindowImplBase : public Window {
 public:
  WindowImplBase();
  ~WindowImplBase() override;

  // --- Hooks ---
  // The skin folder under the theme ("main") and the file in it.
  virtual std::string GetSkinFolder() = 0;
  virtual std::string GetSkinFile() { return "skin.xml"; }
  // The class name under which the window is registered (and found).
  virtual std::string GetWindowClassName() const = 0;
  // Makes the controls of elements the kit does not know.
  virtual std::unique_ptr<Control> CreateControl(const std::string& /*element*/) { return nullptr; }
  // Runs after the skin was built and laid out, with the handle in place.
  virtual void InitWindow() {}
  // Every message of the window. Overrides pass what they do not handle on
  // to this one, which gives WM_CLOSE to OnClose (and destroys the window
  // unless OnClose handled it), WM_SYSCOMMAND to OnSysCommand and
  // WM_KEYDOWN to OnKeyDown (and then to the focused control).
  virtual LRESULT HandleMessage(uint32_t message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnClose(uint32_t message, WPARAM wParam, LPARAM lParam, bool& handled);
  // The base handles SC_CLOSE (Close with code 0), SC_MINIMIZE,
  // SC_MAXIMIZE and SC_RESTORE.
  virtual LRESULT OnSysCommand(uint32_t message, WPARAM wParam, LPARAM lParam, bool& handled);
  // wParam is the key (kKey*), lParam the modifiers held with it (kMod*).
  // Not handled: the focused control gets it.
  virtual LRESULT OnKeyDown(uint32_t message, WPARAM wParam, LPARAM lParam, bool& handled);

  // Reads and builds the skin, sizes the client area from it, then runs
  // InitWindow. A skin that cannot be read or parsed is reported ("Failed
  // to load xml file <path>") and leaves the window without controls;
  // false then (InitWindow still runs, as its controls are absent).
  bool OnCreate();

  // --- Creation and lifetime ---
  // Registers the window, makes its native window, builds the skin and
  // runs InitWindow, then sizes it: with an owner and "expand" to cover the
  // owner's client area (less the expand values; the "edging" insets lie
  // around it), else to the skin's size. The window stays hidden. Returns
  // the handle, or kNoWindow when the owner is not a kit window or no
  // native window could be made (the object then stays the caller's).
  // From a successful Create on, the kit owns the object and deletes it
  // after the window was destroyed.
  WindowHandle Create(WindowHandle owner, const std::string& windowText, uint32_t style = kDefaultWindowStyle,
                      uint32_t exStyle = 0, bool layered = true, const UiRect& rect = {});
  WindowHandle GetHWND() const { return handle_; }
  bool IsCreated() const { return handle_ != kNoWindow && !destroyed_; }
  WindowImplBase* GetOwner() const { return owner_; }
  const std::vector<WindowImplBase*>& GetOwnedWindows() const { return owned_; }
  // The live kit window with this handle, or null.
  static WindowImplBase* FromHandle(WindowHandle window);
  // Fades the root out for kCloseFadeMs, then posts WM_CLOSE. A window
  // that is closing ignores further closes, input, keys and system
  // commands, so each close gesture is answered once.
  void Close(int code = 0) override;
  // Destroys the owned windows, then the window; the object is deleted on
  // a later turn of the UI thread.
  void DestroyWindow();

  // --- Placement and showing ---
  // Centres on the owner (where it shows again when hidden), or on the
  // work area without one.
  void CenterWindow();
  // Showing a window whose owner is hidden or minimised shows the owner
  // first. Hiding a window that has a tray icon while the desktop shows
  // none minimises it instead, so it can always be found again.
  void ShowWindow(bool show = true, bool takeFocus = true);
  void Minimize() override { SendSysCommand(SC_MINIMIZE); }
  void Maximize() override { SendSysCommand(SC_MAXIMIZE); }
  void Restore() override { SendSysCommand(SC_RESTORE); }
  bool IsWindowVisible() const;
  bool IsMinimized() const;
  // Raises the window and gives it the keyboard focus.
  void SetForeground();
  // The icon of the task bar and the window switcher (PNG bytes).
  void SetIcon(const std::string& pngBytes);
  UiRect GetWindowRect() const;
  void SetWindowPos(const UiRect& frame);

  // --- Owner and dialogs ---
  // A dialog's creator calls DisableOwner once the dialog exists; the
  // dialog's close calls EnableOwner. The owner takes no input while any
  // dialog holds it disabled, and is enabled and focused again only when
  // the last one lets go (also when a dialog is destroyed without closing).
  void DisableOwner();
  void EnableOwner();
  bool IsWindowEnabled() const { return disablers_.empty(); }
  bool AcceptsInput() const override;

  // --- Timers: WM_TIMER with the id, every interval, until killed ---
  void SetTimer(uint32_t id, int intervalMs);
  void KillTimer(uint32_t id);

  void Invalidate() override;
  NativeWindow* GetNativeWindow() const { return native_.get(); }

 protected:
  bool RouteKey(int key, unsigned modifiers) override;
  bool BeginCaptionDrag(UiPoint point) override;
  UiRect GetToolTipArea(UiPoint clientPointer) const override;
  void ShowToolTip(const std::string& text, const UiRect& clientRect) override;
  void HideToolTip() override;
  // The skin's bytes and the path they are reported under; the default
  // reads the skin file from the resources.
  virtual bool ReadSkin(std::string* bytes, std::string* path);

 private:
  LRESULT Dispatch(uint32_t message, WPARAM wParam, LPARAM lParam);
  void SendSysCommand(uint32_t command);
  void SizeToOwner();
  // The client area's top-left corner on the screen.
  UiPoint ClientOrigin() const;
  // Everything of DestroyWindow but the deletion.
  void Teardown();

  WindowHandle handle_ = kNoWindow;
  bool destroyed_ = false;
  std::unique_ptr<NativeWindow> native_;
  WindowImplBase* owner_ = nullptr;
  std::vector<WindowImplBase*> owned_;
  std::set<WindowImplBase*> disablers_;  // dialogs holding this window disabled
  bool holdsOwner_ = false;
  bool keyHandled_ = false;
  std::map<uint32_t, int> timers_;  // id -> serial of the running timer
  int timerSerial_ = 0;
};

}  // namespace ui
