/*
 * Wraps Cairo and Pango for the kit: it decodes PNGs into owned surfaces, lays out text for
 * measuring and drawing, and provides RenderContext. RenderContext fills rectangles, draws images
 * stretched or in nine slices, draws text, and nests clips and alpha groups on one cairo_t.
 * Measuring uses a private 1x1 context, but every layout comes from CreateLayout with the same
 * font options as drawing. PushClip and PushAlpha save state that PopClip and PopAlpha restore, so
 * these calls must pair in reverse order.
 */
#include "kit/draw/render.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>

#include "kit/draw/draw_settings.h"

namespace ui {

Image::Image(cairo_surface_t* surface) : surface_(surface) {}
// The image owns the surface it was given and drops its reference here.
Image::~Image() { cairo_surface_destroy(surface_); }
int Image::width() const { return cairo_image_surface_get_width(surface_); }
int Image::height() const { return cairo_image_surface_get_height(surface_); }

namespace {

struct PngReader {
  const std::string* bytes;
  size_t offset = 0;
  static cairo_status_t Read(void* closure, unsigned char* data, unsigned int length) {
    auto* self = static_cast<PngReader*>(closure);
    // Asking for more bytes than remain fails the read, so a truncated PNG fails to decode.
    if (self->bytes->size() - self->offset < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, self->bytes->data() + self->offset, length);
    self->offset += length;
    return CAIRO_STATUS_SUCCESS;
  }
};

void ApplyFontOptions(PangoContext* context) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, DrawSettings::GetTextAntialias() ? CAIRO_ANTIALIAS_GRAY
                                                                              : CAIRO_ANTIALIAS_DEFAULT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
}

// A layout for text in font; width below 0 leaves lines unbounded.
PangoLayout* CreateLayout(cairo_t* cr, const std::string& text, const FontInfo& font, int width,
                          unsigned style) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  ApplyFontOptions(pango_layout_get_context(layout));
  // The layout was created with the context's old options; this makes it take the ones just set.
  pango_layout_context_changed(layout);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, font.face.empty() ? "Sans" : font.face.c_str());
  // Absolute size is in Pango units of device pixels: a 12 px font at scale 1.5 becomes 18 *
  // PANGO_SCALE. A size that scales to 0 still gets 1 px.
  pango_font_description_set_absolute_size(desc, std::max(1, DrawSettings::Scale(font.size)) * PANGO_SCALE);
  pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  if (font.underline) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  // With a width, a single line ends in an ellipsis when too long. Otherwise lines wrap at words,
  // breaking inside a word only when it alone is too wide.
  if (width >= 0) {
    pango_layout_set_width(layout, width * PANGO_SCALE);
    if ((style & kTextSingleLine) != 0) {
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    } else {
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
  }
  PangoAlignment alignment = PANGO_ALIGN_LEFT;
  if ((style & kTextCenter) != 0) alignment = PANGO_ALIGN_CENTER;
  // Right is checked last, so a style with both center and right aligns right.
  if ((style & kTextRight) != 0) alignment = PANGO_ALIGN_RIGHT;
  pango_layout_set_alignment(layout, alignment);
  return layout;
}

cairo_t* MeasuringContext() {
  // Created once and kept for the process: a target for layouts that are only measured.
  static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  static cairo_t* cr = cairo_create(surface);
  return cr;
}

}  // namespace

std::shared_ptr<Image> DecodePng(const std::string& bytes) {
  PngReader reader{&bytes};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(&PngReader::Read, &reader);
  // On failure Cairo returns an error surface, not null; it is released and null is returned.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return std::make_shared<Image>(surface);
}

UiSize MeasureText(const std::string& text, const FontInfo& font, int maxWidth, bool singleLine) {
  if (text.empty()) return {};
  PangoLayout* layout =
      CreateLayout(MeasuringContext(), text, font, singleLine ? -1 : maxWidth, singleLine ? static_cast<unsigned>(kTextSingleLine) : 0u);
  int w = 0;
  int h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  g_object_unref(layout);
  if (maxWidth >= 0) w = std::min(w, maxWidth);
  return {w, h};
}

CaretStops MeasureCaretStops(const std::string& text, const FontInfo& font) {
  CaretStops stops;
  if (text.empty()) {
    // Empty text still has one caret stop, at offset 0 and x 0.
    stops.offsets.push_back(0);
    stops.xs.push_back(0);
    return stops;
  }
  PangoLayout* layout = CreateLayout(MeasuringContext(), text, font, -1, kTextSingleLine);
  int count = 0;
  const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout, &count);
  // count is the number of characters plus one (the end).
  const char* begin = text.c_str();
  const char* p = begin;
  for (int i = 0; i < count; ++i) {
    const size_t offset = static_cast<size_t>(p - begin);
    const bool atEnd = offset >= text.size();
    // Stops fall only where Pango allows a cursor, so a character with combining marks is one
    // stop; the start and the end are always stops. For "ab" the offsets are 0, 1 and 2.
    if (attrs[i].is_cursor_position || i == 0 || atEnd) {
      PangoRectangle pos;
      pango_layout_index_to_pos(layout, static_cast<int>(std::min(offset, text.size())), &pos);
      stops.offsets.push_back(std::min(offset, text.size()));
      stops.xs.push_back(PANGO_PIXELS(pos.x));
    }
    if (atEnd) break;
    p = g_utf8_next_char(p);
  }
  if (stops.offsets.back() != text.size()) {
    // Text Pango could not read whole (invalid UTF-8): the end is a stop.
    int w = 0;
    int h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    stops.offsets.push_back(text.size());
    stops.xs.push_back(w);
  }
  g_object_unref(layout);
  // Monotonic, so a position maps to one stop.
  for (size_t i = 1; i < stops.xs.size(); ++i) stops.xs[i] = std::max(stops.xs[i], stops.xs[i - 1]);
  return stops;
}

void SetSourceArgb(cairo_t* cr, uint32_t argb) {
  // Example: 0x80ff0000 gives red 1.0, green and blue 0, and alpha 128/255, about 0.5.
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xff) / 255.0, ((argb >> 8) & 0xff) / 255.0, (argb & 0xff) / 255.0,
                        ((argb >> 24) & 0xff) / 255.0);
}

RenderContext::RenderContext(cairo_t* cr) : cr_(cr) {
  // The switch that smooths text also selects good antialiasing for shapes drawn through this
  // context.
  cairo_set_antialias(cr_, DrawSettings::GetTextAntialias() ? CAIRO_ANTIALIAS_GOOD : CAIRO_ANTIALIAS_DEFAULT);
}

void RenderContext::FillRect(const UiRect& rect, uint32_t argb) {
  if (rect.IsEmpty()) return;
  SetSourceArgb(cr_, argb);
  cairo_rectangle(cr_, rect.left, rect.top, rect.Width(), rect.Height());
  cairo_fill(cr_);
}

namespace {

void DrawSlice(cairo_t* cr, cairo_surface_t* surface, const UiRect& src, const UiRect& dst, double alpha) {
  // An empty source also avoids dividing by a zero width in the scale below.
  if (src.IsEmpty() || dst.IsEmpty()) return;
  cairo_save(cr);
  cairo_rectangle(cr, dst.left, dst.top, dst.Width(), dst.Height());
  cairo_clip(cr);
  cairo_translate(cr, dst.left, dst.top);
  // Maps the slice's origin to dst's corner and stretches it: a 40 px slice drawn into 310 px
  // scales by 7.75.
  cairo_scale(cr, static_cast<double>(dst.Width()) / src.Width(), static_cast<double>(dst.Height()) / src.Height());
  // A view of just the slice, so that filtering at its edges never pulls in
  // the pixels next to it.
  cairo_surface_t* slice = cairo_surface_create_for_rectangle(surface, src.left, src.top, src.Width(), src.Height());
  cairo_set_source_surface(cr, slice, 0, 0);
  // PAD repeats the slice's edge pixels past its border, so stretched edges stay solid instead of
  // blending into transparency.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
  cairo_surface_destroy(slice);
}

}  // namespace

void RenderContext::DrawImage(const Image& image, const ImageAttribute& attribute, const UiRect& controlRect,
                              int alpha) {
  const UiRect whole{0, 0, image.width(), image.height()};
  // The source is clipped to the image; a source wholly outside it draws nothing.
  UiRect src = attribute.source ? attribute.source->Intersect(whole) : whole;
  if (src.IsEmpty()) return;
  UiRect dst = controlRect;
  if (attribute.dest) {
    const UiRect& d = *attribute.dest;
    // dest offsets are at 96 DPI from the control's corner: dest 0,0,16,16 at scale 1.5 on a
    // control at (10,10) draws into (10,10)-(34,34).
    dst = {controlRect.left + DrawSettings::Scale(d.left), controlRect.top + DrawSettings::Scale(d.top),
           controlRect.left + DrawSettings::Scale(d.right), controlRect.top + DrawSettings::Scale(d.bottom)};
  }
  if (dst.IsEmpty()) return;
  // The call's alpha and the fade multiply: 255 and 128 give about 0.5.
  const double a = (alpha / 255.0) * (attribute.fade / 255.0);
  const UiRect& c = attribute.corner;
  if (c == UiRect{}) {
    DrawSlice(cr_, image.surface(), src, dst, a);
    return;
  }
  // Nine slices: the corners keep their size, edges stretch along one axis.
  const UiRect dc{DrawSettings::Scale(c.left), DrawSettings::Scale(c.top), DrawSettings::Scale(c.right),
                  DrawSettings::Scale(c.bottom)};
  // Example: a 100 px wide source with corner 30 on both sides, drawn 400 px wide at scale 1.5,
  // gives source columns 0,30,70,100 and destination columns 0,45,355,400. The middle 40 px
  // stretch to 310.
  const int sx[4] = {src.left, src.left + c.left, src.right - c.right, src.right};
  const int sy[4] = {src.top, src.top + c.top, src.bottom - c.bottom, src.bottom};
  const int dx[4] = {dst.left, dst.left + dc.left, dst.right - dc.right, dst.right};
  const int dy[4] = {dst.top, dst.top + dc.top, dst.bottom - dc.bottom, dst.bottom};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      DrawSlice(cr_, image.surface(), {sx[col], sy[row], sx[col + 1], sy[row + 1]},
                {dx[col], dy[row], dx[col + 1], dy[row + 1]}, a);
    }
  }
}

void RenderContext::DrawText(const std::string& text, const UiRect& rect, const FontInfo& font, uint32_t argb,
                             unsigned style) {
  // Zero width draws nothing. Multi-line text also needs a positive height, while a single line
  // may go into a zero-height rectangle.
  if (text.empty() || rect.Width() <= 0) return;
  const bool multiLine = (style & kTextSingleLine) == 0;
  if (multiLine && rect.Height() <= 0) return;
  PangoLayout* layout = CreateLayout(cr_, text, font, rect.Width(), style);
  if (multiLine) {
    // Wrapped text stops at the rectangle's bottom: the last line that fits
    // ends in an ellipsis.
    pango_layout_set_height(layout, rect.Height() * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  }
  int w = 0;
  int h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  int y = rect.top;
  if ((style & kTextVCenter) != 0) y = rect.top + (rect.Height() - h) / 2;
  // Bottom is applied after centering, so a style with both puts the text at the bottom.
  if ((style & kTextBottom) != 0) y = rect.bottom - h;
  // Pango keeps one line of every paragraph however little room there is;
  // the lines that still do not fit are cut off.
  const bool overflows = multiLine && h > rect.Height();
  if (overflows) PushClip(rect);
  SetSourceArgb(cr_, argb);
  cairo_move_to(cr_, rect.left, y);
  pango_cairo_show_layout(cr_, layout);
  if (overflows) PopClip();
  g_object_unref(layout);
}

void RenderContext::PushClip(const UiRect& rect) {
  cairo_save(cr_);
  // Negative sizes become 0, so an inverted rectangle clips away all drawing until PopClip.
  cairo_rectangle(cr_, rect.left, rect.top, std::max(0, rect.Width()), std::max(0, rect.Height()));
  cairo_clip(cr_);
}

void RenderContext::PopClip() { cairo_restore(cr_); }

// Later drawing goes to an offscreen group until PopAlpha.
void RenderContext::PushAlpha() { cairo_push_group(cr_); }

void RenderContext::PopAlpha(int alpha) {
  cairo_pop_group_to_source(cr_);
  // The group is painted once with the alpha, so overlapping content fades as one picture: 128
  // gives about 0.5.
  cairo_paint_with_alpha(cr_, alpha / 255.0);
}

}  // namespace ui
