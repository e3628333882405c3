#include "kit/draw/image_attribute.h"

#include <algorithm>
#include <cstdlib>

namespace ui {

// Parses a skin image string. Text without a single quote is taken whole as the file name.
// Otherwise each key='value' pair is read in turn, and a later pair overrides an earlier one with
// the same key.
ImageAttribute ParseImageAttribute(const std::string& text) {
  ImageAttribute image;
  if (text.find('\'') == std::string::npos) {
    image.file = text;
    return image;
  }
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const size_t eq = text.find('=', i);
    if (eq == std::string::npos) break;
    std::string key = text.substr(i, eq - i);
    // Blanks are removed from the key, so "file = 'a.png'" still reads as file. Unknown keys are
    // skipped.
    key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
    const size_t open = text.find('\'', eq);
    if (open == std::string::npos) break;
    const size_t close = text.find('\'', open + 1);
    // A value with no closing quote ends parsing; the pairs read before it are kept.
    if (close == std::string::npos) break;
    const std::string value = text.substr(open + 1, close - open - 1);
    i = close + 1;
    if (key == "file" || key == "res") {
      image.file = value;
    } else if (key == "source") {
      image.source = ParseRectText(value);
    } else if (key == "dest") {
      image.dest = ParseRectText(value);
    } else if (key == "corner") {
      image.corner = ParseRectText(value);
    } else if (key == "fade") {
      const std::vector<int> fade = ParseIntList(value);
      // Only the first number counts, held to 0..255: "300" gives 255, and a value with no number
      // gives 0.
      image.fade = fade.empty() ? 0 : std::clamp(fade[0], 0, 255);
    }
  }
  return image;
}

}  // namespace ui
