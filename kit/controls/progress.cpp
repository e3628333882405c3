/*
 * Reads the bar's range, value and fill look from skin attributes, and turns the value into a
 * filled part of the control's rectangle when painting. The value is stored as given and held
 * within the range only when that part is computed. The fill goes over the label's status image:
 * first the progress colour, then the progress image clipped to the part.
 */
#include "kit/controls/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "kit/draw/render.h"

namespace ui {

namespace {
// An int from skin text; out-of-range text is held at the int's limits.
int ParseBoundedInt(const std::string& text) {
  // Text that is not a number gives 0.
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
}  // namespace

void Progress::SetAttribute(const std::string& name, const std::string& value) {
  if (name == "hor") {
    horizontal_ = ParseBoolText(value);
  } else if (name == "min") {
    min_ = ParseBoundedInt(value);
  } else if (name == "max") {
    max_ = ParseBoundedInt(value);
  } else if (name == "value") {
    SetValue(std::atof(value.c_str()));
  } else if (name == "progresscolor") {
    progressColor_ = value;
  } else if (name == "progressimage") {
    progressImage_ = value;
  } else {
    Label::SetAttribute(name, value);
  }
  // Every attribute repaints, including those passed on to Label.
  Invalidate();
}

void Progress::SetValue(double value) {
  value_ = value;
  Invalidate();
}

UiRect Progress::ProgressRect() const {
  // An empty or inverted range draws no fill at all.
  if (max_ <= min_) return {};
  // The range is taken in double: max - min may not fit an int.
  const double fraction = (value_ - min_) / (static_cast<double>(max_) - min_);
  // A NaN value draws nothing; values outside the range fill nothing or everything. For example,
  // min 0, max 200 and value 50 give 0.25, which is 25 pixels of a 100-pixel bar.
  const double ratio = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
  UiRect r = rect_;
  if (horizontal_) {
    r.right = r.left + static_cast<int>(std::lround(rect_.Width() * ratio));
  } else {
    // A vertical bar fills upward from the bottom edge.
    r.top = r.bottom - static_cast<int>(std::lround(rect_.Height() * ratio));
  }
  return r;
}

void Progress::PaintStatusImage(RenderContext& render) {
  Label::PaintStatusImage(render);
  const UiRect part = ProgressRect();
  if (part.IsEmpty()) return;
  if (auto color = LookupColor(progressColor_)) render.FillRect(part, *color);
  if (!progressImage_.empty()) {
    render.PushClip(part);
    // The image is laid out over the whole control and only uncovered by the clip, so it is
    // revealed rather than squeezed as the value grows.
    DrawImageText(render, progressImage_, rect_);
    render.PopClip();
  }
}

}  // namespace ui
