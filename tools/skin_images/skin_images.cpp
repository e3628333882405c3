// Draws every image of the skin archive into a folder laid out like the
// resource root ("themes/default/..."), or with --icons the application
// icon at each size it is linked in. The drawings are plain shapes and
// gradients, so equal inputs give equal files on every machine. Usage:
//   skin_images OUT_DIR [STAMP_FILE]
//   skin_images --icons OUT_DIR
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A colour whose components are in 0..1, as cairo takes them; alpha defaults to opaque.
struct Rgba {
  double r, g, b, a = 1.0;
};

// Splits a 0xRRGGBB value into channels: 0x336699 gives r 0x33/255 = 0.2, g 0x66/255 = 0.4 and b
// 0x99/255 = 0.6, with the given alpha.
Rgba Hex(unsigned rgb, double alpha = 1.0) {
  return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha};
}

// Linear blend of every channel, alpha included: t 0 gives a, t 1 gives b, and 0.5 gives the
// midpoint.
Rgba Mix(Rgba a, Rgba b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

void Set(cairo_t* cr, Rgba c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // The radius is capped at half the smaller side, so a radius that is too large gives a pill or a
  // circle instead of arcs that overlap.
  r = std::min({r, w / 2, h / 2});
  // A new sub-path keeps the first arc from being joined by a line to whatever current point the
  // path already had.
  cairo_new_sub_path(cr);
  // The corners go clockwise on screen from the top right; each arc starts where the last ended,
  // so cairo adds the straight edges between them.
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void VerticalGradient(cairo_t* cr, double y0, double y1, Rgba top, Rgba bottom) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
  cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
  // The source holds its own reference to the pattern, so dropping ours here leaves it alive until
  // the source is replaced.
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

// The look of a control state: hovered is lighter, pushed darker, disabled grey.
enum class Look { kNormal, kHovered, kPushed, kDisabled };

// Normal returns base unchanged; disabled keeps only 15 percent of base inside a fixed grey, so
// every disabled control looks alike whatever its colour.
Rgba Shade(Rgba base, Look look) {
  switch (look) {
    case Look::kHovered: return Mix(base, Hex(0xffffff), 0.22);
    case Look::kPushed: return Mix(base, Hex(0x000000), 0.18);
    case Look::kDisabled: return Mix(Hex(0x8a8a8a), base, 0.15);
    case Look::kNormal: break;
  }
  return base;
}

using Painter = std::function<void(cairo_t*, int w, int h)>;

// One output file: its path under the resource root, its pixel size, and the painter that fills a
// transparent surface of that size.
struct Image {
  std::string path;  // relative to the resource root
  int width;
  int height;
  // Draw calls it once with a fresh context, so the transforms and sources a painter sets do not
  // leak into other images.
  Painter paint;
};

Painter Button(Rgba base, Look look, double radius) {
  return [=](cairo_t* cr, int w, int h) {
    Rgba c = Shade(base, look);
    // Inset by one pixel so the 1.5-wide stroke, which is centred on the path, stays inside the
    // image.
    RoundedRect(cr, 1, 1, w - 2, h - 2, radius);
    // The gradient runs from slightly lighter than the state colour at the top to slightly darker
    // at the bottom.
    VerticalGradient(cr, 0, h, Mix(c, Hex(0xffffff), 0.12), Mix(c, Hex(0x000000), 0.10));
    // fill_preserve keeps the path, so the border stroke below follows the same outline.
    cairo_fill_preserve(cr);
    Set(cr, Mix(c, Hex(0x000000), 0.30));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  };
}

Painter Background(Rgba top, Rgba bottom, bool rings) {
  return [=](cairo_t* cr, int w, int h) {
    cairo_rectangle(cr, 0, 0, w, h);
    VerticalGradient(cr, 0, h, top, bottom);
    cairo_fill(cr);
    if (!rings) return;
    // Soft hills and a low sun, so the window has some depth behind its controls.
    cairo_arc(cr, w * 0.72, h * 0.42, h * 0.16, 0, 2 * M_PI);
    Set(cr, Hex(0xffd27a, 0.35));
    cairo_fill(cr);
    // Three hills, each a tenth of the height lower than the last and darker: i 0, 1 and 2 give
    // mix factors 0, 0.5 and 1.
    for (int i = 0; i < 3; ++i) {
      double base = h * (0.62 + 0.1 * i);
      cairo_move_to(cr, 0, h);
      cairo_line_to(cr, 0, base);
      // Each curve starts on the left edge at base, dips and rises across the width, and ends on
      // the right edge 0.05 of the height above base.
      cairo_curve_to(cr, w * 0.3, base - h * 0.12, w * 0.6, base + h * 0.08, w, base - h * 0.05);
      cairo_line_to(cr, w, h);
      cairo_close_path(cr);
      Set(cr, Mix(Hex(0x1d3b4f), Hex(0x0b1620), i / 2.0));
      cairo_fill(cr);
    }
  };
}

Painter Panel() {
  return [](cairo_t* cr, int w, int h) {
    // Half-pixel offsets put the one-pixel border on pixel centres, so it is drawn sharp instead
    // of smeared over two rows.
    RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, 10);
    VerticalGradient(cr, 0, h, Hex(0xffffff), Hex(0xeef1f5));
    cairo_fill_preserve(cr);
    Set(cr, Hex(0xc9d0d8));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  };
}

// A round badge with a glyph drawn by glyph() in a unit square (0..1).
Painter Badge(Rgba base, Look look, std::function<void(cairo_t*)> glyph, bool filled = true) {
  return [=](cairo_t* cr, int w, int h) {
    // The badge is a circle on the smaller side, centred by the translate, so non-square images
    // get empty margins.
    double s = std::min(w, h);
    cairo_translate(cr, (w - s) / 2, (h - s) / 2);
    Rgba c = Shade(base, look);
    // A radius of s/2 - 1 leaves room for the outline stroke; at 36 pixels the circle has radius
    // 17.
    cairo_arc(cr, s / 2, s / 2, s / 2 - 1, 0, 2 * M_PI);
    if (filled) {
      Set(cr, c);
      cairo_fill(cr);
    } else {
      Set(cr, c);
      // The outline thickens with size: 32 pixels give 32/14, about 2.3 pixels, and below 14
      // pixels it stays at 1.
      cairo_set_line_width(cr, std::max(1.0, s / 14));
      cairo_stroke(cr);
    }
    // After scaling, the glyph's coordinates and line widths are in units of s: a width of 0.12 on
    // a 36-pixel badge strokes 4.3 pixels.
    cairo_scale(cr, s, s);
    // A filled badge gets a white glyph; an outlined one draws the glyph in the ring's colour.
    Set(cr, filled ? Hex(0xffffff) : c);
    glyph(cr);
  };
}

// A bare glyph in the unit square, scaled to the image, in one colour.
Painter Glyph(Rgba colour, std::function<void(cairo_t*)> glyph) {
  return [=](cairo_t* cr, int w, int h) {
    // Width and height scale separately, so on the 17x16 images the glyph is slightly flattened,
    // line widths included.
    cairo_scale(cr, w, h);
    Set(cr, colour);
    glyph(cr);
  };
}

void Cross(cairo_t* cr) {
  cairo_set_line_width(cr, 0.12);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, 0.25, 0.25);
  cairo_line_to(cr, 0.75, 0.75);
  cairo_move_to(cr, 0.75, 0.25);
  cairo_line_to(cr, 0.25, 0.75);
  cairo_stroke(cr);
}

void Minus(cairo_t* cr) {
  cairo_rectangle(cr, 0.22, 0.46, 0.56, 0.1);
  cairo_fill(cr);
}

void Gear(cairo_t* cr) {
  const int teeth = 8;
  // Sixteen vertices 22.5 degrees apart, alternating between radius 0.36 and 0.27, make eight
  // points; the first line_to, made with no current point, acts as a move_to.
  for (int i = 0; i < teeth * 2; ++i) {
    double a = i * M_PI / teeth;
    double r = (i % 2 == 0) ? 0.36 : 0.27;
    cairo_line_to(cr, 0.5 + r * std::cos(a), 0.5 + r * std::sin(a));
  }
  cairo_close_path(cr);
  cairo_new_sub_path(cr);
  // The arc runs opposite to the outline's direction, so under cairo's default winding rule the
  // small circle is cut out as a hole.
  cairo_arc_negative(cr, 0.5, 0.5, 0.11, 2 * M_PI, 0);
  cairo_fill(cr);
}

void Play(cairo_t* cr) {
  cairo_move_to(cr, 0.38, 0.28);
  cairo_line_to(cr, 0.74, 0.5);
  cairo_line_to(cr, 0.38, 0.72);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void Pause(cairo_t* cr) {
  // Both bars go into one path and are filled together.
  cairo_rectangle(cr, 0.33, 0.28, 0.11, 0.44);
  cairo_rectangle(cr, 0.56, 0.28, 0.11, 0.44);
  cairo_fill(cr);
}

void Folder(cairo_t* cr) {
  cairo_move_to(cr, 0.22, 0.32);
  cairo_line_to(cr, 0.42, 0.32);
  cairo_line_to(cr, 0.48, 0.38);
  cairo_line_to(cr, 0.78, 0.38);
  cairo_line_to(cr, 0.78, 0.70);
  cairo_line_to(cr, 0.22, 0.70);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void Question(cairo_t* cr) {
  cairo_set_line_width(cr, 0.1);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // The arc runs from the left side over the top to a little past the right and down, then the
  // stem drops to 0.6; the dot is a separate filled circle below.
  cairo_arc(cr, 0.5, 0.38, 0.14, M_PI, 2.2 * M_PI);
  cairo_line_to(cr, 0.5, 0.6);
  cairo_stroke(cr);
  cairo_arc(cr, 0.5, 0.74, 0.06, 0, 2 * M_PI);
  cairo_fill(cr);
}

void Tick(cairo_t* cr) {
  cairo_set_line_width(cr, 0.12);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, 0.26, 0.52);
  cairo_line_to(cr, 0.44, 0.7);
  cairo_line_to(cr, 0.76, 0.32);
  cairo_stroke(cr);
}

// A polygon with n corners: the neutral mark of each community link.
std::function<void(cairo_t*)> Polygon(int corners) {
  return [corners](cairo_t* cr) {
    for (int i = 0; i < corners; ++i) {
      // The first corner sits straight above the centre, and the corners step evenly around a
      // circle of radius 0.24, so 4 corners give a diamond.
      double a = -M_PI / 2 + i * 2 * M_PI / corners;
      cairo_line_to(cr, 0.5 + 0.24 * std::cos(a), 0.5 + 0.24 * std::sin(a));
    }
    cairo_close_path(cr);
    cairo_fill(cr);
  };
}

Painter CheckBox(bool checked) {
  return [=](cairo_t* cr, int w, int h) {
    // Inset by 1.5 pixels so the 1.5-wide border fits inside the image.
    RoundedRect(cr, 1.5, 1.5, w - 3, h - 3, 4);
    Set(cr, checked ? Hex(0x006dd9) : Hex(0xffffff));
    cairo_fill_preserve(cr);
    Set(cr, checked ? Hex(0x005bb5) : Hex(0x9aa4ae));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    if (checked) {
      // Only the checked state switches to the unit square for the tick; the box and its border
      // are drawn first, in pixels.
      cairo_scale(cr, w, h);
      Set(cr, Hex(0xffffff));
      Tick(cr);
    }
  };
}

Painter Radio(bool selected) {
  return [=](cairo_t* cr, int w, int h) {
    // The radius comes from the smaller side; the ring sits 1.5 pixels in so its stroke stays
    // inside.
    double r = std::min(w, h) / 2.0;
    cairo_arc(cr, w / 2.0, h / 2.0, r - 1.5, 0, 2 * M_PI);
    Set(cr, Hex(0xffffff));
    cairo_fill_preserve(cr);
    Set(cr, selected ? Hex(0x006dd9) : Hex(0x9aa4ae));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    if (selected) {
      // The inner dot is 0.45 of the half-size: 24 pixels give a radius of 5.4.
      cairo_arc(cr, w / 2.0, h / 2.0, r * 0.45, 0, 2 * M_PI);
      Set(cr, Hex(0x006dd9));
      cairo_fill(cr);
    }
  };
}

Painter Bar(Rgba colour, bool vertical) {
  return [=](cairo_t* cr, int w, int h) {
    // The radius is half the thin side less the 2-pixel inset, so the ends are fully round: a
    // 14x40 vertical bar gives r 5 on a rectangle 10 pixels wide.
    double r = (vertical ? w : h) / 2.0 - 2;
    RoundedRect(cr, 2, 2, w - 4, h - 4, r);
    Set(cr, colour);
    cairo_fill(cr);
  };
}

Painter Edit(bool enabled) {
  return [=](cairo_t* cr, int w, int h) {
    RoundedRect(cr, 1, 1, w - 2, h - 2, 8);
    Set(cr, enabled ? Hex(0xffffff) : Hex(0xeceef1));
    cairo_fill_preserve(cr);
    Set(cr, enabled ? Hex(0x8fa3b8) : Hex(0xc9ced4));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  };
}

// The window shadow: transparent in the middle, darkening towards the
// client edge, 30 px on every side.
Painter Shadow() {
  return [](cairo_t* cr, int w, int h) {
    const int edge = 30;
    for (int i = 0; i < edge; ++i) {
      // Alpha grows with the square of the depth and is then quartered: ring 0 at the outer edge
      // gets 0, and ring 29 gets about 0.22 × 0.93 / 4 ≈ 0.05.
      double alpha = 0.22 * std::pow(i / double(edge), 2.0);
      // The corner radius shrinks from 30 to 1 as the rings move in, so they stay concentric; on
      // the 80-pixel image the innermost ring encloses a 21-pixel square that stays untouched.
      RoundedRect(cr, i + 0.5, i + 0.5, w - 2 * i - 1, h - 2 * i - 1, edge - i);
      cairo_set_source_rgba(cr, 0, 0, 0, alpha / 4);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
    }
  };
}

// The game's emblem: a shield with a chevron, tinted per language variant.
Painter Emblem(Rgba tint) {
  return [=](cairo_t* cr, int w, int h) {
    // Sized from the height: the shield takes roughly an s-wide square at the left, and the width
    // that remains holds the word-mark bars.
    double s = h;
    cairo_move_to(cr, s * 0.1, s * 0.12);
    cairo_line_to(cr, s * 0.9, s * 0.12);
    cairo_line_to(cr, s * 0.9, s * 0.55);
    cairo_curve_to(cr, s * 0.9, s * 0.8, s * 0.5, s * 0.95, s * 0.5, s * 0.95);
    cairo_curve_to(cr, s * 0.5, s * 0.95, s * 0.1, s * 0.8, s * 0.1, s * 0.55);
    cairo_close_path(cr);
    VerticalGradient(cr, 0, s, Mix(tint, Hex(0xffffff), 0.3), tint);
    cairo_fill(cr);
    cairo_move_to(cr, s * 0.28, s * 0.3);
    cairo_line_to(cr, s * 0.5, s * 0.7);
    cairo_line_to(cr, s * 0.72, s * 0.3);
    Set(cr, Hex(0xffffff));
    cairo_set_line_width(cr, s * 0.08);
    cairo_stroke(cr);
    // The word mark as bars of falling length beside the shield.
    for (int i = 0; i < 3; ++i) {
      // The bars fill the width right of the shield, each a quarter shorter than the first: at
      // 300x110, s is 110 and the lengths are 173.5, 130.1 and 86.8, starting at x 115.5.
      double len = (w - s * 1.15) * (1.0 - 0.25 * i);
      RoundedRect(cr, s * 1.05, s * (0.25 + 0.2 * i), len, s * 0.1, s * 0.05);
      Set(cr, Hex(0xffffff, 0.9 - 0.2 * i));
      cairo_fill(cr);
    }
  };
}

// The regional publisher's mark: two interlocked diamonds and a bar.
Painter PublisherMark() {
  return [](cairo_t* cr, int w, int h) {
    for (int i = 0; i < 2; ++i) {
      // The diamonds are centred 0.35h apart, each 0.35h wide on either side, so they overlap and
      // the second, drawn later, covers part of the first; at 224x70 the centres are at 31.5 and
      // 56.
      double cx = h * (0.45 + 0.35 * i);
      cairo_move_to(cr, cx, h * 0.1);
      cairo_line_to(cr, cx + h * 0.35, h * 0.5);
      cairo_line_to(cr, cx, h * 0.9);
      cairo_line_to(cr, cx - h * 0.35, h * 0.5);
      cairo_close_path(cr);
      Set(cr, i == 0 ? Hex(0xffb900, 0.9) : Hex(0xffffff, 0.8));
      cairo_fill(cr);
    }
    // The bar begins at 1.3h, right of the diamonds, and stops 0.1h before the right edge: at
    // 224x70 it is 126 pixels long from x 91.
    RoundedRect(cr, h * 1.3, h * 0.42, w - h * 1.4, h * 0.16, h * 0.08);
    Set(cr, Hex(0xffffff, 0.85));
    cairo_fill(cr);
  };
}

// The age and play-time notice: a framed badge with a round mark and bars.
Painter AgeNotice() {
  return [](cairo_t* cr, int w, int h) {
    RoundedRect(cr, 1, 1, w - 2, h - 2, 6);
    Set(cr, Hex(0x000000, 0.45));
    cairo_fill_preserve(cr);
    Set(cr, Hex(0xffffff, 0.8));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // The mark sits in a square the size of the height at the left; the bars start at 1.05h and
    // stop 0.2h from the right, so at 180x60 they start at x 63 and are 105 pixels wide.
    cairo_arc(cr, h / 2.0, h / 2.0, h * 0.34, 0, 2 * M_PI);
    Set(cr, Hex(0xc63535));
    cairo_fill(cr);
    for (int i = 0; i < 2; ++i) {
      RoundedRect(cr, h * 1.05, h * (0.3 + 0.28 * i), w - h * 1.25, h * 0.14, 3);
      Set(cr, Hex(0xffffff, 0.85));
      cairo_fill(cr);
    }
  };
}

Painter Dot(bool filled) {
  return [=](cairo_t* cr, int w, int h) {
    // The radius is 0.3 of the smaller side, 6 pixels on a 20x20 image; empty dots are outlined at
    // 60 percent alpha instead of filled.
    cairo_arc(cr, w / 2.0, h / 2.0, std::min(w, h) * 0.3, 0, 2 * M_PI);
    Set(cr, Hex(0xffffff, filled ? 1.0 : 0.6));
    if (filled) {
      cairo_fill(cr);
    } else {
      cairo_set_line_width(cr, 1.5);
      cairo_stroke(cr);
    }
  };
}

Painter Caption() {
  return [](cairo_t* cr, int w, int h) {
    // The last row is left out here and drawn next as a one-pixel separator in a second colour.
    cairo_rectangle(cr, 0, 0, w, h - 1);
    Set(cr, Hex(0xf5f7fa));
    cairo_fill(cr);
    cairo_rectangle(cr, 0, h - 1, w, 1);
    Set(cr, Hex(0xdde2e8));
    cairo_fill(cr);
  };
}

std::vector<Image> Catalogue() {
  // Every path begins with one of these roots, so the output tree mirrors the resource root
  // layout.
  const std::string main = "themes/default/main/";
  const std::string msgbox = "themes/default/msgbox/";
  const std::string options = "themes/default/optionsbox/";
  const std::string setting = "themes/default/setting/";
  const std::string setup = "themes/default/setup/";
  const std::string pub = "themes/default/public/";
  const std::string menu = "themes/default/menu/";
  const Rgba blue = Hex(0x1f7ae0), gray = Hex(0x8e99a6), yellow = Hex(0xffc53d),
             white = Hex(0xffffff), dark = Hex(0x000000, 0.35);

  std::vector<Image> images = {
      {main + "bg.png", 1340, 750, Background(Hex(0x2b5876), Hex(0x0f2027), true)},
      {main + "dot_empty.png", 20, 20, Dot(false)},
      {main + "dot_filled.png", 20, 20, Dot(true)},
      {main + "img_logo.png", 300, 110, Emblem(Hex(0xc57c00))},
      {main + "img_logo_en.png", 300, 110, Emblem(Hex(0x2a7f62))},
      {main + "img_logo_ja.png", 300, 110, Emblem(Hex(0x9c2f2f))},
      {main + "img_logo_zh_CN.png", 300, 110, Emblem(Hex(0xa33b20))},
      {main + "img_logo_zh_TW.png", 300, 110, Emblem(Hex(0x5b3f99))},
      {main + "img_Tessaro_logo.png", 224, 70, PublisherMark()},
      {main + "img_icon_VN18Limit.png", 180, 60, AgeNotice()},
      {main + "img_icon_24x24.png", 24, 24, Badge(Hex(0xc57c00), Look::kNormal, Polygon(3))},
      {main + "img_btn_322x94_normal.png", 322, 94, Button(yellow, Look::kNormal, 10)},
      {main + "img_btn_322x94_hovered.png", 322, 94, Button(yellow, Look::kHovered, 10)},
      {main + "img_btn_322x94_disabled.png", 322, 94, Button(yellow, Look::kDisabled, 10)},
      {main + "img_btn_ChangeInstallPath_normal.png", 32, 32, Badge(white, Look::kNormal, Folder, false)},
      {main + "img_btn_ChangeInstallPath_hovered.png", 32, 32, Badge(yellow, Look::kNormal, Folder, false)},
      {main + "img_btn_close_normal.png", 30, 30, Glyph(Hex(0xffffff, 0.75), Cross)},
      {main + "img_btn_close_hovered.png", 30, 30, Glyph(Hex(0xffffff), Cross)},
      {main + "img_btn_min_normal.png", 30, 30, Glyph(Hex(0xffffff, 0.75), Minus)},
      {main + "img_btn_min_hovered.png", 30, 30, Glyph(Hex(0xffffff), Minus)},
      {main + "img_btn_setting_normal.png", 30, 30, Glyph(Hex(0xffffff, 0.75), Gear)},
      {main + "img_btn_setting_hovered.png", 30, 30, Glyph(Hex(0xffffff), Gear)},

      {msgbox + "bg.png", 504, 320, Panel()},
      {msgbox + "img_btn_blue_156x52_normal.png", 156, 52, Button(blue, Look::kNormal, 6)},
      {msgbox + "img_btn_blue_156x52_hovered.png", 156, 52, Button(blue, Look::kHovered, 6)},
      {msgbox + "img_btn_gray_156x52_normal.png", 156, 52, Button(gray, Look::kNormal, 6)},
      {msgbox + "img_btn_gray_156x52_hovered.png", 156, 52, Button(gray, Look::kHovered, 6)},

      {options + "bg.png", 504, 320, Panel()},
      {options + "img_btn_blue_156x52_normal.png", 156, 52, Button(blue, Look::kNormal, 6)},
      {options + "img_btn_blue_156x52_hovered.png", 156, 52, Button(blue, Look::kHovered, 6)},

      {setting + "bg.png", 844, 540, Panel()},
      {setting + "img_btn_QuestionMark.png", 20, 20, Badge(gray, Look::kNormal, Question)},
      {setting + "img_btn_White_230x46_normal.png", 230, 46, Button(white, Look::kNormal, 6)},
      {setting + "img_btn_White_230x46_pushed.png", 230, 46, Button(Hex(0xe4ecf7), Look::kNormal, 6)},
      {setting + "img_btn_blue_188x56_normal.png", 188, 56, Button(blue, Look::kNormal, 6)},
      {setting + "img_btn_blue_188x56_hovered.png", 188, 56, Button(blue, Look::kHovered, 6)},
      {setting + "img_btn_gray_188x56_normal.png", 188, 56, Button(Hex(0xf0f2f5), Look::kNormal, 6)},
      {setting + "img_btn_gray_188x56_hovered.png", 188, 56, Button(Hex(0xf0f2f5), Look::kPushed, 6)},
      {setting + "img_edit_normal.png", 40, 36, Edit(true)},
      {setting + "img_edit_disable.png", 40, 36, Edit(false)},

      {setup + "bg.png", 584, 420, Panel()},
      {setup + "img_btn_blue_100x40_normal.png", 100, 40, Button(blue, Look::kNormal, 5)},
      {setup + "img_btn_blue_100x40_hovered.png", 100, 40, Button(blue, Look::kHovered, 5)},
      {setup + "img_btn_yellow_388x84_normal.png", 388, 84, Button(yellow, Look::kNormal, 10)},
      {setup + "img_btn_yellow_388x84_hovered.png", 388, 84, Button(yellow, Look::kHovered, 10)},

      {pub + "bk_shadow.png", 80, 80, Shadow()},
      {pub + "img_btn_Check_normal.png", 26, 26, CheckBox(false)},
      {pub + "img_btn_Check_pushed.png", 26, 26, CheckBox(true)},
      {pub + "img_btn_Close_17x16_normal.png", 17, 16, Glyph(Hex(0x8e99a6), Cross)},
      {pub + "img_btn_Close_17x16_hovered.png", 17, 16, Glyph(Hex(0x333333), Cross)},
      {pub + "img_btn_Pause_normal.png", 36, 36, Badge(dark, Look::kNormal, Pause)},
      {pub + "img_btn_Pause_hovered.png", 36, 36, Badge(dark, Look::kHovered, Pause)},
      {pub + "img_btn_Pause_disabled.png", 36, 36, Badge(dark, Look::kDisabled, Pause)},
      {pub + "img_btn_Play_normal.png", 36, 36, Badge(dark, Look::kNormal, Play)},
      {pub + "img_btn_Play_hovered.png", 36, 36, Badge(dark, Look::kHovered, Play)},
      {pub + "img_btn_Play_disabled.png", 36, 36, Badge(dark, Look::kDisabled, Play)},
      {pub + "img_btn_Radio_normal.png", 24, 24, Radio(false)},
      {pub + "img_btn_Radio_pushed.png", 24, 24, Radio(true)},
      {pub + "img_caption.png", 8, 34, Caption()},
      {pub + "img_vscrollbar_thumb_normal.png", 14, 40, Bar(Hex(0x000000, 0.25), true)},
      {pub + "img_vscrollbar_thumb_hovered.png", 14, 40, Bar(Hex(0x000000, 0.45), true)},
      {pub + "img_vscrollbar_bk_normal.png", 14, 40, Bar(Hex(0x000000, 0.04), true)},
      {pub + "img_vscrollbar_bk_hovered.png", 14, 40, Bar(Hex(0x000000, 0.08), true)},
      {pub + "img_hscrollbar_thumb_normal.png", 40, 14, Bar(Hex(0x000000, 0.25), false)},
      {pub + "img_hscrollbar_thumb_hovered.png", 40, 14, Bar(Hex(0x000000, 0.45), false)},
      {pub + "img_hscrollbar_bk_normal.png", 40, 14, Bar(Hex(0x000000, 0.04), false)},
      {pub + "img_hscrollbar_bk_hovered.png", 40, 14, Bar(Hex(0x000000, 0.08), false)},
  };

  // Community links: a neutral mark per service (a polygon and a hue of its
  // own), dim when normal and bright when hovered.
  const char* services[] = {"Bahamut", "Instagram", "Reddit",        "appmedia", "cafenaver",
                            "discord", "facebook",  "facebookgroup", "faq",      "mycard",
                            "twitter", "vk",        "youtube"};
  int index = 0;
  // Each service gets a hue of its own along a blend of two fixed colours, index/13 from 0 up to
  // 12/13, and a polygon of 3 to 7 corners that cycles with the index; "vk", index 11, gets 3 + 11
  // % 5 = 4 corners.
  for (const char* service : services) {
    double hue = index / 13.0;
    Rgba tint = Mix(Hex(0x3a7bd5), Hex(0xd53a7b), hue);
    auto mark = Polygon(3 + index % 5);
    // The normal icon darkens the tint by 35 percent, while the hovered one lightens the
    // undarkened tint, so the two states differ clearly.
    images.push_back({menu + "img_icon_" + service + "_normal.png", 44, 44,
                      Badge(Mix(tint, Hex(0x000000), 0.35), Look::kNormal, mark)});
    images.push_back({menu + "img_icon_" + service + "_hovered.png", 44, 44,
                      Badge(tint, Look::kHovered, mark)});
    ++index;
  }
  return images;
}

// The application icon: a rounded tile in a deep blue-to-violet gradient
// with a gloss, holding a golden shield with a play mark, over a soft
// shadow. Small sizes drop the finer details, which would only blur.
Painter AppIcon() {
  return [](cairo_t* cr, int w, int h) {
    const double s = std::min(w, h);
    // Sizes below 32 (the 16 and 24 icons) skip the shadow, rim and gloss, and use a larger shield
    // and play mark.
    const bool small = s < 32;
    // At 256 the inset is 15.36 and the tile 225.28, with a corner radius of about 49.6; small
    // icons use a half-pixel inset so their one-pixel border lands on pixel centres.
    const double inset = small ? 0.5 : s * 0.06;
    const double tile = s - 2 * inset;
    const double radius = tile * 0.22;
    if (!small) {
      // Soft shadow under the tile.
      for (int i = 6; i > 0; --i) {
        const double grow = s * 0.012 * i;
        RoundedRect(cr, inset - grow * 0.5, inset + s * 0.02 + grow * 0.3, tile + grow, tile + grow * 0.6,
                    radius + grow);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.05);
        cairo_fill(cr);
      }
    }
    RoundedRect(cr, inset, inset, tile, tile, radius);
    // The gradient runs diagonally from the tile's top-left corner to its bottom-right corner.
    cairo_pattern_t* body = cairo_pattern_create_linear(inset, inset, inset + tile, inset + tile);
    cairo_pattern_add_color_stop_rgb(body, 0, 0x2a / 255.0, 0x4b / 255.0, 0xc8 / 255.0);
    cairo_pattern_add_color_stop_rgb(body, 0.55, 0x3a / 255.0, 0x23 / 255.0, 0x8f / 255.0);
    cairo_pattern_add_color_stop_rgb(body, 1, 0x1a / 255.0, 0x0f / 255.0, 0x45 / 255.0);
    cairo_set_source(cr, body);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);
    Set(cr, Hex(0x0b0720, 0.6));
    cairo_set_line_width(cr, std::max(1.0, s / 64));
    cairo_stroke(cr);
    if (!small) {
      // A light rim inside the edge and a gloss over the upper half.
      RoundedRect(cr, inset + s * 0.02, inset + s * 0.02, tile - s * 0.04, tile - s * 0.04, radius * 0.9);
      Set(cr, Hex(0xffffff, 0.18));
      cairo_set_line_width(cr, std::max(1.0, s / 96));
      cairo_stroke(cr);
      // save and restore bound the clip, so the gloss is cut to the tile while the shield drawn
      // afterwards is not.
      cairo_save(cr);
      RoundedRect(cr, inset, inset, tile, tile, radius);
      cairo_clip(cr);
      cairo_move_to(cr, inset, inset);
      cairo_line_to(cr, inset + tile, inset);
      cairo_line_to(cr, inset + tile, inset + tile * 0.38);
      // The lower edge of the gloss curves from 0.38 of the tile on the right down to 0.56 on the
      // left.
      cairo_curve_to(cr, inset + tile * 0.6, inset + tile * 0.5, inset + tile * 0.3, inset + tile * 0.5, inset,
                     inset + tile * 0.56);
      cairo_close_path(cr);
      VerticalGradient(cr, inset, inset + tile * 0.56, Hex(0xffffff, 0.28), Hex(0xffffff, 0.04));
      cairo_fill(cr);
      cairo_restore(cr);
    }
    // The shield.
    const double cx = s / 2;
    const double top = s * (small ? 0.18 : 0.2);
    const double bottom = s * (small ? 0.86 : 0.84);
    const double half = s * (small ? 0.3 : 0.26);
    // The outline starts at the top centre, drops to shoulders 0.04 s lower, runs down the right
    // side, curves to the point at the bottom, and mirrors up the left.
    cairo_move_to(cr, cx, top);
    cairo_curve_to(cr, cx + half * 0.5, top + s * 0.06, cx + half, top + s * 0.04, cx + half, top + s * 0.04);
    cairo_line_to(cr, cx + half, top + (bottom - top) * 0.48);
    cairo_curve_to(cr, cx + half, top + (bottom - top) * 0.8, cx + half * 0.35, bottom - s * 0.05, cx, bottom);
    cairo_curve_to(cr, cx - half * 0.35, bottom - s * 0.05, cx - half, top + (bottom - top) * 0.8, cx - half,
                   top + (bottom - top) * 0.48);
    cairo_line_to(cr, cx - half, top + s * 0.04);
    cairo_curve_to(cr, cx - half, top + s * 0.04, cx - half * 0.5, top + s * 0.06, cx, top);
    cairo_close_path(cr);
    VerticalGradient(cr, top, bottom, Hex(0xffe49a), Hex(0xd98a06));
    cairo_fill_preserve(cr);
    Set(cr, Hex(0x7a4a00, 0.85));
    cairo_set_line_width(cr, std::max(1.0, s / 48));
    cairo_stroke(cr);
    // The play mark in the shield.
    const double mid = top + (bottom - top) * 0.47;
    // The play mark is centred just above the shield's mid-height; at 256 pixels its half-height
    // is 0.13 × 256 ≈ 33.3 pixels.
    const double mark = s * (small ? 0.17 : 0.13);
    cairo_move_to(cr, cx - mark * 0.75, mid - mark);
    cairo_line_to(cr, cx + mark * 1.05, mid);
    cairo_line_to(cr, cx - mark * 0.75, mid + mark);
    cairo_close_path(cr);
    Set(cr, Hex(0x2a1a6e));
    cairo_fill(cr);
  };
}

bool Draw(const Image& image, const fs::path& out) {
  // A new ARGB32 surface is fully transparent, so anything a painter leaves unpainted stays
  // see-through in the PNG.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
  image.paint(cr, image.width, image.height);
  // The context is destroyed before the surface is written, and flush completes any drawing still
  // pending.
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  // Parent folders are made for each image, since the catalogue spans several directories.
  fs::create_directories(out.parent_path());
  // Writing to a side file and then renaming it means the final name only ever holds a complete
  // PNG.
  const std::string tmp = out.string() + ".tmp";
  bool ok = cairo_surface_write_to_png(surface, tmp.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  std::error_code ec;
  // The rename runs only after a good write, and a failed rename also counts as failure through
  // ec.
  if (ok) fs::rename(tmp, out, ec);
  return ok && !ec;
}

}  // namespace

int main(int argc, char** argv) {
  // Icon mode needs exactly three arguments with --icons first; every other form goes to the skin
  // branch below.
  if (argc == 3 && std::string(argv[1]) == "--icons") {
    // The application icon, one file per size: OUT_DIR/app_icon_<size>.png.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
      const fs::path out = fs::path(argv[2]) / ("app_icon_" + std::to_string(size) + ".png");
      // Here the Image path is only a label; Draw writes to out.
      if (!Draw({out.filename().string(), size, size, AppIcon()}, out)) {
        std::cerr << "skin_images: cannot write " << out << "\n";
        return 1;
      }
    }
    return 0;
  }
  if (argc < 2) {
    std::cerr << "usage: skin_images OUT_DIR [STAMP_FILE] | skin_images --icons OUT_DIR\n";
    return 2;
  }
  const fs::path root = argv[1];
  // Start empty, so an image dropped from the catalogue leaves the archive too.
  std::error_code ec;
  // Errors are ignored, so a folder that does not exist yet on the first run is no problem.
  fs::remove_all(root, ec);
  for (const Image& image : Catalogue()) {
    if (!Draw(image, root / image.path)) {
      std::cerr << "skin_images: cannot write " << (root / image.path) << "\n";
      return 1;
    }
  }
  // The stamp is written only after every image was drawn; any failure returns before this line.
  if (argc > 2) std::ofstream(argv[2]) << "done\n";
  return 0;
}
