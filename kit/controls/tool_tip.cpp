/*
 * Sizes and paints the tooltip box. PlaceToolTip measures the text in the default font, wraps it
 * at the scaled reading width, adds the scaled padding and positions the box from the pointer.
 * PaintToolTip fills that box and draws the text inside the same padding. An empty box is never
 * painted.
 */
#include "kit/controls/tool_tip.h"

#include <algorithm>

#include "kit/draw/draw_settings.h"
#include "kit/draw/render.h"
#include "kit/skin/global_manager.h"

namespace ui {

namespace {

constexpr uint32_t kToolTipBackground = 0xff202020;
constexpr uint32_t kToolTipText = 0xffffffff;
// The box's corner from the pointer: clear of an arrow cursor's tip.
constexpr UiPoint kBelowPointer{12, 20};
// The gap to the pointer when the box goes above it.
constexpr int kAbovePointerGap = 4;

// The header's padding scaled to the current DPI, so that measuring and painting add the same
// amounts.
UiRect ScaledPadding() {
  return {DrawSettings::Scale(kToolTipPadding.left), DrawSettings::Scale(kToolTipPadding.top),
          DrawSettings::Scale(kToolTipPadding.right), DrawSettings::Scale(kToolTipPadding.bottom)};
}

}  // namespace

// Example at scale 1: a 200x15 text gives a 216x25 box. With the pointer at (100,100) in area
// {0,0,300,200}, the corner starts at (112,120), and since 112+216 > 300, left becomes 84. The
// left clamp comes last, so a box wider than the area starts at area.left and spills right.
UiRect PlaceToolTip(const std::string& text, UiPoint pointer, const UiRect& area) {
  const FontInfo* font = GlobalManager::GetFont("");
  if (text.empty() || font == nullptr) return {};
  const UiSize textSize = MeasureText(text, *font, DrawSettings::Scale(kToolTipMaxTextWidth), false);
  const UiRect padding = ScaledPadding();
  const int width = textSize.cx + padding.left + padding.right;
  const int height = textSize.cy + padding.top + padding.bottom;
  int left = pointer.x + DrawSettings::Scale(kBelowPointer.x);
  int top = pointer.y + DrawSettings::Scale(kBelowPointer.y);
  if (left + width > area.right) left = area.right - width;
  if (top + height > area.bottom) top = pointer.y - DrawSettings::Scale(kAbovePointerGap) - height;
  left = std::max(left, area.left);
  top = std::max(top, area.top);
  return {left, top, left + width, top + height};
}

void PaintToolTip(cairo_t* cr, const std::string& text, const UiRect& box) {
  const FontInfo* font = GlobalManager::GetFont("");
  if (text.empty() || font == nullptr || box.IsEmpty()) return;
  RenderContext render(cr);
  render.FillRect(box, kToolTipBackground);
  render.DrawText(text, box.Deflated(ScaledPadding()), *font, kToolTipText, kTextLeft | kTextTop);
}

}  // namespace ui
