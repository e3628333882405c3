// A window's content: the control tree, its layout in the client area,
// painting into a Cairo context (with the shadow frame), pointer and key
// input with hot, pushed and focused controls, option groups and the
// animations that run on the window clock. Backends (the headless one for
// tests, native windows for people) feed input in and present the drawing.
#pragma once

#include <cairo.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/callback.h"
#include "kit/controls/control.h"
#include "kit/draw/geometry.h"

namespace ui {

class Option;

struct WindowAttributes {
  UiSize size;             // initial client size, scaled
  UiRect caption;          // drag area insets, scaled
  bool shadowAttached = true;
  UiRect edging;           // insets of the root inside the client area, scaled
  std::optional<UiSize> expand;
};

class Window : public nbase::SupportWeakCallback {
 public:
  Window();
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // --- Content ---
  void AttachRoot(std::unique_ptr<Control> root);
  Control* GetRoot() const { return root_.get(); }
  Control* FindControl(const std::string& name) const;
  template <typename T>
  T* FindControlAs(const std::string& name) const {
    return dynamic_cast<T*>(FindControl(name));
  }
  // The resource folder that image names of this window's skins hang off
  // ("resources/themes/default/main/").
  void SetSkinFolderPath(const std::string& folder) { skinFolderPath_ = folder; }
  const std::string& GetSkinFolderPath() const { return skinFolderPath_; }

  // --- Window attributes of the skin's root element ---
  void SetWindowAttribute(const std::string& name, const std::string& value);
  const WindowAttributes& GetAttributes() const { return attributes_; }

  // --- Size, layout, painting ---
  void Resize(UiSize clientSize);
  UiSize GetClientSize() const { return clientSize_; }
  // The shadow frame around the client area (zero without a shadow).
  UiRect GetShadowInsets() const;
  // The client size plus the shadow frame: the size of the drawing.
  UiSize GetFrameSize() const;
  void NeedLayout();
  void EnsureLayout();
  // Draws the shadow frame and the content; the client area starts at the
  // shadow insets.
  void Paint(cairo_t* cr);
  // Asks the backend for a repaint (nothing to do headless).
  virtual void Invalidate() {}
  // Native content laid over the drawing (a web view) follows its control:
  // follow runs after every paint. An empty follow removes the control's.
  void SetPaintFollower(const Control* control, std::function<void()> follow);

  // --- Input, in client coordinates ---
  void MouseMove(UiPoint point);
  void MouseDown(UiPoint point);
  void MouseUp(UiPoint point);
  void MouseWheel(UiPoint point, int steps);
  void MouseLeave();
  // A key press with the modifiers held (kMod*): the window's key handling
  // first, then the focused control. True when handled. A window that
  // takes no input ignores it.
  bool KeyDown(int key, unsigned modifiers = kModNone);
  void Char(const std::string& text);
  // Whether a press at point drags the window (caption, not over a button
  // or an edit field).
  bool IsCaptionAt(UiPoint point) const;
  Control* GetHotControl() const { return hot_; }

  // --- Tooltips: the hot control's tooltip shows after kToolTipDelayMs on
  // the window clock and hides when the pointer leaves it or presses ---
  static constexpr int kToolTipDelayMs = 500;
  // The tooltip text shown now, empty when none.
  const std::string& GetShownToolTip() const { return toolTipShown_; }
  // Its box (client coordinates), placed from the pointer when it showed.
  const UiRect& GetShownToolTipRect() const { return toolTipRect_; }

  // --- Focus ---
  Control* GetFocus() const { return focus_; }
  void SetFocusControl(Control* control);
  void KillFocus() { SetFocusControl(nullptr); }

  // --- Option groups: one selected option per group ---
  void AddOptionToGroup(const std::string& group, Option* option);
  void RemoveOptionFromGroup(const std::string& group, Option* option);
  const std::vector<Option*>* GetOptionGroup(const std::string& group) const;

  // --- Animations on the window clock ---
  // step gets the progress 0..1; done runs once after the last step.
  // CancelAnimation drops an animation without running done.
  int StartAnimation(int durationMs, std::function<void(double)> step, std::function<void()> done = {});
  void CancelAnimation(int id);
  // Advances every animation to the clock's present.
  void RunAnimations();
  bool HasAnimations() const { return !animations_.empty(); }

  // --- Actions of the reserved buttons and of the window layer ---
  virtual void Close(int code = 0);
  virtual void Minimize() {}
  virtual void Maximize() {}
  virtual void Restore() {}
  bool IsClosing() const { return closing_; }
  int GetCloseCode() const { return closeCode_; }
  // Whether pointer and key input reach the controls (a disabled or
  // closing window takes none).
  virtual bool AcceptsInput() const { return true; }
  // Whole-window opacity 0..255 (the close fade).
  void SetOpacity(int alpha);
  int GetOpacity() const { return opacity_; }

  // A control leaving the window: no pointer to it stays.
  void OnControlRemoved(Control* control);

 private:
  struct Animation {
    int id;
    int64_t start;
    int duration;
    std::function<void(double)> step;
    std::function<void()> done;
  };
  Control* ControlAt(UiPoint point);
  // The pointer came onto target (or off every control, null): its
  // tooltip is due after the delay.
  void ArmToolTip(Control* target);

 protected:
  // How a key travels; the base gives it to the focused control.
  virtual bool RouteKey(int key, unsigned modifiers) { return KeyToFocus(key, modifiers); }
  bool KeyToFocus(int key, unsigned modifiers);
  // A press in the caption area: true when the window started moving
  // (the press then goes to no control).
  virtual bool BeginCaptionDrag(UiPoint /*point*/) { return false; }
  // The area a tooltip for the pointer there is kept inside (client
  // coordinates): the window's own client area unless a backend knows the
  // screen's.
  virtual UiRect GetToolTipArea(UiPoint /*clientPointer*/) const { return {0, 0, clientSize_.cx, clientSize_.cy}; }
  // Where the backend shows and hides the tooltip (its box in client
  // coordinates).
  virtual void ShowToolTip(const std::string& /*text*/, const UiRect& /*clientRect*/) {}
  virtual void HideToolTip() {}
  // Hides the tooltip and stops a pending one. The hot control shows its
  // tooltip again only after the pointer left it and came back.
  void DropToolTip();

 private:

  std::unique_ptr<Control> root_;
  std::string skinFolderPath_;
  WindowAttributes attributes_;
  UiSize clientSize_;
  bool layoutNeeded_ = true;
  Control* hot_ = nullptr;
  Control* pushed_ = nullptr;
  Control* focus_ = nullptr;
  std::map<std::string, std::vector<Option*>> optionGroups_;
  std::vector<Animation> animations_;
  int nextAnimationId_ = 1;
  bool closing_ = false;
  int closeCode_ = 0;
  int opacity_ = 255;
  UiPoint pointer_;
  Control* toolTipControl_ = nullptr;
  int toolTipTimer_ = 0;  // the animation that waits out the delay
  std::string toolTipShown_;
  UiRect toolTipRect_;
  std::map<const Control*, std::function<void()>> paintFollowers_;
};

}  // namespace ui
