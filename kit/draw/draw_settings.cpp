/*
 * Keeps the DPI scale and the text smoothing flag in one function-local static that all
 * DrawSettings calls read and write.
 */
#include "kit/draw/draw_settings.h"

#include <cmath>

namespace ui {

namespace {

struct Settings {
  double dpiScale = 1.0;
  bool antialias = false;  // text is smoothed once the font installation turns it on
};

Settings& Current() {
  static Settings settings;
  return settings;
}

}  // namespace

void DrawSettings::SetDpiScale(double scale) { Current().dpiScale = scale > 0 ? scale : 1.0; }
double DrawSettings::GetDpiScale() { return Current().dpiScale; }
int DrawSettings::Scale(int pixelsAt96Dpi) {
  // Rounds to the nearest integer, with halves away from zero: 5 px at scale 1.25 is 6.25 and
  // gives 6, and 12 px at 1.5 gives 18.
  return static_cast<int>(std::lround(pixelsAt96Dpi * Current().dpiScale));
}

void DrawSettings::SetTextAntialias(bool on) { Current().antialias = on; }
bool DrawSettings::GetTextAntialias() { return Current().antialias; }

}  // namespace ui
