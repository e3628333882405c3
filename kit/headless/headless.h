// The headless backend: a window drawn into a Cairo image surface, driven
// by injected pointer and key input, with animations stepped by a manual
// clock. Used by tests and CI; no display is needed.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>

#include "kit/controls/window.h"

namespace ui {

// Replaces the animation clock while it lives.
class ManualAnimationClock {
 public:
  explicit ManualAnimationClock(int64_t startMs = 1000);
  ~ManualAnimationClock();
  ManualAnimationClock(const ManualAnimationClock&) = delete;
  ManualAnimationClock& operator=(const ManualAnimationClock&) = delete;
  void Advance(int64_t ms) { now_ += ms; }
  int64_t Now() const { return now_; }

 private:
  int64_t now_;
};

class HeadlessDriver {
 public:
  explicit HeadlessDriver(Window* window);
  ~HeadlessDriver();
  HeadlessDriver(const HeadlessDriver&) = delete;
  HeadlessDriver& operator=(const HeadlessDriver&) = delete;

  // Lays the window out and draws it (shadow frame included) into a fresh
  // surface, with a shown tooltip drawn in its box (where it lies over the
  // window) as the GTK backend draws it; the surface stays valid until the
  // next Render.
  cairo_surface_t* Render();
  bool SavePng(const std::string& path);
  // A pixel of the last drawing, in client coordinates, as 0xAARRGGBB
  // (not premultiplied).
  uint32_t PixelAt(int x, int y) const;

  // Moves over the named control's centre, presses and releases there.
  // False when the control is missing or not visible.
  bool Click(const std::string& name);
  void ClickAt(UiPoint point);
  bool Hover(const std::string& name);
  void Wheel(const std::string& name, int steps);
  // A key with its modifiers (kMod*), routed as the backends route it.
  bool PressKey(int key, unsigned modifiers = kModNone);
  // Characters to the focused control.
  void Type(const std::string& text);
  // Advances the clock (when one is installed) and runs the animations.
  void Advance(ManualAnimationClock& clock, int64_t ms);

  Control* Find(const std::string& name) const;
  std::string GetText(const std::string& name) const;
  bool IsVisible(const std::string& name) const;
  bool IsEnabled(const std::string& name) const;
  bool IsSelected(const std::string& name) const;
  UiRect GetPos(const std::string& name) const;

 private:
  void PaintToolTip(cairo_t* cr) const;

  Window* window_;
  cairo_surface_t* surface_ = nullptr;
};

}  // namespace ui
