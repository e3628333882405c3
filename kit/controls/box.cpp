/*
 * Lays out an owned list of child controls either floating (each child placed on its own in the
 * whole content area) or in a horizontal or vertical line. Sizes are estimated bottom-up through
 * EstimateSize and EstimateContent, where a negative available length means unknown, and positions
 * are assigned top-down through SetPos and ArrangeChildren. TabBox shows one child page at a time.
 * ScrollableBox reuses the same arrangement inside a viewport that loses the width of a shown bar,
 * shifts the children by its scroll offset, and scrolls by wheel, keys, thumb drag or an eased
 * animation run on the window's clock. ListBox keeps the index of one selected
 * ListContainerElement, and an element that is selected with a trigger goes through its owner
 * list.
 */
#include "kit/controls/box.h"

#include <algorithm>
#include <cmath>

#include "kit/draw/render.h"
#include "kit/controls/window.h"

namespace ui {

namespace {
constexpr int kScrollAnimationMs = 250;
constexpr int kWheelLines = 3;

// Keeps an unknown (negative) length as -1; otherwise subtracts both margins and floors the result
// at zero. For example, 100 with margins 10 and 20 gives 70, and 20 with margins 15 and 15 gives
// 0.
int InnerLength(int available, int a, int b) { return available < 0 ? -1 : std::max(0, available - a - b); }
}  // namespace

// ---------------------------------------------------------------- Box

Box::Box(LayoutKind layout) : layout_(layout) {}

Box::~Box() {
  // Children go first, while this box is still whole.
  items_.clear();
}

void Box::SetAttribute(const std::string& name, const std::string& value) {
  if (name == "padding") {
    // The rectangle text is parsed and then scaled for the display.
    SetPadding(ScaleRect(ParseRectText(value)));
  } else if (name == "childmargin") {
    const std::vector<int> v = ParseIntList(value);
    // Only the first number is used; an empty list gives 0.
    SetChildMargin(v.empty() ? 0 : GlobalManager::Scale(v[0]));
  } else {
    Control::SetAttribute(name, value);
  }
}

void Box::SetWindow(Window* window, Box* parent) {
  Control::SetWindow(window, parent);
  // Children take over the window, with this box as their parent.
  for (auto& item : items_) item->SetWindow(window, this);
}

Control* Box::FindSubControl(const std::string& name) {
  // Depth-first search: the box's own name first, then each child in order; the first match wins.
  if (GetName() == name) return this;
  for (auto& item : items_) {
    if (Control* found = item->FindSubControl(name)) return found;
  }
  return nullptr;
}

Control* Box::FindControlAt(UiPoint point) {
  if (!IsVisible() || !rect_.Contains(point)) return nullptr;
  // Children are tested only inside the viewport, last one first, because later children are
  // painted over earlier ones. A miss falls back to the box itself, if it takes the mouse.
  if (GetViewport().Contains(point)) {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
      if (Control* found = (*it)->FindControlAt(point)) return found;
    }
  }
  return IsMouseEnabled() ? this : nullptr;
}

bool Box::Add(std::unique_ptr<Control> control) { return AddAt(std::move(control), GetCount()); }

bool Box::AddAt(std::unique_ptr<Control> control, int index) {
  // An index equal to the count appends; a null control fails.
  if (!control || index < 0 || index > GetCount()) return false;
  control->SetWindow(GetWindow(), this);
  // The control gets the window before it enters the list.
  items_.insert(items_.begin() + index, std::move(control));
  OnItemsChanged();
  Arrange();
  return true;
}

bool Box::Remove(Control* control) { return RemoveAt(GetItemIndex(control)); }

bool Box::RemoveAt(int index) {
  if (index < 0 || index >= GetCount()) return false;
  // The child is taken out of the list before it is destroyed, so during its destructor the box no
  // longer lists it.
  std::unique_ptr<Control> gone = std::move(items_[index]);
  items_.erase(items_.begin() + index);
  gone.reset();
  OnItemsChanged();
  Arrange();
  return true;
}

void Box::RemoveAll() {
  std::vector<std::unique_ptr<Control>> gone;
  // Swapped out, so items_ is already empty while the children are destroyed.
  gone.swap(items_);
  gone.clear();
  OnItemsChanged();
  Arrange();
}

Control* Box::GetItemAt(int index) const {
  return index >= 0 && index < GetCount() ? items_[index].get() : nullptr;
}

int Box::GetItemIndex(const Control* control) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].get() == control) return static_cast<int>(i);
  }
  return -1;
}

void Box::SetPadding(const UiRect& padding) {
  padding_ = padding;
  Arrange();
}

void Box::SetChildMargin(int margin) {
  childMargin_ = margin;
  Arrange();
}

UiSize Box::EstimateSize(UiSize available) {
  UiSize size{GetFixedWidth(), GetFixedHeight()};
  // Fixed lengths skip the content estimate. When a fixed length is set on one axis, it becomes
  // the available length on that axis, so wrapped content is measured against it. A stretch length
  // is returned unchanged.
  if (size.cx == kLengthAuto || size.cy == kLengthAuto) {
    UiSize inner = available;
    if (size.cx >= 0) inner.cx = size.cx;
    if (size.cy >= 0) inner.cy = size.cy;
    const UiSize content = EstimateContent(inner);
    if (size.cx == kLengthAuto) size.cx = content.cx;
    if (size.cy == kLengthAuto) size.cy = content.cy;
  }
  // The maximum width caps only a non-negative width.
  if (GetMaxWidth() >= 0 && size.cx >= 0) size.cx = std::min(size.cx, GetMaxWidth());
  return size;
}

UiSize Box::EstimateContent(UiSize available) {
  const UiSize inner{InnerLength(available.cx, padding_.left, padding_.right),
                     InnerLength(available.cy, padding_.top, padding_.bottom)};
  int main = 0;
  int cross = 0;
  int count = 0;
  for (auto& item : items_) {
    if (!item->IsVisible()) continue;
    const UiRect& m = item->GetMargin();
    // Each child is offered the inner space less its own margins; an unknown length stays unknown.
    const UiSize est = item->EstimateSize(
        {InnerLength(inner.cx, m.left, m.right), InnerLength(inner.cy, m.top, m.bottom)});
    // A negative estimate, such as stretch, counts as zero, but its margins still count.
    const int w = std::max(0, est.cx) + m.left + m.right;
    const int h = std::max(0, est.cy) + m.top + m.bottom;
    ++count;
    switch (layout_) {
      case LayoutKind::kFloat:
        main = std::max(main, w);
        cross = std::max(cross, h);
        break;
      case LayoutKind::kHorizontal:
        main += w;
        cross = std::max(cross, h);
        break;
      case LayoutKind::kVertical:
        main += h;
        cross = std::max(cross, w);
        break;
    }
  }
  // The gap appears only between visible children in a line. For example, horizontal widths 50, 60
  // and 40 with a child margin of 5 give 150 + 10 = 160, before padding.
  if (count > 1 && layout_ != LayoutKind::kFloat) main += childMargin_ * (count - 1);
  // The main axis is the width for float and horizontal layouts, and the height for vertical.
  UiSize size = layout_ == LayoutKind::kVertical ? UiSize{cross, main} : UiSize{main, cross};
  size.cx += padding_.left + padding_.right;
  size.cy += padding_.top + padding_.bottom;
  return size;
}

void Box::SetPos(const UiRect& rect) {
  rect_ = rect;
  // Children are placed inside the padding.
  ArrangeChildren(rect.Deflated(padding_));
}

namespace {

// Where a length sits in a slot: start, centre or end.
int AlignIn(int start, int end, int marginA, int marginB, int length, int where /*0,1,2*/) {
  switch (where) {
    // The slack is split evenly, and integer division rounds down. For example, start 0, end 100,
    // margins 10 and 10, length 30 gives 10 + 50 / 2 = 35.
    case 1: return start + marginA + (end - start - marginA - marginB - length) / 2;
    // End alignment leaves marginA out.
    case 2: return end - marginB - length;
    default: return start + marginA;
  }
}

int Where(HorAlign a) { return a == HorAlign::kCenter ? 1 : a == HorAlign::kRight ? 2 : 0; }
int Where(VerAlign a) { return a == VerAlign::kCenter ? 1 : a == VerAlign::kBottom ? 2 : 0; }

}  // namespace

UiSize Box::ArrangeChildren(const UiRect& content) {
  std::vector<Control*> visible;
  for (auto& item : items_) {
    if (item->IsVisible()) visible.push_back(item.get());
  }
  // A negative content size is clamped to zero.
  const int cw = std::max(0, content.Width());
  const int ch = std::max(0, content.Height());

  // Each floating child is aligned on its own within the whole content area. The extent is the
  // largest child together with its margins.
  if (layout_ == LayoutKind::kFloat) {
    UiSize extent;
    for (Control* c : visible) {
      const UiRect& m = c->GetMargin();
      UiSize est = c->EstimateSize({InnerLength(cw, m.left, m.right), InnerLength(ch, m.top, m.bottom)});
      // Stretch fills the content area less the child's margins.
      const int w = est.cx == kLengthStretch ? std::max(0, cw - m.left - m.right) : est.cx;
      const int h = est.cy == kLengthStretch ? std::max(0, ch - m.top - m.bottom) : est.cy;
      const int x = AlignIn(content.left, content.right, m.left, m.right, w, Where(c->GetHorAlign()));
      const int y = AlignIn(content.top, content.bottom, m.top, m.bottom, h, Where(c->GetVerAlign()));
      c->SetPos({x, y, x + w, y + h});
      extent.cx = std::max(extent.cx, w + m.left + m.right);
      extent.cy = std::max(extent.cy, h + m.top + m.bottom);
    }
    return extent;
  }

  const bool horizontal = layout_ == LayoutKind::kHorizontal;
  const int mainLength = horizontal ? cw : ch;
  const int crossLength = horizontal ? ch : cw;
  std::vector<int> mainSizes(visible.size());
  int used = 0;
  int stretchCount = 0;
  // First pass: fixed main lengths are summed and stretching children are counted. Margins count
  // for every visible child.
  for (size_t i = 0; i < visible.size(); ++i) {
    Control* c = visible[i];
    const UiRect& m = c->GetMargin();
    const UiSize est = c->EstimateSize({InnerLength(cw, m.left, m.right), InnerLength(ch, m.top, m.bottom)});
    const int length = horizontal ? est.cx : est.cy;
    mainSizes[i] = length;
    used += horizontal ? m.left + m.right : m.top + m.bottom;
    if (length == kLengthStretch) {
      ++stretchCount;
    } else {
      used += length;
    }
  }
  if (visible.size() > 1) used += childMargin_ * static_cast<int>(visible.size() - 1);
  // Applies only to vertical layouts that overflow and whose class keeps children inside.
  if (!horizontal && used > mainLength && KeepsChildrenInside()) {
    // A column too short for its children: the tallest one sized by its
    // wrapped text gives up the excess (its text is cut at its bottom), so
    // the children after it stay inside.
    int tallest = -1;
    for (size_t i = 0; i < visible.size(); ++i) {
      Control* c = visible[i];
      // A candidate has an auto height, can be shortened and has a positive height. The first of
      // the tallest wins, because the comparison is strict.
      if (c->GetFixedHeight() == kLengthAuto && c->CanBeShortened() && mainSizes[i] > 0 &&
          (tallest < 0 || mainSizes[i] > mainSizes[tallest])) {
        tallest = static_cast<int>(i);
      }
    }
    if (tallest >= 0) {
      // The cut is capped at that child's own height. For example, used 500 in a column of 400
      // with the tallest at 150 cuts 100, leaving 50 and used 400.
      const int cut = std::min(mainSizes[tallest], used - mainLength);
      mainSizes[tallest] -= cut;
      used -= cut;
    }
  }
  const int remaining = std::max(0, mainLength - used);
  // Space left over is split evenly among stretching children. For example, 100 among 3 gives 33
  // each with 1 left over, which the last one takes (34).
  const int share = stretchCount > 0 ? remaining / stretchCount : 0;
  int leftover = stretchCount > 0 ? remaining - share * stretchCount : 0;

  int pos = horizontal ? content.left : content.top;
  const int start = pos;
  for (size_t i = 0; i < visible.size(); ++i) {
    Control* c = visible[i];
    const UiRect& m = c->GetMargin();
    int length = mainSizes[i];
    if (length == kLengthStretch) {
      length = share;
      if (--stretchCount == 0) length += leftover;  // the last stretching child takes the rest
      // Length removed by the maximum width is not handed to the other children.
      if (horizontal && c->GetMaxWidth() >= 0) length = std::min(length, c->GetMaxWidth());
    }
    // The cross size may depend on the main size (wrapped text).
    const UiSize est = horizontal ? c->EstimateSize({length, InnerLength(ch, m.top, m.bottom)})
                                  : c->EstimateSize({InnerLength(cw, m.left, m.right), length});
    int crossSize = horizontal ? est.cy : est.cx;
    if (crossSize == kLengthStretch) {
      // Cross-axis stretch fills the line's cross length less the child's margins.
      crossSize = std::max(0, crossLength - (horizontal ? m.top + m.bottom : m.left + m.right));
    }
    if (horizontal) {
      pos += m.left;
      const int y = AlignIn(content.top, content.top + crossLength, m.top, m.bottom, crossSize, Where(c->GetVerAlign()));
      c->SetPos({pos, y, pos + length, y + crossSize});
      // Advances past the right margin and the gap to the next child.
      pos += length + m.right + childMargin_;
    } else {
      pos += m.top;
      const int x =
          AlignIn(content.left, content.left + crossLength, m.left, m.right, crossSize, Where(c->GetHorAlign()));
      c->SetPos({x, pos, x + crossSize, pos + length});
      pos += length + m.bottom + childMargin_;
    }
  }
  int extent = pos - start;
  // The gap added after the last child is taken back. The extent includes margins and can exceed
  // the content area, which is what ScrollableBox measures overflow by.
  if (!visible.empty()) extent -= childMargin_;
  (void)leftover;
  return horizontal ? UiSize{extent, crossLength} : UiSize{crossLength, extent};
}

void Box::PaintChildren(RenderContext& render, const UiRect& clip) {
  const UiRect viewport = GetViewport();
  // Nothing is painted where the clip misses the viewport. Clipping to the viewport cuts children
  // that stick out of it.
  const UiRect inner = clip.Intersect(viewport);
  if (inner.IsEmpty()) return;
  render.PushClip(viewport);
  for (auto& item : items_) {
    // Children entirely outside the painted area are skipped.
    if (item->IsVisible() && !item->GetPos().Intersect(inner).IsEmpty()) item->Paint(render, inner);
  }
  render.PopClip();
}

// ---------------------------------------------------------------- TabBox

void TabBox::SetAttribute(const std::string& name, const std::string& value) {
  if (name == "selectedid") {
    const std::vector<int> v = ParseIntList(value);
    // Only the first number is used; OnItemsChanged applies it to the current pages.
    initial_ = v.empty() ? 0 : v[0];
    OnItemsChanged();
  } else {
    Box::SetAttribute(name, value);
  }
}

bool TabBox::SelectItem(int index) {
  if (index < 0 || index >= GetCount()) return false;
  // Once a page is chosen here, later changes to the items keep it instead of going back to
  // initial_.
  chosen_ = true;
  current_ = index;
  // Only the page at index stays visible.
  for (int i = 0; i < GetCount(); ++i) items_[i]->SetVisible(i == index);
  return true;
}

void TabBox::OnItemsChanged() {
  if (GetCount() == 0) {
    current_ = -1;
    return;
  }
  // Until a page is chosen, the skin's "selectedid" decides (its page may
  // arrive after the attribute).
  if (!chosen_ || current_ >= GetCount()) current_ = std::clamp(initial_, 0, GetCount() - 1);
  for (int i = 0; i < GetCount(); ++i) items_[i]->SetVisible(i == current_);
}

// ---------------------------------------------------------------- ScrollableBox

ScrollableBox::ScrollableBox(LayoutKind layout)
    : Box(layout), vUnit_(GlobalManager::Scale(30)), hUnit_(GlobalManager::Scale(30)) {}

void ScrollableBox::SetAttribute(const std::string& name, const std::string& value) {
  if (name == "vscrollbar") {
    SetVScrollBarVisible(ParseBoolText(value));
  } else if (name == "hscrollbar") {
    SetHScrollBarVisible(ParseBoolText(value));
  } else if (name == "vscrollunit") {
    const std::vector<int> v = ParseIntList(value);
    // An empty or non-positive value is ignored and the previous unit kept; the default is a
    // scaled 30.
    if (!v.empty() && v[0] > 0) vUnit_ = GlobalManager::Scale(v[0]);
  } else if (name == "hscrollunit") {
    const std::vector<int> v = ParseIntList(value);
    if (!v.empty() && v[0] > 0) hUnit_ = GlobalManager::Scale(v[0]);
  } else if (name == "mousewheel") {
    wheelEnabled_ = ParseBoolText(value);
  } else {
    Box::SetAttribute(name, value);
  }
}

void ScrollableBox::SetVScrollBarVisible(bool visible) {
  vBarEnabled_ = visible;
  Arrange();
}

void ScrollableBox::SetHScrollBarVisible(bool visible) {
  hBarEnabled_ = visible;
  Arrange();
}

ScrollableBox::BarLook ScrollableBox::LoadBarLook(const char* className) const {
  // Read again on every call, and GetViewport calls it each time. Thickness defaults to a scaled
  // 14, and either "width" or "height" sets it.
  BarLook look;
  look.thickness = GlobalManager::Scale(14);
  if (const AttributeList* list = GlobalManager::GetClassAttributes(className)) {
    for (const auto& [name, value] : *list) {
      if (name == "width" || name == "height") {
        const std::vector<int> v = ParseIntList(value);
        if (!v.empty()) look.thickness = GlobalManager::Scale(v[0]);
      } else if (name == "thumbnormalimage") {
        look.thumbNormal = value;
      } else if (name == "thumbhotimage") {
        look.thumbHot = value;
      } else if (name == "bknormalimage") {
        look.bkNormal = value;
      } else if (name == "bkhotimage") {
        look.bkHot = value;
      }
    }
  }
  return look;
}

UiRect ScrollableBox::GetViewport() const {
  UiRect viewport = rect_.Deflated(GetPadding());
  // The viewport narrows only for a bar that is shown, not for one that is merely enabled.
  if (vBarShown_) viewport.right -= LoadBarLook("vscrollbar").thickness;
  if (hBarShown_) viewport.bottom -= LoadBarLook("hscrollbar").thickness;
  return viewport;
}

void ScrollableBox::SetPos(const UiRect& rect) {
  rect_ = rect;
  // Float and vertical layouts scroll only vertically, horizontal layouts only horizontally; the
  // bar of the other axis is always hidden.
  const bool vertical = GetLayout() != LayoutKind::kHorizontal;
  bool& shown = vertical ? vBarShown_ : hBarShown_;
  const bool enabled = vertical ? vBarEnabled_ : hBarEnabled_;
  (vertical ? hBarShown_ : vBarShown_) = false;
  // The first arrangement is made without a bar. If the content overflows and the bar is enabled,
  // the bar is shown and the children are arranged again in the narrower viewport, because wrapped
  // text can change height. The result is not checked a third time.
  shown = false;
  UiRect viewport = GetViewport();
  content_ = ArrangeChildren(viewport);
  const int extent = vertical ? content_.cy : content_.cx;
  const int room = vertical ? viewport.Height() : viewport.Width();
  if (enabled && extent > room) {
    shown = true;
    viewport = GetViewport();
    content_ = ArrangeChildren(viewport);
  }
  // The range is how far the content exceeds the viewport. Example: content 900 tall in a viewport
  // of 300 gives 600.
  range_ = {std::max(0, content_.cx - viewport.Width()), std::max(0, content_.cy - viewport.Height())};
  if (vertical) range_.cx = 0;
  else range_.cy = 0;
  // Clamped again, since a new layout may have shrunk the range.
  scroll_.x = std::clamp(scroll_.x, 0, range_.cx);
  scroll_.y = std::clamp(scroll_.y, 0, range_.cy);
  // The children are re-placed shifted by the offset; at zero, the first arrangement stands.
  if (scroll_ != UiPoint{}) ArrangeChildren(viewport.Offset(-scroll_.x, -scroll_.y));
  OnLayoutDone(range_.cy > 0);
}

void ScrollableBox::OnLayoutDone(bool) {}

void ScrollableBox::SetScrollPos(UiPoint pos) {
  pos.x = std::clamp(pos.x, 0, range_.cx);
  pos.y = std::clamp(pos.y, 0, range_.cy);
  // The same position does nothing: no relayout and no event.
  if (pos == scroll_) return;
  scroll_ = pos;
  // The relayout moves the children to the new offset.
  SetPos(rect_);
  Invalidate();
  // While reports are muted, the position still changes but no event is sent.
  if (!reportsMuted_) SendEvent(kEventScrollChange);
}

void ScrollableBox::SetScrollReportsMuted(bool muted) {
  reportsMuted_ = muted;
  // Unmuting directly also drops a pending request to unmute after the animation.
  if (!muted) unmuteAfterAnimation_ = false;
}

void ScrollableBox::UnmuteIfAsked() {
  // Lifts the mute only when unmuteAfterAnimation_ is set, and clears that flag.
  if (!unmuteAfterAnimation_) return;
  unmuteAfterAnimation_ = false;
  reportsMuted_ = false;
}

UiPoint ScrollableBox::GetScrollTarget() const {
  if (animation_ == 0) return scroll_;
  // While animating, a new scroll builds on where the animation is heading, clamped to the current
  // range. For example, animating from 0 toward 90, ScrollBy(0, 90) aims at 180.
  return {std::clamp(animationTarget_.x, 0, range_.cx), std::clamp(animationTarget_.y, 0, range_.cy)};
}

void ScrollableBox::StopScrollAnimation(bool atRest) {
  if (animation_ == 0) return;
  if (Window* window = GetWindow()) window->CancelAnimation(animation_);
  animation_ = 0;
  // Moved out and cleared before the call, so a done that starts a new scroll keeps its own
  // callback.
  std::function<void()> done = std::move(animationDone_);
  animationDone_ = nullptr;
  // Only a scroll that comes to rest lifts a pending mute.
  if (atRest) UnmuteIfAsked();
  if (done) done();
}

void ScrollableBox::ScrollBy(int dx, int dy, bool animate, std::function<void()> done) {
  Window* window = GetWindow();
  // The target is taken before the running animation is stopped, so it still counts that
  // animation's destination.
  const UiPoint base = GetScrollTarget();
  const UiPoint target{std::clamp(base.x + dx, 0, range_.cx), std::clamp(base.y + dy, 0, range_.cy)};
  // A jump brings the box to rest; a new animation carries on to its end
  // what the stopped one was to finish.
  StopScrollAnimation(/*atRest=*/!animate);
  const UiPoint from = scroll_;
  // Without a window (no clock) or with nowhere to go, an animated scroll
  // ends at once, as a running one would.
  if (!animate || window == nullptr || target == from) {
    SetScrollPos(target);
    if (animate) UnmuteIfAsked();
    if (done) done();
    return;
  }
  animationTarget_ = target;
  animationDone_ = std::move(done);
  // Both lambdas check the flag, so a box destroyed during the window's animation is never
  // touched.
  auto flag = GetWeakFlag();
  animation_ = window->StartAnimation(
      kScrollAnimationMs,
      [this, flag, from, target](double p) {
        if (flag.expired()) return;
        // Cubic ease-out. For example, p 0.5 gives 0.875, so scrolling from 0 to 200 reaches 175
        // halfway through the time.
        const double eased = 1 - std::pow(1 - p, 3);
        SetScrollPos({from.x + static_cast<int>(std::lround((target.x - from.x) * eased)),
                      from.y + static_cast<int>(std::lround((target.y - from.y) * eased))});
      },
      [this, flag, target] {
        if (flag.expired()) return;
        // Cleared first, so GetScrollTarget returns scroll_ again and StopScrollAnimation does
        // nothing.
        animation_ = 0;
        SetScrollPos(target);
        UnmuteIfAsked();
        std::function<void()> finished = std::move(animationDone_);
        animationDone_ = nullptr;
        if (finished) finished();
      });
}

bool ScrollableBox::OnMouseWheel(int steps) {
  if (!wheelEnabled_) return false;
  if (GetLayout() == LayoutKind::kHorizontal) {
    // False when there is nothing to scroll, telling the caller the wheel went unused.
    if (range_.cx == 0) return false;
    // Positive steps scroll toward the start, with no animation. For example, 1 step with a unit
    // of 30 moves 90 pixels.
    ScrollBy(-steps * hUnit_ * kWheelLines, 0, false);
  } else {
    if (range_.cy == 0) return false;
    ScrollBy(0, -steps * vUnit_ * kWheelLines, false);
  }
  return true;
}

bool ScrollableBox::OnKeyDown(int key, unsigned) {
  // Arrow keys are taken only when the box is enabled and takes keyboard input.
  if (!IsKeyboardEnabled() || !IsEnabled()) return false;
  switch (key) {
    case kKeyUp: LineUp(); return true;
    case kKeyDown: LineDown(); return true;
    case kKeyLeft: LineLeft(); return true;
    case kKeyRight: LineRight(); return true;
    default: return false;
  }
}

UiRect ScrollableBox::VBarRect() const {
  if (!vBarShown_) return {};
  const UiRect inner = rect_.Deflated(GetPadding());
  // The vertical bar runs the full inner height at the right edge, inside the padding.
  return {inner.right - LoadBarLook("vscrollbar").thickness, inner.top, inner.right, inner.bottom};
}

UiRect ScrollableBox::HBarRect() const {
  if (!hBarShown_) return {};
  const UiRect inner = rect_.Deflated(GetPadding());
  return {inner.left, inner.bottom - LoadBarLook("hscrollbar").thickness, inner.right, inner.bottom};
}

UiRect ScrollableBox::ThumbRect(bool vertical) const {
  const UiRect bar = vertical ? VBarRect() : HBarRect();
  const int track = vertical ? bar.Height() : bar.Width();
  const int view = vertical ? GetViewport().Height() : GetViewport().Width();
  // The viewport plus the range equals the content extent along that axis.
  const int total = view + (vertical ? range_.cy : range_.cx);
  if (track <= 0 || total <= 0) return {};
  // The thumb length is in proportion to viewport over content, with a scaled minimum of 16. For
  // example, track 200, view 200 and total 800 give 50; scroll 300 of a range of 600 then places
  // it at (200 - 50) * 300 / 600 = 75.
  const int length = std::max(GlobalManager::Scale(16), track * view / total);
  const int range = vertical ? range_.cy : range_.cx;
  const int offset = range > 0 ? (track - length) * (vertical ? scroll_.y : scroll_.x) / range : 0;
  return vertical ? UiRect{bar.left, bar.top + offset, bar.right, bar.top + offset + length}
                  : UiRect{bar.left + offset, bar.top, bar.left + offset + length, bar.bottom};
}

Control* ScrollableBox::FindControlAt(UiPoint point) {
  if (!IsVisible() || !rect_.Contains(point)) return nullptr;
  // Clicks on a shown bar go to the box, not to the children beneath it.
  if (VBarRect().Contains(point) || HBarRect().Contains(point)) return this;
  return Box::FindControlAt(point);
}

void ScrollableBox::OnMouseDown(UiPoint point) {
  Box::OnMouseDown(point);
  for (bool vertical : {true, false}) {
    if (ThumbRect(vertical).Contains(point)) {
      StopScrollAnimation(/*atRest=*/true);  // the hand takes over
      // 1 means a vertical drag and 2 a horizontal one; the offset where the drag began is
      // recorded.
      dragging_ = vertical ? 1 : 2;
      dragStart_ = vertical ? point.y : point.x;
      dragScrollStart_ = vertical ? scroll_.y : scroll_.x;
    }
  }
}

void ScrollableBox::OnMouseMove(UiPoint point) {
  if (dragging_ == 0) return;
  const bool vertical = dragging_ == 1;
  const UiRect bar = vertical ? VBarRect() : HBarRect();
  const UiRect thumb = ThumbRect(vertical);
  const int free = vertical ? bar.Height() - thumb.Height() : bar.Width() - thumb.Width();
  const int range = vertical ? range_.cy : range_.cx;
  if (free <= 0) return;
  const int moved = (vertical ? point.y : point.x) - dragStart_;
  // Thumb pixels become scroll pixels by range over free track. For example, free 150, range 600
  // and a move of 30 give +120; SetScrollPos clamps the result.
  const int value = dragScrollStart_ + moved * range / free;
  SetScrollPos(vertical ? UiPoint{scroll_.x, value} : UiPoint{value, scroll_.y});
}

void ScrollableBox::OnMouseUp(UiPoint point, bool inside) {
  // Any mouse release ends a drag.
  dragging_ = 0;
  Box::OnMouseUp(point, inside);
}

void ScrollableBox::OnMouseEnter() {
  // The bars show their hot look while the mouse is anywhere over the box.
  barHot_ = true;
  Box::OnMouseEnter();
}

void ScrollableBox::OnMouseLeave() {
  barHot_ = false;
  Box::OnMouseLeave();
}

void ScrollableBox::PaintBar(RenderContext& render, bool vertical) {
  const BarLook look = LoadBarLook(vertical ? "vscrollbar" : "hscrollbar");
  const UiRect bar = vertical ? VBarRect() : HBarRect();
  if (bar.IsEmpty()) return;
  // The hot image is used when hovered and one exists, otherwise the normal image; an empty choice
  // draws no background.
  const std::string& bk = barHot_ && !look.bkHot.empty() ? look.bkHot : look.bkNormal;
  if (!bk.empty() && (barHot_ || !look.bkNormal.empty())) DrawImageText(render, bk, bar);
  const std::string& thumb = barHot_ && !look.thumbHot.empty() ? look.thumbHot : look.thumbNormal;
  // The thumb is drawn whenever the bar is shown.
  DrawImageText(render, thumb, ThumbRect(vertical));
}

void ScrollableBox::PaintChildren(RenderContext& render, const UiRect& clip) {
  Box::PaintChildren(render, clip);
  // Bars are painted after the children, so they sit on top.
  if (vBarShown_) PaintBar(render, true);
  if (hBarShown_) PaintBar(render, false);
}

// ---------------------------------------------------------------- ListBox

bool ListBox::SelectItem(int index, bool takeFocus, bool trigger) {
  if (index < 0 || index >= GetCount()) return false;
  const int old = current_;
  // Selecting the current item again only moves the focus and sends no event.
  if (index == old) {
    if (takeFocus) SetFocus();
    return true;
  }
  // With no previous selection (-1), GetItemAt gives null. Items that are not ListContainerElement
  // are skipped.
  if (auto* previous = dynamic_cast<ListContainerElement*>(GetItemAt(old))) previous->Selected(false, false);
  current_ = index;
  // Called without trigger, so the element does not call back into SelectItem.
  if (auto* item = dynamic_cast<ListContainerElement*>(GetItemAt(index))) item->Selected(true, false);
  if (takeFocus) SetFocus();
  // The new index goes in the first parameter and the old one, possibly -1, in the second.
  if (trigger) SendEvent(kEventSelect, static_cast<WPARAM>(index), old);
  return true;
}

void ListBox::OnItemsChanged() {
  // The first element that is flagged selected becomes current; flags on any later ones are left
  // as they are.
  current_ = -1;
  for (int i = 0; i < GetCount(); ++i) {
    auto* item = dynamic_cast<ListContainerElement*>(GetItemAt(i));
    if (item != nullptr && item->IsSelected()) {
      current_ = i;
      break;
    }
  }
}

void ListBox::OnLayoutDone(bool canScrollVertically) {
  // Offsets are rebuilt only when the list can scroll vertically; otherwise the previous ones
  // remain.
  if (!canScrollVertically) return;
  topOffsets_.clear();
  int offset = 0;
  for (int i = 0; i < GetCount(); ++i) {
    Control* item = GetItemAt(i);
    if (!item->IsVisible()) continue;
    topOffsets_.push_back(offset);
    // Offsets from the top of the first visible item, built from the heights just assigned plus
    // the gap between children.
    offset += item->GetPos().Height() + GetChildMargin();
  }
}

// ---------------------------------------------------------------- ListContainerElement

void ListContainerElement::SetAttribute(const std::string& name, const std::string& value) {
  if (name == "selectednormalcolor") {
    selectedNormalColor_ = value;
    Invalidate();
  } else if (name == "selected") {
    // Setting selection through the skin does not trigger and does not go through the owner list.
    Selected(ParseBoolText(value), false);
  } else {
    Box::SetAttribute(name, value);
  }
}

ListBox* ListContainerElement::GetOwnerList() const { return dynamic_cast<ListBox*>(GetParent()); }

int ListContainerElement::GetIndex() const {
  ListBox* list = GetOwnerList();
  return list != nullptr ? list->GetItemIndex(this) : -1;
}

void ListContainerElement::Selected(bool selected, bool trigger) {
  // A triggered selection goes through the owner list, which deselects the previous item, sets
  // this element's flag and sends the event. Without an owner list, only the flag changes.
  if (trigger && selected) {
    if (ListBox* list = GetOwnerList()) {
      list->SelectItem(GetIndex(), false, true);
      return;
    }
  }
  selected_ = selected;
  Invalidate();
}

void ListContainerElement::Activate() {
  // Checked after each step, because selection or focus handlers may destroy this element.
  auto alive = GetWeakFlag();
  if (!selected_) Selected(true, true);
  // The list takes the focus from its item, when it takes keyboard input.
  if (ListBox* list = GetOwnerList(); list != nullptr && list->IsKeyboardEnabled() && !alive.expired()) {
    list->SetFocus();
  }
  if (!alive.expired()) SendEvent(kEventClick);
}

void ListContainerElement::PaintStatusColor(RenderContext& render) {
  // When selected and not pushed, the selected colour replaces the status colour. An unknown
  // colour paints nothing and skips the base painting.
  if (selected_ && GetState() != ControlState::kPushed && !selectedNormalColor_.empty()) {
    if (auto color = LookupColor(selectedNormalColor_)) render.FillRect(rect_, *color);
    return;
  }
  Box::PaintStatusColor(render);
}

}  // namespace ui
