// The image strings of skins: a bare file name, or key='value' pairs
// separated by blanks: file, source, dest, corner (l,t,r,b) and fade (0-255).
#pragma once

#include <optional>
#include <string>

#include "kit/draw/geometry.h"

namespace ui {

struct ImageAttribute {
  std::string file;
  std::optional<UiRect> source;  // in image pixels
  std::optional<UiRect> dest;    // in control pixels at 96 DPI
  UiRect corner;                 // borders kept unstretched, in image pixels
  int fade = 255;

  bool operator==(const ImageAttribute&) const = default;
};

ImageAttribute ParseImageAttribute(const std::string& text);

}  // namespace ui
