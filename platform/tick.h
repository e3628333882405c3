// The system tick count: milliseconds of a monotonic clock as a 32-bit value
// that wraps, as on Windows. Tests may replace the source.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

uint32_t GetTickCount();
// Replaces the tick source (tests); an empty function restores the clock.
void SetTickSourceForTesting(std::function<uint32_t()> source);

}  // namespace platform
