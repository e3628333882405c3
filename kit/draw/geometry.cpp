/*
 * Implements rectangle intersection and the parsing of skin number lists. The rect and size
 * parsers pad a short list with zeros and ignore any extra values.
 */
#include "kit/draw/geometry.h"

#include <algorithm>
#include <cstdlib>

namespace ui {

UiRect UiRect::Intersect(const UiRect& other) const {
  UiRect r{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
           std::min(bottom, other.bottom)};
  // Disjoint or merely touching rectangles give the all-zero rectangle instead of an inverted one.
  if (r.IsEmpty()) return {};
  return r;
}

std::vector<int> ParseIntList(const std::string& text) {
  std::vector<int> values;
  const char* p = text.c_str();
  while (*p != '\0') {
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p) break;
    // Example: "1, 200000,x" gives 1 and 100000, and parsing stops at x because strtol reads
    // nothing there. A trailing comma simply ends the list.
    values.push_back(static_cast<int>(std::clamp<long>(v, -kMaxSkinNumber, kMaxSkinNumber)));
    p = end;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != ',') break;
    ++p;
  }
  return values;
}

UiRect ParseRectText(const std::string& text) {
  std::vector<int> v = ParseIntList(text);
  v.resize(4, 0);
  return {v[0], v[1], v[2], v[3]};
}

UiSize ParseSizeText(const std::string& text) {
  std::vector<int> v = ParseIntList(text);
  v.resize(2, 0);
  return {v[0], v[1]};
}

bool ParseBoolText(const std::string& text) { return text == "true"; }

}  // namespace ui
