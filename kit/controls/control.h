// The base of every control: name, data id, visibility with fades, enabled
// and mouse flags, states with their images and colours, tooltips, the size
// attributes that layout reads, painting and event dispatch.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/controls/events.h"
#include "kit/draw/geometry.h"
#include "kit/skin/global_manager.h"
#include "kit/draw/image_attribute.h"

namespace ui {

class Box;
class RenderContext;
class Window;

// Width and height besides a fixed number of pixels.
inline constexpr int kLengthStretch = -1;  // take the space left in the parent
inline constexpr int kLengthAuto = -2;     // fit the content

enum class ControlState { kNormal, kHot, kPushed, kDisabled };
enum class HorAlign { kLeft, kCenter, kRight };
enum class VerAlign { kTop, kCenter, kBottom };
enum class CursorType { kArrow, kHand, kIBeam };

class Control : public nbase::SupportWeakCallback {
 public:
  Control();
  ~Control() override;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // The element name of the class ("Control", "Label", ...).
  virtual std::string GetType() const { return "Control"; }

  // --- Attributes (skin values; sizes in pixels at 96 DPI, scaled here) ---
  virtual void SetAttribute(const std::string& name, const std::string& value);
  void ApplyAttributeList(const AttributeList& attributes);
  // Applies a "global.xml" class where it stands.
  void SetClass(const std::string& classNames);

  const std::string& GetName() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  const std::string& GetDataID() const { return dataId_; }
  void SetDataID(const std::string& id) { dataId_ = id; }

  // --- Tree ---
  Window* GetWindow() const { return window_; }
  Box* GetParent() const { return parent_; }
  virtual void SetWindow(Window* window, Box* parent);
  // The named control in this subtree (this one included), or null.
  virtual Control* FindSubControl(const std::string& name);
  // The control under point that takes the mouse (this one, a child, or null).
  virtual Control* FindControlAt(UiPoint point);

  // --- Visibility, enabled, states ---
  bool IsVisible() const { return visible_; }
  // Visible here and in every ancestor.
  bool IsReallyVisible() const;
  virtual void SetVisible(bool visible);
  // Shows or hides with a fade of the control's opacity on the window clock.
  void SetFadeVisible(bool visible);
  int GetAlpha() const { return alpha_; }
  bool IsEnabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);
  bool IsMouseEnabled() const { return mouseEnabled_; }
  void SetMouseEnabled(bool enabled) { mouseEnabled_ = enabled; }
  bool IsKeyboardEnabled() const { return keyboardEnabled_; }
  void SetKeyboardEnabled(bool enabled) { keyboardEnabled_ = enabled; }
  bool IsFocused() const;
  void SetFocus();
  ControlState GetState() const { return state_; }
  // Sets the state at once; a hot state shows its look fully (hot fade 255).
  void SetState(ControlState state);
  int GetHotAlpha() const { return hotAlpha_; }
  CursorType GetCursorType() const { return cursor_; }

  // --- Look ---
  void SetBkColor(const std::string& colorName);
  const std::string& GetBkColor() const { return bkColor_; }
  void SetBkImage(const std::string& imageText);
  void SetUTF8BkImage(const std::string& imageText) { SetBkImage(imageText); }
  const std::string& GetBkImage() const { return bkImage_; }
  // The image text for a state ("normalimage", "hotimage", ...).
  void SetStateImage(ControlState state, const std::string& imageText);
  std::string GetStateImage(ControlState state) const;
  void SetStateColor(ControlState state, const std::string& colorName);

  void SetToolTipText(const std::string& text);
  void SetToolTipTextId(const std::string& id);
  std::string GetToolTipText() const;

  // --- Layout ---
  int GetFixedWidth() const { return width_; }
  int GetFixedHeight() const { return height_; }
  // Values in device pixels (already scaled), or kLengthStretch / kLengthAuto.
  void SetFixedWidth(int width);
  void SetFixedHeight(int height);
  int GetMaxWidth() const { return maxWidth_; }
  void SetMaxWidth(int width);
  const UiRect& GetMargin() const { return margin_; }
  void SetMargin(const UiRect& margin);  // device pixels
  HorAlign GetHorAlign() const { return halign_; }
  VerAlign GetVerAlign() const { return valign_; }
  // The size this control wants inside available (device pixels); a
  // stretching dimension is returned as kLengthStretch.
  virtual UiSize EstimateSize(UiSize available);
  // Whether the control may be laid out shorter than it asks to be, its
  // content cut at the bottom (wrapped text).
  virtual bool CanBeShortened() const { return false; }
  // Places the control (window coordinates) and arranges its content.
  virtual void SetPos(const UiRect& rect);
  const UiRect& GetPos() const { return rect_; }
  // Asks the window to arrange and repaint before the next drawing.
  void Arrange();
  void Invalidate();

  // --- Painting ---
  virtual void Paint(RenderContext& render, const UiRect& clip);

  // --- Events ---
  void AttachEvent(EventType type, EventCallback callback);
  // Handlers for events raised by this control's descendants (and itself).
  void AttachBubbledEvent(EventType type, EventCallback callback);
  void AttachClick(EventCallback callback) { AttachEvent(kEventClick, std::move(callback)); }
  void AttachSelect(EventCallback callback) { AttachEvent(kEventSelect, std::move(callback)); }
  void AttachUnSelect(EventCallback callback) { AttachEvent(kEventUnSelect, std::move(callback)); }
  void AttachButtonDown(EventCallback callback) { AttachEvent(kEventMouseButtonDown, std::move(callback)); }
  void AttachMouseEnter(EventCallback callback) { AttachEvent(kEventMouseEnter, std::move(callback)); }
  void AttachMouseLeave(EventCallback callback) { AttachEvent(kEventMouseLeave, std::move(callback)); }
  void DetachEvent(EventType type);
  // Raises an event from this control: its own handlers, then the bubbled
  // handlers of itself and its ancestors up to the window's root. False
  // when a handler ended the dispatch.
  bool SendEvent(EventType type, WPARAM wParam = 0, LPARAM lParam = 0);
  bool SendEvent(EventArgs args);

  // Input from the window (pointer in window coordinates). Overrides call
  // the base to keep the state handling.
  virtual void OnMouseEnter();
  virtual void OnMouseLeave();
  virtual void OnMouseDown(UiPoint point);
  virtual void OnMouseMove(UiPoint point);
  virtual void OnMouseUp(UiPoint point, bool inside);
  // Wheel steps (positive away from the user); false lets the parent take it.
  virtual bool OnMouseWheel(int steps);
  // key is a kKey* value, modifiers the kMod* flags held with it.
  virtual bool OnKeyDown(int key, unsigned modifiers = kModNone);
  virtual void OnChar(const std::string& text);
  virtual void OnSetFocus();
  virtual void OnKillFocus();
  // What a completed click does (Button: the click event).
  virtual void Activate();

 protected:
  // Resolves an image text against the window's skin folder and draws it.
  bool DrawImageText(RenderContext& render, const std::string& imageText, const UiRect& rect, int alpha = 255,
                     bool adaptLanguage = false);
  // The natural size of an image text (scaled), or nullopt when it is missing.
  std::optional<UiSize> ImageSize(const std::string& imageText, bool adaptLanguage = false) const;
  // A colour name looked up in "global.xml" now; an unknown name is none.
  static std::optional<uint32_t> LookupColor(const std::string& name);

  virtual void PaintBkColor(RenderContext& render);
  virtual void PaintBkImage(RenderContext& render);
  virtual void PaintStatusColor(RenderContext& render);
  virtual void PaintStatusImage(RenderContext& render);
  virtual void PaintText(RenderContext& render);
  virtual void PaintChildren(RenderContext& render, const UiRect& clip);
  // Starts the hot look's fade (or sets it at once when fades are off).
  void AnimateHot(bool toHot);

  UiRect rect_;
  std::string bkColor_;
  std::string bkImage_;
  bool bkImageAdaptLanguage_ = false;
  std::map<ControlState, std::string> stateImages_;
  std::map<ControlState, std::string> stateColors_;
  bool fadeHot_ = true;

 private:
  std::optional<std::string> ResolveImagePath(const std::string& file, bool adaptLanguage) const;

  Window* window_ = nullptr;
  Box* parent_ = nullptr;
  std::string name_;
  std::string dataId_;
  bool visible_ = true;
  bool enabled_ = true;
  bool mouseEnabled_ = true;
  bool keyboardEnabled_ = false;
  ControlState state_ = ControlState::kNormal;
  int hotAlpha_ = 0;
  int alpha_ = 255;
  int fadeSerial_ = 0;  // cancels a running visibility fade
  int hotSerial_ = 0;
  CursorType cursor_ = CursorType::kArrow;
  std::string toolTipText_;
  std::string toolTipTextId_;
  int width_ = kLengthStretch;
  int height_ = kLengthStretch;
  int maxWidth_ = -1;
  UiRect margin_;
  HorAlign halign_ = HorAlign::kLeft;
  VerAlign valign_ = VerAlign::kTop;
  std::map<EventType, std::vector<EventCallback>> handlers_;
  std::map<EventType, std::vector<EventCallback>> bubbledHandlers_;
};

// Parses a length value: an integer (scaled), "auto" or "stretch".
int ParseLengthText(const std::string& text);
// A rectangle of insets scaled by the DPI.
UiRect ScaleRect(const UiRect& rect);

}  // namespace ui
