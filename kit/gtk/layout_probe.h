// Test-only: where a window's named controls lie on the screen, for the
// end-to-end harness (tests/e2e/road) that drives the real windows with X
// input events at the controls' positions.
//
// When the environment variable LAUNCHER_LAYOUT_PROBE names a folder, every
// GTK window rewrites "<folder>/<window title>.rects" after each paint, and
// removes it when the window hides or goes. One line per named control that
// is shown (itself and each ancestor visible), tab-separated:
//   name  left top right bottom  enabled(0/1)  text-id  text
// in the coordinates of the window's X window (its shadow frame included),
// so a harness adds the window's on-screen position. Text fields are empty
// for controls that are not labels. "<folder>/windows.log" lists the
// windows' shows, hides and ends in order. Without the variable nothing is
// written and the paint path does no more than read it once.
#pragma once

#include <string>

namespace ui {

class Window;

// After a paint of window, titled title, drawn with its client area at
// (originX, originY) of the X window.
void ProbeLayout(const Window& window, const std::string& title, int originX, int originY);
// The window hid or went: its file goes.
void ForgetLayout(const std::string& title);
// Appends "<title>\t<what>" to "<folder>/windows.log": the windows' shows,
// hides and ends in order, for the harness to print when a step fails.
void ProbeWindowEvent(const std::string& title, const char* what);

}  // namespace ui
