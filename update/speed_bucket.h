// The receive-speed budget shared by all running file transfers. libcurl's
// own limiter works per transfer and lets bursts through that put a long
// transfer several percent over the limit; this bucket lets the write
// callback of any transfer hold it (and the pump resume it) so the bytes
// taken by all transfers together never run ahead of the limit times the
// time passed.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

class SpeedBucket {
 public:
  using Clock = std::chrono::steady_clock;

  // Takes bytesPerSecond (0: no limit) from now on. Allowance saved so far
  // is dropped, so time spent before (paused, or under another limit) gives
  // no burst; bytes already taken ahead of the budget stay owed while a
  // limit holds, so a new limit (or a new transfer) is no way round it.
  void SetLimit(int64_t bytesPerSecond, Clock::time_point now = Clock::now()) {
    if (limit_ > 0) Refill(now);
    tokens_ = limit_ > 0 && bytesPerSecond > 0 ? std::min(tokens_, 0.0) : 0;
    limit_ = bytesPerSecond;
    refilled_ = now;
  }
  int64_t Limit() const { return limit_; }
  bool Limited() const { return limit_ > 0; }
  // Goes on with the same limit, as after a pause.
  void Restart(Clock::time_point now = Clock::now()) { SetLimit(limit_, now); }
  // True when bytes may be taken now (and takes them); false when the
  // transfer should wait. A chunk passes whenever nothing is owed; the debt
  // it leaves is paid before any transfer takes the next one.
  bool Take(size_t bytes, Clock::time_point now = Clock::now()) {
    if (limit_ <= 0) return true;
    Refill(now);
    if (tokens_ < 0) return false;
    tokens_ -= static_cast<double>(bytes);
    return true;
  }
  // True when a held transfer may go on: nothing is owed, and a sixteenth
  // of a second's worth is saved up for it. Chunks (libcurl hands over at
  // most 16 KiB at a time) then pass several to a wake-up of the worker,
  // about 16 wake-ups a second whatever the limit, where one each would
  // cost hundreds at a few MB/s; the rate over time is the same.
  bool Ready(Clock::time_point now = Clock::now()) {
    if (limit_ <= 0) return true;
    Refill(now);
    return tokens_ + kByteSlack >= ReadyAt();
  }
  // How long until Ready: what is owed and the sixteenth of a second, at
  // the limit; zero when ready.
  Clock::duration TimeUntilReady(Clock::time_point now = Clock::now()) {
    if (Ready(now)) return Clock::duration::zero();
    // Rounded up: a wait of exactly this long finds the budget ready.
    return std::chrono::ceil<Clock::duration>(
        std::chrono::duration<double>((ReadyAt() - tokens_) / static_cast<double>(limit_)));
  }

 private:
  // A quarter of a second of the limit, at least 64 KiB: a slow spell of
  // the server is not made up for by a long burst afterwards.
  double Capacity() const { return std::max(static_cast<double>(limit_) / 4, 65536.0); }
  double ReadyAt() const { return static_cast<double>(limit_) / 16; }
  // Less than a byte short counts as ready: the refill's rounding must not
  // make a wait of exactly TimeUntilReady come back too early.
  static constexpr double kByteSlack = 0.5;
  void Refill(Clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - refilled_).count();
    refilled_ = now;
    if (seconds > 0) tokens_ = std::min(Capacity(), tokens_ + seconds * static_cast<double>(limit_));
  }

  int64_t limit_ = 0;
  double tokens_ = 0;
  Clock::time_point refilled_{};
};
