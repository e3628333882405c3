/*
 * Returns the tick source set by tests when there is one, otherwise CLOCK_MONOTONIC in
 * milliseconds truncated to 32 bits.
 */
#include "platform/tick.h"

#include <atomic>
#include <ctime>
#include <mutex>
#include <utility>

namespace platform {

namespace {
std::mutex g_source_mutex;
std::function<uint32_t()> g_source;
std::atomic<bool> g_has_source{false};
}  // namespace

uint32_t GetTickCount() {
  // The atomic flag avoids the mutex when no source is set; the lock still guards the call against
  // a concurrent reset.
  if (g_has_source.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(g_source_mutex);
    if (g_source) return g_source();
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The sum is formed in 64 bits and then truncated, so the count wraps about every 49.7 days.
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                               static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

void SetTickSourceForTesting(std::function<uint32_t()> source) {
  std::lock_guard<std::mutex> lock(g_source_mutex);
  g_source = std::move(source);
  g_has_source.store(static_cast<bool>(g_source), std::memory_order_release);
}

}  // namespace platform
