// Containers: Box lays its children over each other, HBox and VBox in a
// row or a column, TabBox shows one child, the scrolling boxes move their
// children under a viewport with scroll bars, and the lists select items.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/controls/control.h"

namespace ui {

enum class LayoutKind { kFloat, kHorizontal, kVertical };

class Box : public Control {
 public:
  explicit Box(LayoutKind layout = LayoutKind::kFloat);
  ~Box() override;
  std::string GetType() const override { return "Box"; }

  void SetAttribute(const std::string& name, const std::string& value) override;
  void SetWindow(Window* window, Box* parent) override;
  Control* FindSubControl(const std::string& name) override;
  Control* FindControlAt(UiPoint point) override;

  bool Add(std::unique_ptr<Control> control);
  bool AddAt(std::unique_ptr<Control> control, int index);
  // Removes (and destroys) the child; false when it is not a child.
  bool Remove(Control* control);
  bool RemoveAt(int index);
  void RemoveAll();
  int GetCount() const { return static_cast<int>(items_.size()); }
  Control* GetItemAt(int index) const;
  int GetItemIndex(const Control* control) const;

  LayoutKind GetLayout() const { return layout_; }
  const UiRect& GetPadding() const { return padding_; }
  void SetPadding(const UiRect& padding);  // device pixels
  int GetChildMargin() const { return childMargin_; }
  void SetChildMargin(int margin);  // device pixels; may be negative

  UiSize EstimateSize(UiSize available) override;
  void SetPos(const UiRect& rect) override;

 protected:
  // Places the children inside content (the rectangle less the padding)
  // and returns the extent they take along the layout's axis.
  UiSize ArrangeChildren(const UiRect& content);
  UiSize EstimateContent(UiSize available);
  void PaintChildren(RenderContext& render, const UiRect& clip) override;
  // The visible rectangle children are clipped to.
  virtual UiRect GetViewport() const { return rect_; }
  // Whether a column too short for its children shortens one whose text can
  // be cut; a box that scrolls lets them overflow instead.
  virtual bool KeepsChildrenInside() const { return true; }
  virtual void OnItemsChanged() {}

  std::vector<std::unique_ptr<Control>> items_;

 private:
  LayoutKind layout_;
  UiRect padding_;
  int childMargin_ = 0;
};

class HBox : public Box {
 public:
  HBox() : Box(LayoutKind::kHorizontal) {}
  std::string GetType() const override { return "HBox"; }
};

class VBox : public Box {
 public:
  VBox() : Box(LayoutKind::kVertical) {}
  std::string GetType() const override { return "VBox"; }
};

// Shows the selected child only.
class TabBox : public Box {
 public:
  TabBox() : Box(LayoutKind::kFloat) {}
  std::string GetType() const override { return "TabBox"; }
  void SetAttribute(const std::string& name, const std::string& value) override;
  int GetCurSel() const { return current_; }
  bool SelectItem(int index);
  bool SelectItem(const Control* control) { return SelectItem(GetItemIndex(control)); }

 protected:
  void OnItemsChanged() override;

 private:
  int current_ = -1;
  int initial_ = 0;
  bool chosen_ = false;
};

// A box whose content may be larger than itself: it scrolls, shows scroll
// bars styled by the classes "vscrollbar" and "hscrollbar", and reports
// scroll changes.
class ScrollableBox : public Box {
 public:
  explicit ScrollableBox(LayoutKind layout);
  std::string GetType() const override { return "ScrollableBox"; }
  void SetAttribute(const std::string& name, const std::string& value) override;
  Control* FindControlAt(UiPoint point) override;

  UiPoint GetScrollPos() const { return scroll_; }
  UiSize GetScrollRange() const { return range_; }
  // Sets the offset (clamped to the range); reports a scroll change unless
  // reports are muted.
  void SetScrollPos(UiPoint pos);
  // Where the box is heading: the target of the running animated scroll,
  // clamped to the range, else the offset itself. Moves start from here.
  UiPoint GetScrollTarget() const;
  // Moves by a number of pixels from where the box is heading. A move stops
  // the running animated scroll where it is; done runs once when the move
  // ends: at its last step, when nothing had to move, or when a later move
  // replaces it (then short of its target).
  void ScrollBy(int dx, int dy, bool animate, std::function<void()> done = {});
  // Line moves: by pixels, or by one scroll unit ("vscrollunit",
  // "hscrollunit"; 30 at 96 DPI by default) when pixels is 0.
  void LineUp(int pixels = 0, bool animate = false) { ScrollBy(0, -(pixels > 0 ? pixels : vUnit_), animate); }
  void LineDown(int pixels = 0, bool animate = false) { ScrollBy(0, pixels > 0 ? pixels : vUnit_, animate); }
  void LineLeft(int pixels = 0, bool animate = false) { ScrollBy(-(pixels > 0 ? pixels : hUnit_), 0, animate); }
  void LineRight(int pixels = 0, bool animate = false) { ScrollBy(pixels > 0 ? pixels : hUnit_, 0, animate); }
  int GetHorScrollUnit() const { return hUnit_; }
  int GetVerScrollUnit() const { return vUnit_; }
  // Unmuting also drops a pending UnmuteAfterAnimation.
  void SetScrollReportsMuted(bool muted);
  bool AreScrollReportsMuted() const { return reportsMuted_; }
  // Unmutes the reports when the box comes to rest: the running (or next)
  // animated scroll ends, or a move without animation or a drag of the
  // thumb stops it. An animated scroll that replaces it carries the
  // request on to its own end.
  void UnmuteAfterAnimation() { unmuteAfterAnimation_ = true; }
  bool IsAnimating() const { return animation_ != 0; }
  void SetVScrollBarVisible(bool visible);
  void SetHScrollBarVisible(bool visible);
  bool IsVScrollBarShown() const { return vBarShown_; }
  void SetMouseWheelEnabled(bool enabled) { wheelEnabled_ = enabled; }

  void SetPos(const UiRect& rect) override;
  bool OnMouseWheel(int steps) override;
  // Arrow keys move by a line while the box takes keyboard input.
  bool OnKeyDown(int key, unsigned modifiers = kModNone) override;
  void OnMouseDown(UiPoint point) override;
  void OnMouseMove(UiPoint point) override;
  void OnMouseUp(UiPoint point, bool inside) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;

 protected:
  UiRect GetViewport() const override;
  bool KeepsChildrenInside() const override { return false; }
  void PaintChildren(RenderContext& render, const UiRect& clip) override;
  // Called after each layout with the children placed.
  virtual void OnLayoutDone(bool canScrollVertically);

 private:
  struct BarLook {
    int thickness = 0;
    std::string thumbNormal, thumbHot, bkNormal, bkHot;
  };
  BarLook LoadBarLook(const char* className) const;
  UiRect VBarRect() const;
  UiRect HBarRect() const;
  UiRect ThumbRect(bool vertical) const;
  void PaintBar(RenderContext& render, bool vertical);
  // Drops the running animated scroll where it is and runs its done; atRest
  // also answers a pending UnmuteAfterAnimation.
  void StopScrollAnimation(bool atRest);
  void UnmuteIfAsked();

  UiPoint scroll_;
  UiSize range_;
  UiSize content_;
  int vUnit_;
  int hUnit_;
  bool vBarEnabled_ = false;
  bool hBarEnabled_ = false;
  bool vBarShown_ = false;
  bool hBarShown_ = false;
  bool wheelEnabled_ = true;
  bool reportsMuted_ = false;
  bool unmuteAfterAnimation_ = false;
  bool barHot_ = false;
  int dragging_ = 0;  // 0 none, 1 vertical thumb, 2 horizontal thumb
  int dragStart_ = 0;
  int dragScrollStart_ = 0;
  int animation_ = 0;
  UiPoint animationTarget_;
  std::function<void()> animationDone_;
};

class ListContainerElement;

// A scrolling list with one selected item.
// Lists take the keyboard focus unless their keyboard input is switched off.
class ListBox : public ScrollableBox {
 public:
  explicit ListBox(LayoutKind layout = LayoutKind::kVertical) : ScrollableBox(layout) { SetKeyboardEnabled(true); }
  std::string GetType() const override { return "ListBox"; }
  int GetCurSel() const { return current_; }
  // Selects the item; the select event is raised by the list (wParam the
  // new index, lParam the old one) when trigger is true.
  bool SelectItem(int index, bool takeFocus = false, bool trigger = true);
  // Top offset of each item after the last layout in which the list could
  // scroll vertically (each offset adds the previous item's height and the
  // child margin); kept while the list cannot scroll.
  const std::vector<int>& GetItemTopOffsets() const { return topOffsets_; }

 protected:
  void OnItemsChanged() override;
  void OnLayoutDone(bool canScrollVertically) override;

 private:
  int current_ = -1;
  std::vector<int> topOffsets_;
};

class VListBox : public ListBox {
 public:
  VListBox() : ListBox(LayoutKind::kVertical) {}
  std::string GetType() const override { return "VListBox"; }
};

// The horizontal scrolling list.
class HListBox : public ListBox {
 public:
  HListBox() : ListBox(LayoutKind::kHorizontal) {}
  std::string GetType() const override { return "HListBox"; }
};

// An item of a list: clicking it selects it in its list; its colours show
// hot, pushed and selected looks.
class ListContainerElement : public Box {
 public:
  ListContainerElement() : Box(LayoutKind::kFloat) {}
  std::string GetType() const override { return "ListContainerElement"; }
  void SetAttribute(const std::string& name, const std::string& value) override;
  bool IsSelected() const { return selected_; }
  // Marks the item; with trigger the owner list selects it and reports.
  void Selected(bool selected, bool trigger);
  ListBox* GetOwnerList() const;
  int GetIndex() const;
  void Activate() override;

 protected:
  void PaintStatusColor(RenderContext& render) override;

 private:
  bool selected_ = false;
  std::string selectedNormalColor_;
};

}  // namespace ui
