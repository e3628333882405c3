// Drawing with Cairo and Pango: filled rectangles, images (source, dest,
// nine-slice corners, fade) and text in the skin's fonts.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/geometry.h"
#include "kit/ui/global_manager.h"
#include "kit/ui/image_attribute.h"

namespace ui {

// A decoded image shared by every control that draws it.
class Image {
 public:
  explicit Image(cairo_surface_t* surface);
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  cairo_surface_t* surface() const { return surface_; }
  int width() const;
  int height() const;

 private:
  cairo_surface_t* surface_;
};

// Images by resource path, decoded once; dropped on a skin reload.
class ImageCache {
 public:
  // Null when the resource is missing or not a PNG.
  static std::shared_ptr<Image> Get(const std::string& resourcePath);
  static void Clear();
};

// Text layout flags.
enum TextStyle : unsigned {
  kTextLeft = 0,
  kTextCenter = 1u << 0,
  kTextRight = 1u << 1,
  kTextTop = 0,
  kTextVCenter = 1u << 2,
  kTextBottom = 1u << 3,
  kTextSingleLine = 1u << 4,
};

// Measures text in a font (its size is DPI-scaled here, like every drawing
// of text); maxWidth
// below 0 means unbounded. Multi-line text wraps at maxWidth.
UiSize MeasureText(const std::string& text, const FontInfo& font, int maxWidth, bool singleLine);

// Where a caret may stand in one line of text: the byte offsets of the
// character boundaries (whole characters as a reader sees them, a base
// letter with its combining marks being one), from 0 to text.size(), and
// the x of each from the text's left edge.
struct CaretStops {
  std::vector<size_t> offsets;
  std::vector<int> xs;
  int Width() const { return xs.empty() ? 0 : xs.back(); }
};
CaretStops MeasureCaretStops(const std::string& text, const FontInfo& font);

class RenderContext {
 public:
  explicit RenderContext(cairo_t* cr);
  cairo_t* cairo() const { return cr_; }

  void FillRect(const UiRect& rect, uint32_t argb);
  // Draws image into the control rectangle: dest (already scaled) places it
  // inside, source picks a part, corner keeps borders unstretched.
  void DrawImage(const Image& image, const ImageAttribute& attribute, const UiRect& controlRect,
                 int alpha = 255);
  void DrawText(const std::string& text, const UiRect& rect, const FontInfo& font, uint32_t argb,
                unsigned style);

  // Clipping and group opacity; each Push needs its Pop.
  void PushClip(const UiRect& rect);
  void PopClip();
  void PushAlpha();
  void PopAlpha(int alpha);

 private:
  cairo_t* cr_;
};

void SetSourceArgb(cairo_t* cr, uint32_t argb);

}  // namespace ui
