// Selectable buttons: Option (one selected per named group in a window)
// and CheckBox (toggles), with their selected images and text colours.
#pragma once

#include <string>

#include "kit/ui/label.h"

namespace ui {

class Option : public Button {
 public:
  // The text stands beside the option's mark (the image at the left edge,
  // with the text padding), not centred across the option.
  Option();
  ~Option() override;
  std::string GetType() const override { return "Option"; }
  void SetAttribute(const std::string& name, const std::string& value) override;
  void SetWindow(Window* window, Box* parent) override;

  const std::string& GetGroup() const { return group_; }
  void SetGroup(const std::string& group);
  bool IsSelected() const { return selected_; }
  // Selects or clears; selecting clears the others of the group. With
  // trigger the select or unselect event is raised.
  virtual void Selected(bool selected, bool trigger = true);
  void Activate() override;

 protected:
  void PaintStatusImage(RenderContext& render) override;
  std::string TextColorForState() const override;

 private:
  std::string group_;
  bool selected_ = false;
  std::string selectedImages_[4];
  std::string selectedTextColor_;
};

class CheckBox : public Option {
 public:
  std::string GetType() const override { return "CheckBox"; }
};

}  // namespace ui
