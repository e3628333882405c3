// A progress bar: a value between min and max drawn as a filled part over
// the background, horizontal or vertical.
#pragma once

#include <string>

#include "kit/controls/label.h"

namespace ui {

class Progress : public Label {
 public:
  std::string GetType() const override { return "Progress"; }
  void SetAttribute(const std::string& name, const std::string& value) override;
  double GetValue() const { return value_; }
  void SetValue(double value);
  int GetMinValue() const { return min_; }
  int GetMaxValue() const { return max_; }
  bool IsHorizontal() const { return horizontal_; }

 protected:
  void PaintStatusImage(RenderContext& render) override;

 private:
  UiRect ProgressRect() const;

  bool horizontal_ = true;
  int min_ = 0;
  int max_ = 100;
  double value_ = 0;
  std::string progressColor_;
  std::string progressImage_;
};

}  // namespace ui
