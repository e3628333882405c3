// Points, sizes and rectangles in device pixels, and the parsing of the
// integer lists that skins write them as.
#pragma once

#include <string>
#include <vector>

namespace ui {

struct UiPoint {
  int x = 0;
  int y = 0;
  bool operator==(const UiPoint&) const = default;
};

struct UiSize {
  int cx = 0;
  int cy = 0;
  bool operator==(const UiSize&) const = default;
};

struct UiRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(UiPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  UiPoint Center() const { return {left + Width() / 2, top + Height() / 2}; }
  // Shrinks by insets given as l,t,r,b.
  UiRect Deflated(const UiRect& insets) const {
    return {left + insets.left, top + insets.top, right - insets.right, bottom - insets.bottom};
  }
  UiRect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  UiRect Intersect(const UiRect& other) const;
  bool operator==(const UiRect&) const = default;
};

// The largest magnitude a skin number keeps: far beyond any screen, yet small
// enough that sums and scaling in layout and drawing never overflow.
inline constexpr int kMaxSkinNumber = 100000;

// Integers separated by commas (blanks allowed); parsing stops at the first
// piece that is not a number. Each is held within +-kMaxSkinNumber.
std::vector<int> ParseIntList(const std::string& text);
// "l,t,r,b" with missing trailing values 0 ("30" is a left value of 30).
UiRect ParseRectText(const std::string& text);
// "w,h" or "x,y".
UiSize ParseSizeText(const std::string& text);
bool ParseBoolText(const std::string& text);  // "true"

}  // namespace ui
