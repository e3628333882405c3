// Waiting in tests for something another process or thread does.
#pragma once

#include <chrono>
#include <thread>

namespace test_support {

// Polls predicate until it holds or 30 s have passed; its final value. The
// bound only keeps a broken build from hanging; no test relies on timing.
template <typename Predicate>
bool WaitFor(Predicate predicate) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return predicate();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace test_support
