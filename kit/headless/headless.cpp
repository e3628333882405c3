/*
 * Drives a Window without a display. Render draws it into an ARGB32 image surface that the driver
 * owns and replaces on each call. Input goes in through the window's own MouseMove, MouseDown,
 * MouseUp, MouseWheel, KeyDown and Char entry points. Controls are looked up by name through
 * FindControl. The pointer helpers lay the window out first, so they aim at the control's current
 * centre. ManualAnimationClock serves as the animation clock while it lives, and Advance steps it
 * and then runs the window's animations.
 */
#include "kit/headless/headless.h"

#include "kit/draw/animation_clock.h"
#include "kit/controls/box.h"
#include "kit/controls/label.h"
#include "kit/controls/option.h"
#include "kit/controls/tool_tip.h"
#include "kit/draw/render.h"

namespace ui {

ManualAnimationClock::ManualAnimationClock(int64_t startMs) : now_(startMs) {
  // The hook captures this, so the destructor must clear it before the object goes.
  SetAnimationClockForTesting([this] { return now_; });
}

ManualAnimationClock::~ManualAnimationClock() { SetAnimationClockForTesting(nullptr); }

HeadlessDriver::HeadlessDriver(Window* window) : window_(window) {}

HeadlessDriver::~HeadlessDriver() {
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

cairo_surface_t* HeadlessDriver::Render() {
  // Any pointer returned by an earlier Render dangles from here on.
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
  window_->EnsureLayout();
  const UiSize frame = window_->GetFrameSize();
  // The size is at least 1x1, since a window with no frame size would otherwise ask Cairo for an
  // empty surface.
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, frame.cx), std::max(1, frame.cy));
  cairo_t* cr = cairo_create(surface_);
  window_->Paint(cr);
  PaintToolTip(cr);
  cairo_destroy(cr);
  // Flushes pending drawing before callers read the pixel data directly.
  cairo_surface_flush(surface_);
  return surface_;
}

void HeadlessDriver::PaintToolTip(cairo_t* cr) const {
  const UiRect insets = window_->GetShadowInsets();
  // The tooltip rect is in client coordinates, so it is shifted by the shadow insets into surface
  // coordinates.
  ui::PaintToolTip(cr, window_->GetShownToolTip(), window_->GetShownToolTipRect().Offset(insets.left, insets.top));
}

bool HeadlessDriver::SavePng(const std::string& path) {
  // Renders only when nothing has been drawn yet; otherwise the last drawing is saved as it is.
  if (surface_ == nullptr) Render();
  return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

uint32_t HeadlessDriver::PixelAt(int x, int y) const {
  if (surface_ == nullptr) return 0;
  const UiRect insets = window_->GetShadowInsets();
  x += insets.left;
  // Client to surface coordinates: with a left inset of 10, client x 0 reads surface column 10.
  // Points off the surface give 0, just like a fully transparent pixel.
  y += insets.top;
  if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface_) || y >= cairo_image_surface_get_height(surface_)) {
    return 0;
  }
  const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
  // Cairo's ARGB32 stores native 32-bit words with premultiplied colour, and alpha in the top
  // byte.
  const uint32_t premultiplied = reinterpret_cast<const uint32_t*>(row)[x];
  const uint32_t a = premultiplied >> 24;
  // A transparent pixel has no recoverable colour, and this check also avoids dividing by zero.
  if (a == 0) return 0;
  // Undoes the premultiplication with rounding: with alpha 128, a stored 64 gives (64*255+64)/128
  // = 128.
  auto channel = [&](int shift) { return ((((premultiplied >> shift) & 0xff) * 255 + a / 2) / a) & 0xff; };
  return (a << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

Control* HeadlessDriver::Find(const std::string& name) const { return window_->FindControl(name); }

bool HeadlessDriver::Click(const std::string& name) {
  window_->EnsureLayout();
  Control* control = Find(name);
  if (control == nullptr || !control->IsReallyVisible()) return false;
  ClickAt(control->GetPos().Center());
  return true;
}

void HeadlessDriver::ClickAt(UiPoint point) {
  // The pointer moves first, so the window sees the control under the pointer before the press, as
  // it would with a real mouse.
  window_->MouseMove(point);
  window_->MouseDown(point);
  window_->MouseUp(point);
}

bool HeadlessDriver::Hover(const std::string& name) {
  window_->EnsureLayout();
  Control* control = Find(name);
  if (control == nullptr || !control->IsReallyVisible()) return false;
  window_->MouseMove(control->GetPos().Center());
  return true;
}

void HeadlessDriver::Wheel(const std::string& name, int steps) {
  window_->EnsureLayout();
  // A missing control is ignored silently, and visibility is not checked here.
  if (Control* control = Find(name)) window_->MouseWheel(control->GetPos().Center(), steps);
}

bool HeadlessDriver::PressKey(int key, unsigned modifiers) { return window_->KeyDown(key, modifiers); }

void HeadlessDriver::Type(const std::string& text) { window_->Char(text); }

void HeadlessDriver::Advance(ManualAnimationClock& clock, int64_t ms) {
  clock.Advance(ms);
  window_->RunAnimations();
}

std::string HeadlessDriver::GetText(const std::string& name) const {
  auto* label = dynamic_cast<Label*>(Find(name));
  return label != nullptr ? label->GetText() : std::string();
}

bool HeadlessDriver::IsVisible(const std::string& name) const {
  Control* control = Find(name);
  return control != nullptr && control->IsReallyVisible();
}

bool HeadlessDriver::IsEnabled(const std::string& name) const {
  Control* control = Find(name);
  return control != nullptr && control->IsEnabled();
}

bool HeadlessDriver::IsSelected(const std::string& name) const {
  Control* control = Find(name);
  if (auto* option = dynamic_cast<Option*>(control)) return option->IsSelected();
  // Only options and list elements carry a selection; any other control, or a missing one, reads
  // as false.
  if (auto* item = dynamic_cast<ListContainerElement*>(control)) return item->IsSelected();
  return false;
}

UiRect HeadlessDriver::GetPos(const std::string& name) const {
  window_->EnsureLayout();
  Control* control = Find(name);
  // A missing control gives an empty rect.
  return control != nullptr ? control->GetPos() : UiRect{};
}

}  // namespace ui
