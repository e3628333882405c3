// The clock that fades and animations run on: a monotonic millisecond
// count that tests replace to step animations by hand.
#pragma once

#include <cstdint>
#include <functional>

namespace ui {

int64_t AnimationNowMs();
// Replaces the clock (tests); an empty function restores the real one.
void SetAnimationClockForTesting(std::function<int64_t()> clock);

}  // namespace ui
