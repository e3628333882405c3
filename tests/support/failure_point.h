// A failure point (platform/crash_point.h) armed for the life of a scope.
#pragma once

#include <string>

#include "platform/crash_point.h"

namespace test_support {

class ScopedFailurePoint {
 public:
  explicit ScopedFailurePoint(const std::string& name) { platform::ArmFailurePoint(name); }
  ~ScopedFailurePoint() { platform::ArmFailurePoint(""); }
  ScopedFailurePoint(const ScopedFailurePoint&) = delete;
  ScopedFailurePoint& operator=(const ScopedFailurePoint&) = delete;
};

}  // namespace test_support
