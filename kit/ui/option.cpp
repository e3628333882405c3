/*
 * Implements Option, a Button with a selected flag. Within a window it keeps at most one member of
 * each named group selected, through the window's group registry (AddOptionToGroup,
 * RemoveOptionFromGroup, GetOptionGroup). Registration follows both the group name and the owning
 * window, so SetGroup, SetWindow and the destructor keep the registry in step. Selecting a grouped
 * option clears the others before its own event is sent, and while it is selected painting uses
 * the selected images and text colour.
 */
#include "kit/ui/option.h"

#include <algorithm>

#include "kit/ui/render.h"
#include "kit/ui/window.h"

namespace ui {

Option::Option() { textStyle_ = kTextLeft | kTextVCenter | kTextSingleLine; }

Option::~Option() {
  if (GetWindow() != nullptr && !group_.empty()) GetWindow()->RemoveOptionFromGroup(group_, this);
}

void Option::SetAttribute(const std::string& name, const std::string& value) {
  if (name == "group") {
    SetGroup(value);
  } else if (name == "selected") {
    // Setting it from markup raises no events, but selecting still clears the other members of the
    // group.
    Selected(ParseBoolText(value), false);
  } else if (name == "selectednormalimage") {
    // The array is indexed by ControlState, one slot for each of the four states set here.
    selectedImages_[static_cast<int>(ControlState::kNormal)] = value;
  } else if (name == "selectedhotimage") {
    selectedImages_[static_cast<int>(ControlState::kHot)] = value;
  } else if (name == "selectedpushedimage") {
    selectedImages_[static_cast<int>(ControlState::kPushed)] = value;
  } else if (name == "selecteddisabledimage") {
    selectedImages_[static_cast<int>(ControlState::kDisabled)] = value;
  } else if (name == "selectedtextcolor" || name == "selectednormaltextcolor") {
    selectedTextColor_ = value;
  } else {
    Button::SetAttribute(name, value);
  }
  // Runs after every attribute, including the ones forwarded to Button.
  Invalidate();
}

void Option::SetWindow(Window* window, Box* parent) {
  // The option leaves the old window's group first, while GetWindow() still returns that window.
  if (GetWindow() != window && GetWindow() != nullptr && !group_.empty()) {
    GetWindow()->RemoveOptionFromGroup(group_, this);
  }
  // This is worked out before the base call, because after it GetWindow() already equals window.
  const bool joining = GetWindow() != window;
  Button::SetWindow(window, parent);
  if (joining && window != nullptr && !group_.empty()) window->AddOptionToGroup(group_, this);
}

void Option::SetGroup(const std::string& group) {
  if (GetWindow() != nullptr && !group_.empty()) GetWindow()->RemoveOptionFromGroup(group_, this);
  group_ = group;
  if (GetWindow() != nullptr && !group_.empty()) GetWindow()->AddOptionToGroup(group_, this);
}

void Option::Selected(bool selected, bool trigger) {
  // Setting the same state again does nothing: no group clearing and no event.
  if (selected_ == selected) return;
  selected_ = selected;
  Invalidate();
  // A select or unselect handler may destroy this option, so the flag is checked before the option
  // touches itself again.
  auto alive = GetWeakFlag();
  if (selected && GetWindow() != nullptr && !group_.empty()) {
    if (const std::vector<Option*>* members = GetWindow()->GetOptionGroup(group_)) {
      Window* window = GetWindow();
      const std::string group = group_;
      // The window, group name and members are copied because unselect handlers may change group_
      // or the registry's vector while the loop runs.
      const std::vector<Option*> others = *members;
      for (Option* other : others) {
        // An unselect handler may have removed members since the copy was taken.
        const std::vector<Option*>* live = window->GetOptionGroup(group);
        if (other == this || live == nullptr || std::find(live->begin(), live->end(), other) == live->end()) continue;
        // The recursive call clears the flag only; with selected false it skips this group loop.
        if (other->IsSelected()) other->Selected(false, trigger);
      }
    }
  }
  // The others' unselect events therefore come before this option's select event.
  if (trigger && !alive.expired()) SendEvent(selected ? kEventSelect : kEventUnSelect);
}

void Option::Activate() {
  if (!IsEnabled()) return;
  auto alive = GetWeakFlag();
  // An ungrouped option toggles. A grouped one can only be selected by a click, so clicking a
  // selected member changes nothing, though Button::Activate still runs.
  if (group_.empty()) {
    Selected(!selected_, true);
  } else if (!selected_) {
    Selected(true, true);
  }
  if (!alive.expired()) Button::Activate();
}

void Option::PaintStatusImage(RenderContext& render) {
  if (!selected_) {
    Button::PaintStatusImage(render);
    return;
  }
  const std::string& normal = selectedImages_[static_cast<int>(ControlState::kNormal)];
  std::string image = selectedImages_[static_cast<int>(GetState())];
  // Example: in the hot state with no hot image, the selected normal image is used. If that is
  // empty too, the button's own images are drawn.
  if (image.empty()) image = normal;
  if (image.empty()) {
    Button::PaintStatusImage(render);
    return;
  }
  DrawImageText(render, image, rect_);
}

std::string Option::TextColorForState() const {
  // A disabled option uses the button's colour even while selected.
  if (selected_ && !selectedTextColor_.empty() && GetState() != ControlState::kDisabled) return selectedTextColor_;
  return Button::TextColorForState();
}

}  // namespace ui
