// Keeps one transfer at its receive-speed limit. libcurl's own limiter lets
// bursts through that put a long transfer several percent over the limit;
// this bucket lets the write callback hold the transfer (and the pump resume
// it) so the bytes taken never run ahead of the limit times the time passed.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

class SpeedBucket {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts over with bytesPerSecond (0: no limit) and an empty bucket, so
  // time spent before (paused, or under another limit) gives no burst.
  void Reset(int64_t bytesPerSecond, Clock::time_point now = Clock::now()) {
    limit_ = bytesPerSecond;
    tokens_ = 0;
    refilled_ = now;
  }
  bool Limited() const { return limit_ > 0; }
  // Starts over with the same limit.
  void Restart(Clock::time_point now = Clock::now()) { Reset(limit_, now); }
  // True when bytes may be taken now (and takes them); false when the
  // transfer should wait. A chunk passes whenever the transfer owes nothing,
  // so no chunk waits longer than its own bytes at the limit take; the debt
  // it leaves is paid before the next one.
  bool Take(size_t bytes, Clock::time_point now = Clock::now()) {
    if (limit_ <= 0) return true;
    Refill(now);
    if (tokens_ < 0) return false;
    tokens_ -= static_cast<double>(bytes);
    return true;
  }
  // True when a held transfer may try again.
  bool Ready(Clock::time_point now = Clock::now()) {
    if (limit_ <= 0) return true;
    Refill(now);
    return tokens_ >= 0;
  }

 private:
  // A quarter of a second of the limit, at least 64 KiB: a slow spell of
  // the server is not made up for by a long burst afterwards.
  double Capacity() const { return std::max(static_cast<double>(limit_) / 4, 65536.0); }
  void Refill(Clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - refilled_).count();
    refilled_ = now;
    if (seconds > 0) tokens_ = std::min(Capacity(), tokens_ + seconds * static_cast<double>(limit_));
  }

  int64_t limit_ = 0;
  double tokens_ = 0;
  Clock::time_point refilled_{};
};
