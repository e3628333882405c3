// Skin images by resource path, decoded once and shared by every control
// that draws them; dropped when the skin's styles are dropped.
#pragma once

#include <memory>
#include <string>

#include "kit/draw/render.h"

namespace ui {

class ImageCache {
 public:
  // Null when the resource is missing or not a PNG.
  static std::shared_ptr<Image> Get(const std::string& resourcePath);
  static void Clear();
};

}  // namespace ui
