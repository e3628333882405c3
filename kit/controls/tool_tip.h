// A control's tooltip as the kit draws it in every backend: the default
// font in white on a dark box, as large as its text with a small padding,
// wrapped only past a reading width, and placed below and right of the
// pointer, kept inside the screen area it is given.
#pragma once

#include <cairo.h>

#include <string>

#include "kit/draw/geometry.h"

namespace ui {

// At 96 DPI (scaled like every size): the padding around the text and the
// widest a line of text grows before it wraps. 360 px of the default
// 12 px font is about 60 characters, a comfortable line; the longest
// tooltip of the launcher's pages wraps once, and the box stays well under
// half the width of the smallest window that shows one.
inline constexpr UiRect kToolTipPadding{8, 5, 8, 5};
inline constexpr int kToolTipMaxTextWidth = 360;

// The box for text with the pointer at pointer, kept inside area (all in
// one coordinate space: screen or client). Below and right of the pointer
// where it fits; past the right edge it moves left, past the bottom it
// goes above the pointer. Empty for an empty text or without a default
// font.
UiRect PlaceToolTip(const std::string& text, UiPoint pointer, const UiRect& area);

// Draws the tooltip filling box (the box PlaceToolTip gave, moved to where
// cr draws it).
void PaintToolTip(cairo_t* cr, const std::string& text, const UiRect& box);

}  // namespace ui
