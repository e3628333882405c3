/*
 * Holds a window's control tree and turns backend calls into control events. Input keeps hot,
 * pushed and focused control pointers, which AttachRoot and OnControlRemoved clear so that none
 * outlives its control. Layout is lazy: NeedLayout marks it, and EnsureLayout runs it before
 * painting and before input is routed. The tooltip delay is an animation whose done callback
 * places and shows the box, and DropToolTip cancels or hides it. Paint draws the shadow frame,
 * then the content shifted by the shadow insets, then the paint followers.
 */
#include "kit/controls/window.h"

#include <algorithm>

#include "kit/draw/animation_clock.h"
#include "kit/controls/box.h"
#include "kit/controls/label.h"
#include "kit/controls/option.h"
#include "kit/draw/render.h"
#include "kit/skin/image_cache.h"
#include "kit/controls/rich_edit.h"
#include "kit/controls/tool_tip.h"

namespace ui {

namespace {
// The shadow frame's image and the width of its border.
constexpr const char* kShadowImage = "file='../public/bk_shadow.png' corner='30,30,30,30'";
constexpr int kShadowBorder = 30;
}  // namespace

Window::Window() { GlobalManager::AddWindow(this); }

Window::~Window() {
  // The tree is destroyed first, while the window is still registered with GlobalManager.
  root_.reset();
  GlobalManager::RemoveWindow(this);
}

void Window::AttachRoot(std::unique_ptr<Control> root) {
  // These point into the tree that the move below destroys, so they are cleared first.
  hot_ = pushed_ = focus_ = nullptr;
  root_ = std::move(root);
  if (root_) root_->SetWindow(this, nullptr);
  NeedLayout();
}

Control* Window::FindControl(const std::string& name) const {
  return root_ ? root_->FindSubControl(name) : nullptr;
}

void Window::SetWindowAttribute(const std::string& name, const std::string& value) {
  if (name == "size") {
    const UiSize s = ParseSizeText(value);
    // Skin sizes are at 96 DPI: size 400,300 at scale 1.5 stores 600x450. Names not listed here
    // are ignored.
    attributes_.size = {GlobalManager::Scale(s.cx), GlobalManager::Scale(s.cy)};
  } else if (name == "caption") {
    attributes_.caption = ScaleRect(ParseRectText(value));
  } else if (name == "shadowattached") {
    attributes_.shadowAttached = ParseBoolText(value);
  } else if (name == "edging") {
    attributes_.edging = ScaleRect(ParseRectText(value));
  } else if (name == "expand") {
    const UiSize s = ParseSizeText(value);
    attributes_.expand = UiSize{GlobalManager::Scale(s.cx), GlobalManager::Scale(s.cy)};
  }
}

void Window::Resize(UiSize clientSize) {
  clientSize_ = clientSize;
  NeedLayout();
}

UiRect Window::GetShadowInsets() const {
  if (!attributes_.shadowAttached) return {};
  // At scale 1.5 each side is 45, so an 800x600 client area gives an 890x690 frame.
  const int b = GlobalManager::Scale(kShadowBorder);
  return {b, b, b, b};
}

UiSize Window::GetFrameSize() const {
  const UiRect s = GetShadowInsets();
  return {clientSize_.cx + s.left + s.right, clientSize_.cy + s.top + s.bottom};
}

void Window::NeedLayout() {
  layoutNeeded_ = true;
  Invalidate();
}

void Window::EnsureLayout() {
  // A layout may ask for another (a child shown while arranging); a few
  // rounds settle it.
  for (int round = 0; round < 3 && layoutNeeded_; ++round) {
    layoutNeeded_ = false;
    // Edging 2,2,2,2 in an 800x600 client gives the root {2,2,798,598}. A request still pending
    // after three rounds stays set for the next call.
    if (root_) root_->SetPos(UiRect{0, 0, clientSize_.cx, clientSize_.cy}.Deflated(attributes_.edging));
  }
}

void Window::Paint(cairo_t* cr) {
  EnsureLayout();
  RenderContext render(cr);
  const UiRect insets = GetShadowInsets();
  if (insets != UiRect{}) {
    const UiSize frame = GetFrameSize();
    // A window with no skin folder takes its shadow from the main folder of the resource path.
    const std::string folder = skinFolderPath_.empty() ? GlobalManager::GetResourcePath() + "main/" : skinFolderPath_;
    const ImageAttribute attribute = ParseImageAttribute(kShadowImage);
    if (auto path = GlobalManager::ResolveResourcePath(folder, attribute.file)) {
      // A missing or undecodable image leaves the frame undrawn, and painting goes on.
      if (auto image = ImageCache::Get(*path)) render.DrawImage(*image, attribute, {0, 0, frame.cx, frame.cy});
    }
  }
  cairo_save(cr);
  cairo_translate(cr, insets.left, insets.top);
  // Below full opacity, the content is drawn into a group so it fades as one picture, while the
  // shadow frame keeps full strength.
  if (opacity_ < 255) render.PushAlpha();
  if (root_) root_->Paint(render, {0, 0, clientSize_.cx, clientSize_.cy});
  if (opacity_ < 255) render.PopAlpha(opacity_);
  cairo_restore(cr);
  // A follower may remove itself or another one.
  std::vector<const Control*> keys;
  for (const auto& entry : paintFollowers_) keys.push_back(entry.first);
  for (const Control* key : keys) {
    auto it = paintFollowers_.find(key);
    if (it == paintFollowers_.end()) continue;
    // Copied, so a follower may replace or erase its own entry while it runs.
    auto follow = it->second;
    follow();
  }
}

void Window::SetPaintFollower(const Control* control, std::function<void()> follow) {
  if (follow) {
    // One follower per control: a second call replaces the first.
    paintFollowers_[control] = std::move(follow);
  } else {
    paintFollowers_.erase(control);
  }
}

Control* Window::ControlAt(UiPoint point) { return root_ ? root_->FindControlAt(point) : nullptr; }

void Window::MouseMove(UiPoint point) {
  if (!AcceptsInput()) return;
  EnsureLayout();
  pointer_ = point;
  // A control holding the press gets every move wherever the pointer is, and the hot control is
  // left as it was.
  if (pushed_ != nullptr) {
    pushed_->OnMouseMove(point);
    return;
  }
  Control* target = ControlAt(point);
  if (target == hot_) {
    if (hot_ != nullptr) hot_->OnMouseMove(point);
    return;
  }
  Control* old = hot_;
  hot_ = target;
  ArmToolTip(target);
  if (old != nullptr) old->OnMouseLeave();  // may remove controls: hot_ is cleared then
  if (hot_ != nullptr && hot_ == target) target->OnMouseEnter();
}

void Window::ArmToolTip(Control* target) {
  DropToolTip();
  toolTipControl_ = target;
  if (target == nullptr || target->GetToolTipText().empty()) return;
  // The delay is an animation with no step. target cannot outlive this timer: any pending timer
  // belongs to toolTipControl_, and OnControlRemoved cancels it when that control leaves.
  toolTipTimer_ = StartAnimation(kToolTipDelayMs, {}, [this, target] {
    toolTipTimer_ = 0;
    // During the delay, the pointer may have moved to another control or the target may have been
    // hidden.
    if (hot_ != target || !target->IsReallyVisible()) return;
    // Looked up now, so a language text is the one in force.
    toolTipShown_ = target->GetToolTipText();
    toolTipRect_ = PlaceToolTip(toolTipShown_, pointer_, GetToolTipArea(pointer_));
    if (toolTipRect_.IsEmpty()) toolTipShown_.clear();
    if (!toolTipShown_.empty()) ShowToolTip(toolTipShown_, toolTipRect_);
  });
}

void Window::DropToolTip() {
  if (toolTipTimer_ != 0) CancelAnimation(toolTipTimer_);
  toolTipTimer_ = 0;
  toolTipControl_ = nullptr;
  // HideToolTip is called only for a tooltip that was shown, not for one still pending.
  if (toolTipShown_.empty()) return;
  toolTipShown_.clear();
  HideToolTip();
}

void Window::MouseDown(UiPoint point) {
  if (!AcceptsInput()) return;
  EnsureLayout();
  // The move makes the pressed control hot first. The tooltip that this move arms is dropped right
  // after, since a press hides it.
  MouseMove(point);
  DropToolTip();
  if (IsCaptionAt(point) && BeginCaptionDrag(point)) return;
  Control* target = ControlAt(point);
  if (target == nullptr) {
    KillFocus();
    return;
  }
  // Focus handlers may destroy target; the weak flag tells whether it still exists before it
  // captures the pointer.
  auto alive = target->GetWeakFlag();
  if (target->IsKeyboardEnabled() && target->IsEnabled()) {
    SetFocusControl(target);
  } else {
    KillFocus();
  }
  if (alive.expired()) return;
  pushed_ = target;
  target->OnMouseDown(point);
}

void Window::MouseUp(UiPoint point) {
  if (!AcceptsInput()) {
    // The capture is released without OnMouseUp when the window stops taking input.
    pushed_ = nullptr;
    return;
  }
  EnsureLayout();
  Control* target = pushed_;
  pushed_ = nullptr;
  if (target != nullptr) {
    // False when the release is off the control or the control was hidden, so a press can be
    // abandoned by dragging away.
    const bool inside = target->IsReallyVisible() && target->GetPos().Contains(point);
    target->OnMouseUp(point, inside);
  }
  // Moves during the capture did not change the hot control; this brings it up to date.
  MouseMove(point);
}

void Window::MouseWheel(UiPoint point, int steps) {
  if (!AcceptsInput()) return;
  EnsureLayout();
  // Goes to the control under the pointer, then up its parents until one returns true.
  for (Control* c = ControlAt(point); c != nullptr; c = c->GetParent()) {
    if (c->OnMouseWheel(steps)) return;
  }
}

void Window::MouseLeave() {
  DropToolTip();
  Control* old = hot_;
  hot_ = nullptr;
  if (old != nullptr && pushed_ == nullptr) old->OnMouseLeave();
}

bool Window::KeyDown(int key, unsigned modifiers) {
  if (!AcceptsInput()) return false;
  EnsureLayout();
  DropToolTip();
  return RouteKey(key, modifiers);
}

bool Window::KeyToFocus(int key, unsigned modifiers) { return focus_ != nullptr && focus_->OnKeyDown(key, modifiers); }

void Window::Char(const std::string& text) {
  if (AcceptsInput() && focus_ != nullptr) focus_->OnChar(text);
}

void Window::SetOpacity(int alpha) {
  // 300 becomes 255, and -5 becomes 0.
  opacity_ = std::clamp(alpha, 0, 255);
  Invalidate();
}

bool Window::IsCaptionAt(UiPoint point) const {
  const UiRect& c = attributes_.caption;
  // caption's left, top and right are insets from the client edges, and its bottom is the strip's
  // lower edge. Caption 0,0,100,36 in an 800 px wide client gives {0,0,700,36}.
  const UiRect area{c.left, c.top, clientSize_.cx - c.right, c.bottom};
  if (!area.Contains(point) || !root_) return false;
  Control* target = root_->FindControlAt(point);
  // Buttons and edit fields keep their clicks.
  return dynamic_cast<Button*>(target) == nullptr && dynamic_cast<RichEdit*>(target) == nullptr;
}

void Window::SetFocusControl(Control* control) {
  if (control == focus_) return;
  Control* old = focus_;
  // focus_ changes before OnKillFocus, so the old control's handler sees the new focus. If that
  // handler moves focus elsewhere, control gets no OnSetFocus.
  focus_ = control;
  if (old != nullptr) old->OnKillFocus();
  if (focus_ != nullptr && focus_ == control) control->OnSetFocus();
}

void Window::AddOptionToGroup(const std::string& group, Option* option) {
  auto& members = optionGroups_[group];
  // Adding an option twice keeps one entry.
  if (std::find(members.begin(), members.end(), option) == members.end()) members.push_back(option);
}

void Window::RemoveOptionFromGroup(const std::string& group, Option* option) {
  auto it = optionGroups_.find(group);
  if (it == optionGroups_.end()) return;
  auto& members = it->second;
  // The group stays in the map even when it becomes empty.
  members.erase(std::remove(members.begin(), members.end(), option), members.end());
}

const std::vector<Option*>* Window::GetOptionGroup(const std::string& group) const {
  auto it = optionGroups_.find(group);
  return it == optionGroups_.end() ? nullptr : &it->second;
}

int Window::StartAnimation(int durationMs, std::function<void(double)> step, std::function<void()> done) {
  // Ids start at 1 and only grow, so 0 can mean no animation, as toolTipTimer_ uses it.
  const int id = nextAnimationId_++;
  // A negative duration counts as 0: the animation finishes on the next RunAnimations.
  animations_.push_back({id, AnimationNowMs(), std::max(0, durationMs), std::move(step), std::move(done)});
  Invalidate();
  return id;
}

void Window::CancelAnimation(int id) {
  // Neither step nor done runs; an unknown id changes nothing.
  animations_.erase(std::remove_if(animations_.begin(), animations_.end(), [id](const Animation& a) { return a.id == id; }),
                    animations_.end());
}

void Window::RunAnimations() {
  const int64_t now = AnimationNowMs();
  std::vector<int> ids;
  // Ids are snapshotted because callbacks may start or cancel animations while the vector is
  // walked. Animations started during this run wait for the next one.
  for (const Animation& a : animations_) ids.push_back(a.id);
  for (int id : ids) {
    auto it = std::find_if(animations_.begin(), animations_.end(), [id](const Animation& a) { return a.id == id; });
    if (it == animations_.end()) continue;  // cancelled by an earlier step
    const double progress =
        it->duration == 0 ? 1.0 : std::clamp(static_cast<double>(now - it->start) / it->duration, 0.0, 1.0);
    auto step = it->step;
    if (progress < 1.0) {
      if (step) step(progress);
      continue;
    }
    auto done = std::move(it->done);
    // Erased before its last step and done run, so done can start new animations, and cancelling
    // this id there does nothing.
    animations_.erase(it);
    if (step) step(1.0);
    if (done) done();
  }
  Invalidate();
}

void Window::Close(int code) {
  DropToolTip();
  // Only records the close and its code; nothing here destroys the window.
  closing_ = true;
  closeCode_ = code;
}

void Window::OnControlRemoved(Control* control) {
  if (toolTipControl_ == control) DropToolTip();
  if (hot_ == control) hot_ = nullptr;
  if (pushed_ == control) pushed_ = nullptr;
  if (focus_ == control) focus_ = nullptr;
  // Its paint follower goes too, so none runs for a removed control.
  paintFollowers_.erase(control);
}

}  // namespace ui
