// Waiting in tests for something another process or thread does.
#pragma once

#include <chrono>
#include <thread>

namespace test_support {

// Polls predicate until it holds or limit (30 s unless given) has passed;
// its final value. The bound only keeps a broken build from hanging, or
// tells "soon" from "after a built-in limit far longer"; no test relies on
// timing.
template <typename Predicate>
bool WaitFor(Predicate predicate,
             std::chrono::steady_clock::duration limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return predicate();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace test_support
