// A value shared by the UI and worker threads: read as a whole copy, written
// as a whole, under a lock held only for the copy.
#pragma once

#include <mutex>
#include <utility>

template <typename T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  T Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
  }
  void Set(T value) {
    std::lock_guard<std::mutex> lock(mutex_);
    value_ = std::move(value);
  }
  // Changes the value in place; fn must not call back into this object.
  template <typename F>
  void Update(F&& fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    fn(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};
