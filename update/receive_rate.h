// The rate at which all running file transfers together receive, over the
// last few seconds: the speed the download page shows and the time left is
// computed from. Each transfer's own average would show one transfer's
// share while two run at once.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>

class ReceiveRate {
 public:
  using Clock = std::chrono::steady_clock;

  // Measures afresh from now (a new download, a resume, a new limit).
  void Restart(Clock::time_point now = Clock::now()) {
    marks_.clear();
    marks_.push_back({now, received_});
  }
  void Add(size_t bytes, Clock::time_point now = Clock::now()) {
    if (marks_.empty() || now - marks_.back().time >= kMarkSpacing) marks_.push_back({now, received_});
    received_ += bytes;
    DropOld(now);
  }
  // Bytes per second since the oldest mark inside the window. A span below
  // a second counts as a second, so the first chunks of a download do not
  // show as a leap.
  double BytesPerSecond(Clock::time_point now = Clock::now()) {
    if (marks_.empty()) return 0;
    DropOld(now);
    const double span = std::max(std::chrono::duration<double>(now - marks_.front().time).count(), 1.0);
    return static_cast<double>(received_ - marks_.front().received) / span;
  }

 private:
  static constexpr Clock::duration kWindow = std::chrono::seconds(5);
  static constexpr Clock::duration kMarkSpacing = std::chrono::milliseconds(100);
  struct Mark {
    Clock::time_point time;
    uint64_t received;
  };
  // Keeps as the oldest mark the newest one at least a window old.
  void DropOld(Clock::time_point now) {
    while (marks_.size() > 1 && marks_[1].time <= now - kWindow) marks_.pop_front();
  }

  std::deque<Mark> marks_;
  uint64_t received_ = 0;
};
