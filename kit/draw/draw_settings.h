// What every drawing follows: the DPI scale that sizes written for 96 DPI
// are multiplied by, and whether text is smoothed. The skin's global state
// (GlobalManager) sets them; UI thread only.
#pragma once

namespace ui {

class DrawSettings {
 public:
  // A scale that is not above 0 counts as 1 (the default).
  static void SetDpiScale(double scale);
  static double GetDpiScale();
  static int Scale(int pixelsAt96Dpi);

  static void SetTextAntialias(bool on);  // off by default
  static bool GetTextAntialias();
};

}  // namespace ui
