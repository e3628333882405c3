// A stop request as long steps take it (hashing, copying, walking folders):
// a flag another thread may raise at any time, or none.
#pragma once

#include <atomic>

namespace platform {

// True when the flag exists and is raised. Cheap enough for every chunk.
inline bool StopRaised(const std::atomic<bool>* flag) {
  return flag != nullptr && flag->load(std::memory_order_relaxed);
}

}  // namespace platform
