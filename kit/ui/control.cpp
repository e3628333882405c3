/*
 * Implements what every Control shares: applying skin attributes (with class expansion),
 * visibility and enabled state, the hot and show/hide fades, painting of background and per-state
 * colors and images, image paths with language variants, and event dispatch that runs a control's
 * own handlers and then bubbles through its ancestors. Layout and repaint requests go to the
 * owning Window through Arrange and Invalidate, and do nothing while the control has no window.
 * Animation frames capture a weak flag and a serial number, so a deleted control or a newer
 * animation turns older frames into no-ops.
 */
#include "kit/ui/control.h"

#include <algorithm>
#include <cmath>

#include "kit/ui/box.h"
#include "kit/ui/render.h"
#include "kit/ui/window.h"

namespace ui {

namespace {
// Durations in milliseconds of the show/hide fade and of the hot fade.
constexpr int kFadeVisibleMs = 250;
constexpr int kFadeHotMs = 200;

// Returns nullopt for any other name, so SetAttribute falls through to the color check.
std::optional<ControlState> StateOfImageAttribute(const std::string& name) {
  if (name == "normalimage") return ControlState::kNormal;
  if (name == "hotimage") return ControlState::kHot;
  if (name == "pushedimage") return ControlState::kPushed;
  if (name == "disabledimage") return ControlState::kDisabled;
  return std::nullopt;
}

std::optional<ControlState> StateOfColorAttribute(const std::string& name) {
  if (name == "normalcolor") return ControlState::kNormal;
  if (name == "hotcolor") return ControlState::kHot;
  if (name == "pushedcolor") return ControlState::kPushed;
  if (name == "disabledcolor") return ControlState::kDisabled;
  return std::nullopt;
}
}  // namespace

// "stretch" and "auto" give the sentinels; otherwise the first number of the list is scaled and
// clamped at 0, so "-5" and "" both give 0.
int ParseLengthText(const std::string& text) {
  if (text == "stretch") return kLengthStretch;
  if (text == "auto") return kLengthAuto;
  const std::vector<int> v = ParseIntList(text);
  return v.empty() ? 0 : std::max(0, GlobalManager::Scale(v[0]));
}

// Each edge is scaled separately.
UiRect ScaleRect(const UiRect& r) {
  return {GlobalManager::Scale(r.left), GlobalManager::Scale(r.top), GlobalManager::Scale(r.right),
          GlobalManager::Scale(r.bottom)};
}

Control::Control() = default;

// Reports the removal while this pointer is still valid.
Control::~Control() {
  if (window_ != nullptr) window_->OnControlRemoved(this);
}

// Attributes take effect in the order given, so a later attribute overrides what an earlier
// "class" set.
void Control::SetAttribute(const std::string& name, const std::string& value) {
  if (name == "class") {
    SetClass(value);
  } else if (name == "name") {
    name_ = value;
  } else if (name == "dataid") {
    dataId_ = value;
  } else if (name == "width") {
    SetFixedWidth(ParseLengthText(value));
  } else if (name == "height") {
    SetFixedHeight(ParseLengthText(value));
  } else if (name == "maxwidth") {
    SetMaxWidth(ParseLengthText(value));
  } else if (name == "margin") {
    SetMargin(ScaleRect(ParseRectText(value)));
  } else if (name == "halign") {
    // Any value other than "center" or "right" means left.
    halign_ = value == "center" ? HorAlign::kCenter : value == "right" ? HorAlign::kRight : HorAlign::kLeft;
    Arrange();
  } else if (name == "valign") {
    valign_ = value == "center" ? VerAlign::kCenter : value == "bottom" ? VerAlign::kBottom : VerAlign::kTop;
    Arrange();
  } else if (name == "visible") {
    SetVisible(ParseBoolText(value));
  } else if (name == "enabled") {
    SetEnabled(ParseBoolText(value));
  } else if (name == "mouse") {
    // These flags change without relayout or repaint.
    mouseEnabled_ = ParseBoolText(value);
  } else if (name == "keyboard") {
    keyboardEnabled_ = ParseBoolText(value);
  } else if (name == "bkcolor") {
    SetBkColor(value);
  } else if (name == "bkimage") {
    SetBkImage(value);
  } else if (name == "bkimageadaptlanguage") {
    bkImageAdaptLanguage_ = ParseBoolText(value);
    Invalidate();
  } else if (name == "cursortype") {
    // Any value other than "hand" or "ibeam" gives the arrow.
    cursor_ = value == "hand" ? CursorType::kHand : value == "ibeam" ? CursorType::kIBeam : CursorType::kArrow;
  } else if (name == "fadehot") {
    fadeHot_ = ParseBoolText(value);
  } else if (name == "tooltiptext") {
    SetToolTipText(value);
  } else if (name == "tooltiptextid") {
    SetToolTipTextId(value);
  } else if (auto state = StateOfImageAttribute(name)) {
    SetStateImage(*state, value);
  } else if (auto colorState = StateOfColorAttribute(name)) {
    SetStateColor(*colorState, value);
  }
  // Unknown attributes are ignored, as a skin may carry more than we draw.
}

// The key "_value" is passed on as "value"; the base SetAttribute has no branch for either.
void Control::ApplyAttributeList(const AttributeList& attributes) {
  for (const auto& [name, value] : attributes) {
    SetAttribute(name == "_value" ? "value" : name, value);
  }
}

// Splits on single spaces, so "a  b" yields "a", "" and "b"; empty names and names with no class
// attributes are skipped.
void Control::SetClass(const std::string& classNames) {
  // Several classes may be named, separated by blanks; each is expanded here.
  size_t i = 0;
  while (i < classNames.size()) {
    size_t end = classNames.find(' ', i);
    if (end == std::string::npos) end = classNames.size();
    const std::string one = classNames.substr(i, end - i);
    if (const AttributeList* list = one.empty() ? nullptr : GlobalManager::GetClassAttributes(one)) {
      const AttributeList copy = *list;  // a class naming a class must not see the map change
      for (const auto& [name, value] : copy) {
        if (name == "class") continue;  // no recursion through classes
        SetAttribute(name == "_value" ? "value" : name, value);
      }
    }
    // Steps past the space; after the last name end is classNames.size(), so i passes the end and
    // the loop stops.
    i = end + 1;
  }
}

// The old window is told only when the control moves to a different window.
void Control::SetWindow(Window* window, Box* parent) {
  if (window_ != nullptr && window_ != window) window_->OnControlRemoved(this);
  window_ = window;
  parent_ = parent;
}

// A plain control has no children, so it matches only itself.
Control* Control::FindSubControl(const std::string& name) { return name_ == name ? this : nullptr; }

// Hidden or mouse-disabled controls are never hit; a control with enabled_ false can still be.
Control* Control::FindControlAt(UiPoint point) {
  if (!visible_ || !rect_.Contains(point)) return nullptr;
  return mouseEnabled_ ? this : nullptr;
}

// Any hidden ancestor makes the control not really visible.
bool Control::IsReallyVisible() const {
  for (const Control* c = this; c != nullptr; c = c->parent_) {
    if (!c->visible_) return false;
  }
  return true;
}

// The serial bump cancels a running fade and alpha returns to opaque even when visibility does not
// change.
void Control::SetVisible(bool visible) {
  ++fadeSerial_;
  alpha_ = 255;
  if (visible_ == visible) return;
  visible_ = visible;
  if (!visible && window_ != nullptr) {
    // A control being hidden gives up focus.
    if (IsFocused()) window_->KillFocus();
  }
  Arrange();
}

// Fades alpha_ over 250 ms: showing makes the control visible at once and fades in, while hiding
// keeps it visible until the finish callback calls SetVisible(false).
void Control::SetFadeVisible(bool visible) {
  if (window_ == nullptr) {
    SetVisible(visible);
    return;
  }
  // Skips only when already in the requested state and fadeSerial_ is 0, the value the finish
  // callback leaves.
  if (visible == visible_ && fadeSerial_ == 0) return;
  const int serial = ++fadeSerial_;
  // A fade reversed midway starts from the current alpha: a hide stopped at 100 and then shown
  // fades from 100 to 255.
  const int from = visible_ ? alpha_ : 0;
  const int to = visible ? 255 : 0;
  if (visible && !visible_) {
    visible_ = true;
    Arrange();
  }
  alpha_ = from;
  auto flag = GetWeakFlag();
  window_->StartAnimation(
      kFadeVisibleMs,
      [this, flag, serial, from, to](double p) {
        if (flag.expired() || serial != fadeSerial_) return;
        // E.g. from 0 to 255 at p = 0.5 gives lround(127.5) = 128.
        alpha_ = static_cast<int>(std::lround(from + (to - from) * p));
        Invalidate();
      },
      [this, flag, serial, visible] {
        if (flag.expired() || serial != fadeSerial_) return;
        fadeSerial_ = 0;
        alpha_ = 255;
        // SetVisible(false) also bumps the serial again and restores alpha 255 for the next show.
        if (!visible) SetVisible(false);
      });
}

// Enabling or disabling resets the state to normal or disabled and drops any hot highlight.
void Control::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  state_ = enabled ? ControlState::kNormal : ControlState::kDisabled;
  hotAlpha_ = 0;
  // IsFocused already confirmed window_ is non-null.
  if (!enabled && IsFocused()) window_->KillFocus();
  Invalidate();
}

bool Control::IsFocused() const { return window_ != nullptr && window_->GetFocus() == this; }

void Control::SetFocus() {
  if (window_ != nullptr) window_->SetFocusControl(this);
}

// Jumps to the state without animation; the serial bump stops a running hot fade from overwriting
// hotAlpha_.
void Control::SetState(ControlState state) {
  state_ = state;
  ++hotSerial_;
  hotAlpha_ = state == ControlState::kHot ? 255 : 0;
  Invalidate();
}

// Fades hotAlpha_ from its current value to 0 or 255 over 200 ms; with fadehot off or no window it
// jumps at once.
void Control::AnimateHot(bool toHot) {
  const int serial = ++hotSerial_;
  const int target = toHot ? 255 : 0;
  if (!fadeHot_ || window_ == nullptr) {
    hotAlpha_ = target;
    Invalidate();
    return;
  }
  const int from = hotAlpha_;
  auto flag = GetWeakFlag();
  window_->StartAnimation(kFadeHotMs, [this, flag, serial, from, target](double p) {
    if (flag.expired() || serial != hotSerial_) return;
    hotAlpha_ = static_cast<int>(std::lround(from + (target - from) * p));
    Invalidate();
  });
}

void Control::SetBkColor(const std::string& colorName) {
  bkColor_ = colorName;
  Invalidate();
}

void Control::SetBkImage(const std::string& imageText) {
  bkImage_ = imageText;
  // An auto-sized control takes its size from its images, so it needs a new layout.
  if (width_ == kLengthAuto || height_ == kLengthAuto) Arrange();
  Invalidate();
}

void Control::SetStateImage(ControlState state, const std::string& imageText) {
  stateImages_[state] = imageText;
  if (width_ == kLengthAuto || height_ == kLengthAuto) Arrange();
  Invalidate();
}

std::string Control::GetStateImage(ControlState state) const {
  auto it = stateImages_.find(state);
  return it == stateImages_.end() ? std::string() : it->second;
}

void Control::SetStateColor(ControlState state, const std::string& colorName) {
  stateColors_[state] = colorName;
  Invalidate();
}

void Control::SetToolTipText(const std::string& text) {
  toolTipText_ = text;
  toolTipTextId_.clear();
}

void Control::SetToolTipTextId(const std::string& id) {
  toolTipTextId_ = id;
  toolTipText_.clear();
}

// Each setter clears the other, so at most one is set; an id is looked up in the language strings
// at each call.
std::string Control::GetToolTipText() const {
  return toolTipTextId_.empty() ? toolTipText_ : MultiLanguage::GetStringViaID(toolTipTextId_);
}

void Control::SetFixedWidth(int width) {
  width_ = width;
  Arrange();
}

void Control::SetFixedHeight(int height) {
  height_ = height;
  Arrange();
}

void Control::SetMaxWidth(int width) {
  maxWidth_ = width;
  Arrange();
}

void Control::SetMargin(const UiRect& margin) {
  margin_ = margin;
  Arrange();
}

// An auto dimension takes the size of the background image, else of the normal image, else 0; e.g.
// width 300 with max width 200 gives 200. available is not consulted.
UiSize Control::EstimateSize(UiSize available) {
  UiSize size{width_, height_};
  if (width_ == kLengthAuto || height_ == kLengthAuto) {
    std::optional<UiSize> image = ImageSize(bkImage_, bkImageAdaptLanguage_);
    if (!image) image = ImageSize(GetStateImage(ControlState::kNormal));
    const UiSize content = image.value_or(UiSize{});
    if (width_ == kLengthAuto) size.cx = content.cx;
    if (height_ == kLengthAuto) size.cy = content.cy;
  }
  // A negative width or max width is left unclamped.
  if (maxWidth_ >= 0 && size.cx >= 0) size.cx = std::min(size.cx, maxWidth_);
  (void)available;
  return size;
}

void Control::SetPos(const UiRect& rect) { rect_ = rect; }

void Control::Arrange() {
  if (window_ != nullptr) window_->NeedLayout();
}

void Control::Invalidate() {
  if (window_ != nullptr) window_->Invalidate();
}

// Draws back to front: background color and image, state color and image, text, then children.
// While fading, everything is drawn into an alpha layer that PopAlpha blends at alpha_.
void Control::Paint(RenderContext& render, const UiRect& clip) {
  if (!visible_ || rect_.Intersect(clip).IsEmpty()) return;
  const bool faded = alpha_ < 255;
  if (faded) render.PushAlpha();
  PaintBkColor(render);
  PaintBkImage(render);
  PaintStatusColor(render);
  PaintStatusImage(render);
  PaintText(render);
  PaintChildren(render, clip);
  if (faded) render.PopAlpha(alpha_);
}

// An empty name means no color; any other name is looked up with GlobalManager::GetTextColor.
std::optional<uint32_t> Control::LookupColor(const std::string& name) {
  if (name.empty()) return std::nullopt;
  return GlobalManager::GetTextColor(name);
}

void Control::PaintBkColor(RenderContext& render) {
  if (auto color = LookupColor(bkColor_)) render.FillRect(rect_, *color);
}

void Control::PaintBkImage(RenderContext& render) {
  if (!bkImage_.empty()) DrawImageText(render, bkImage_, rect_, 255, bkImageAdaptLanguage_);
}

// A pushed control uses its pushed color when one is set (nothing else, even if lookup fails); a
// disabled one only its disabled color; otherwise the hot color is drawn with its alpha scaled by
// hotAlpha_.
void Control::PaintStatusColor(RenderContext& render) {
  if (state_ == ControlState::kPushed) {
    auto it = stateColors_.find(ControlState::kPushed);
    if (it != stateColors_.end()) {
      if (auto color = LookupColor(it->second)) render.FillRect(rect_, *color);
      return;
    }
  }
  if (state_ == ControlState::kDisabled) {
    auto it = stateColors_.find(ControlState::kDisabled);
    if (it != stateColors_.end()) {
      if (auto color = LookupColor(it->second)) render.FillRect(rect_, *color);
    }
    return;
  }
  auto hot = stateColors_.find(ControlState::kHot);
  if (hotAlpha_ > 0 && hot != stateColors_.end()) {
    if (auto color = LookupColor(hot->second)) {
      // Scales the color's top byte: alpha 0xFF with hotAlpha_ 128 gives 255 * 128 / 255 = 128.
      const uint32_t a = ((*color >> 24) * static_cast<uint32_t>(hotAlpha_)) / 255;
      render.FillRect(rect_, (a << 24) | (*color & 0xffffff));
    }
  }
}

// Disabled falls back to the normal image; pushed uses the pushed image when set; otherwise normal
// and hot cross-fade.
void Control::PaintStatusImage(RenderContext& render) {
  const std::string normal = GetStateImage(ControlState::kNormal);
  if (state_ == ControlState::kDisabled) {
    const std::string disabled = GetStateImage(ControlState::kDisabled);
    DrawImageText(render, disabled.empty() ? normal : disabled, rect_);
    return;
  }
  if (state_ == ControlState::kPushed) {
    const std::string pushed = GetStateImage(ControlState::kPushed);
    if (!pushed.empty()) {
      DrawImageText(render, pushed, rect_);
      return;
    }
  }
  const std::string hot = GetStateImage(ControlState::kHot);
  // The normal image is skipped only when a hot image is fully opaque over it.
  if (hot.empty() || hotAlpha_ < 255) DrawImageText(render, normal, rect_);
  if (!hot.empty() && hotAlpha_ > 0) DrawImageText(render, hot, rect_, hotAlpha_);
}

void Control::PaintText(RenderContext&) {}

void Control::PaintChildren(RenderContext&, const UiRect&) {}

// Images resolve against the window's skin folder when it has one, else the global resource path.
std::optional<std::string> Control::ResolveImagePath(const std::string& file, bool adaptLanguage) const {
  if (file.empty()) return std::nullopt;
  const std::string folder = window_ != nullptr && !window_->GetSkinFolderPath().empty()
                                 ? window_->GetSkinFolderPath()
                                 : GlobalManager::GetResourcePath();
  if (adaptLanguage && !GlobalManager::GetLanguage().empty()) {
    // The language's variant "<name>_<code>.<ext>" wins when it exists.
    const size_t dot = file.rfind('.');
    const size_t slash = file.find_last_of("/\\");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
      const std::string variant = file.substr(0, dot) + "_" + GlobalManager::GetLanguage() + file.substr(dot);
      auto path = GlobalManager::ResolveResourcePath(folder, variant);
      if (path && GlobalManager::ResourceExists(*path)) return path;
    }
  }
  return GlobalManager::ResolveResourcePath(folder, file);
}

// Returns false, drawing nothing, when the text, path or image is missing.
bool Control::DrawImageText(RenderContext& render, const std::string& imageText, const UiRect& rect, int alpha,
                            bool adaptLanguage) {
  if (imageText.empty()) return false;
  const ImageAttribute attribute = ParseImageAttribute(imageText);
  auto path = ResolveImagePath(attribute.file, adaptLanguage);
  if (!path) return false;
  std::shared_ptr<Image> image = ImageCache::Get(*path);
  if (!image) return false;  // a missing image is simply not drawn
  render.DrawImage(*image, attribute, rect, alpha);
  return true;
}

// The size of the source rectangle when one is given, else of the whole image, both scaled.
std::optional<UiSize> Control::ImageSize(const std::string& imageText, bool adaptLanguage) const {
  if (imageText.empty()) return std::nullopt;
  const ImageAttribute attribute = ParseImageAttribute(imageText);
  auto path = ResolveImagePath(attribute.file, adaptLanguage);
  if (!path) return std::nullopt;
  std::shared_ptr<Image> image = ImageCache::Get(*path);
  if (!image) return std::nullopt;
  if (attribute.source) {
    return UiSize{GlobalManager::Scale(attribute.source->Width()), GlobalManager::Scale(attribute.source->Height())};
  }
  return UiSize{GlobalManager::Scale(image->width()), GlobalManager::Scale(image->height())};
}

// Several handlers may share a type; they run in the order attached.
void Control::AttachEvent(EventType type, EventCallback callback) {
  handlers_[type].push_back(std::move(callback));
}

void Control::AttachBubbledEvent(EventType type, EventCallback callback) {
  bubbledHandlers_[type].push_back(std::move(callback));
}

// Removes both direct and bubbled handlers, for this type only.
void Control::DetachEvent(EventType type) {
  handlers_.erase(type);
  bubbledHandlers_.erase(type);
}

bool Control::SendEvent(EventType type, WPARAM wParam, LPARAM lParam) {
  EventArgs args;
  args.type = type;
  args.wParam = wParam;
  args.lParam = lParam;
  return SendEvent(args);
}

namespace {
// Runs the handlers bound for type and for every type; false when one ended
// the dispatch or when the table's control went away meanwhile (a handler
// may delete controls, this one included). The lists are copied, since a
// handler may also bind more.
bool RunHandlers(const std::map<EventType, std::vector<EventCallback>>& table, const std::weak_ptr<char>& owner,
                 const EventArgs& args) {
  // For each key the type's own handlers run before the ones bound to kEventAll.
  for (EventType key : {args.type, kEventAll}) {
    if (owner.expired()) return false;
    auto it = table.find(key);
    if (it == table.end()) continue;
    const std::vector<EventCallback> handlers = it->second;
    for (const auto& handler : handlers) {
      if (handler && !handler(args)) return false;
      if (owner.expired()) return false;
    }
  }
  return true;
}
}  // namespace

// The ancestor chain and weak flags are taken before any handler runs, so a control deleted by a
// handler is detected rather than used. Direct handlers run first, then bubbled handlers from this
// control up to the root, all with this control as sender.
bool Control::SendEvent(EventArgs args) {
  args.sender = this;
  std::vector<std::pair<Control*, std::weak_ptr<char>>> chain;
  for (Control* c = this; c != nullptr; c = c->parent_) chain.emplace_back(c, c->GetWeakFlag());
  // chain.front() is this control.
  if (!RunHandlers(handlers_, chain.front().second, args)) return false;
  for (auto& [control, flag] : chain) {
    if (flag.expired()) return false;
    if (!RunHandlers(control->bubbledHandlers_, flag, args)) return false;
  }
  return true;
}

// A pushed control stays pushed when the mouse returns while the button is held.
void Control::OnMouseEnter() {
  if (!enabled_) return;
  if (state_ != ControlState::kPushed) state_ = ControlState::kHot;
  AnimateHot(true);
  SendEvent(kEventMouseEnter);
}

void Control::OnMouseLeave() {
  if (!enabled_) return;
  state_ = ControlState::kNormal;
  AnimateHot(false);
  SendEvent(kEventMouseLeave);
}

void Control::OnMouseDown(UiPoint point) {
  if (!enabled_) return;
  state_ = ControlState::kPushed;
  Invalidate();
  EventArgs args;
  args.type = kEventMouseButtonDown;
  args.point = point;
  SendEvent(args);
}

void Control::OnMouseMove(UiPoint) {}

// Activate runs only on a release inside the control that the handlers did not delete.
void Control::OnMouseUp(UiPoint point, bool inside) {
  if (!enabled_) return;
  state_ = inside ? ControlState::kHot : ControlState::kNormal;
  Invalidate();
  EventArgs args;
  args.type = kEventMouseButtonUp;
  args.point = point;
  auto alive = GetWeakFlag();
  SendEvent(args);
  if (inside && !alive.expired()) Activate();
}

bool Control::OnMouseWheel(int) { return false; }

bool Control::OnKeyDown(int, unsigned) { return false; }

void Control::OnChar(const std::string&) {}

void Control::OnSetFocus() { Invalidate(); }

void Control::OnKillFocus() {
  Invalidate();
  SendEvent(kEventKillFocus);
}

void Control::Activate() {}

}  // namespace ui
