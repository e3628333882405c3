// A font as the skin names it; drawing scales its size to the screen.
#pragma once

#include <string>

namespace ui {

struct FontInfo {
  std::string face;  // resolved family ("system" becomes the installed face)
  int size = 12;     // pixel height at 96 DPI
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

}  // namespace ui
