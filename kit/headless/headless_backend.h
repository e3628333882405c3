// The headless window backend: native windows that only keep their state
// (bounds, shown, minimised, active), a tray that tests can switch on and
// off and press, popup menus that tests choose from, and no native folder
// picker (the kit draws its own). Animations run on the UI thread's timer
// (a launcher without a display still fades and closes its windows).
// Input reaches the windows through HeadlessDriver. It is the backend
// until another is installed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/controls/clipboard.h"
#include "kit/windows/native_window.h"

namespace ui {

class HeadlessBackend;

class HeadlessNativeWindow : public NativeWindow {
 public:
  struct Shared;
  HeadlessNativeWindow(std::shared_ptr<Shared> shared, WindowImplBase* window);
  ~HeadlessNativeWindow() override;

  void SetTitle(const std::string& title) override { title_ = title; }
  void SetIcon(const std::string& pngBytes) override { icon_ = pngBytes; }
  void SetBounds(const UiRect& frame) override { bounds_ = frame; }
  UiRect GetBounds() const override { return bounds_; }
  void Show(bool takeFocus) override;
  void Hide() override;
  void Minimize() override { minimized_ = true; }
  void Maximize() override { maximized_ = true; }
  void Restore() override;
  bool IsVisible() const override { return visible_; }
  bool IsMinimized() const override { return minimized_; }
  void Activate() override;
  // Runs the window's animations on the UI thread's clock while it has any
  // (unless the backend's pump is off), so fades end without a display.
  void Invalidate() override;
  void SetCursor(CursorType cursor) override { cursor_ = cursor; }
  void BeginMove(UiPoint) override { ++moves_; }
  void ShowToolTip(const std::string& text, const UiRect& screenRect) override {
    toolTip_ = text;
    toolTipRect_ = screenRect;
  }
  void HideToolTip() override { toolTip_.reset(); }

  const std::string& GetTitle() const { return title_; }
  const std::string& GetIcon() const { return icon_; }
  bool IsMaximized() const { return maximized_; }
  bool IsActive() const;
  // How many presses started moving the window (caption drags).
  int GetMoveCount() const { return moves_; }
  // The tooltip shown now, and its box (screen coordinates).
  const std::optional<std::string>& GetToolTip() const { return toolTip_; }
  const UiRect& GetToolTipRect() const { return toolTipRect_; }

 private:
  std::shared_ptr<Shared> shared_;
  WindowImplBase* window_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool pumpPending_ = false;
  std::string title_;
  std::string icon_;
  UiRect bounds_;
  bool visible_ = false;
  bool minimized_ = false;
  bool maximized_ = false;
  CursorType cursor_ = CursorType::kArrow;
  int moves_ = 0;
  std::optional<std::string> toolTip_;
  UiRect toolTipRect_;
};

class HeadlessBackend : public WindowBackend {
 public:
  struct Menu {
    UiPoint point;
    bool bottomAlign = false;
    std::vector<MenuItem> items;
    std::function<void(uint32_t)> chosen;
  };

  HeadlessBackend();
  ~HeadlessBackend() override;
  std::unique_ptr<NativeWindow> CreateNativeWindow(WindowImplBase* window, NativeWindow* owner) override;
  UiRect GetWorkArea() const override { return {0, 0, 1920, 1040}; }
  UiPoint GetCursorPos() const override { return cursor_; }
  bool HasTray() const override { return trayAvailable_; }
  std::unique_ptr<NativeTrayIcon> CreateTrayIcon(const std::string& pngBytes, TrayMouseFunction onMouse) override;
  void ShowPopupMenu(NativeWindow* owner, UiPoint screenPoint, bool bottomAlign, const std::vector<MenuItem>& items,
                     std::function<void(uint32_t id)> chosen) override;

  // --- For tests ---
  void SetTrayAvailable(bool available) { trayAvailable_ = available; }
  // Off: animations advance only when a test runs them (manual clock).
  void SetAnimationPump(bool on);
  void SetCursorPos(UiPoint point) { cursor_ = point; }
  // Presses every shown tray icon with a mouse message.
  void PressTray(uint32_t mouseMessage);
  int GetTrayIconCount() const;
  // The menu shown last and not yet chosen from or dismissed.
  const std::optional<Menu>& GetOpenMenu() const { return menu_; }
  // Chooses an item of the open menu (closing it); false without one.
  bool ChooseMenuItem(uint32_t id);
  void DismissMenu() { menu_.reset(); }
  NativeWindow* GetActiveWindow() const;
  // The test clipboard, installed while this backend is: it answers
  // requests at once.
  MemoryClipboard& GetClipboard() { return clipboard_; }

 private:
  MemoryClipboard clipboard_;
  std::shared_ptr<HeadlessNativeWindow::Shared> shared_;
  bool trayAvailable_ = true;
  UiPoint cursor_{100, 100};
  std::optional<Menu> menu_;
};

// Installs a fresh headless backend and returns it (owned by the kit).
HeadlessBackend* InstallHeadlessBackend();

}  // namespace ui
