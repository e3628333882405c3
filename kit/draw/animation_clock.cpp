/*
 * Returns steady-clock milliseconds unless a test installed a replacement, which every call then
 * uses until an empty function is set.
 */
#include "kit/draw/animation_clock.h"

#include <chrono>

namespace ui {

namespace {
std::function<int64_t()>& Override() {
  static std::function<int64_t()> clock;
  return clock;
}
}  // namespace

int64_t AnimationNowMs() {
  if (Override()) return Override()();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SetAnimationClockForTesting(std::function<int64_t()> clock) { Override() = std::move(clock); }

}  // namespace ui
