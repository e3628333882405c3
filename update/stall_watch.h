// Notices a transfer that has received nothing for too long, so that a
// silent server never holds a transfer (or the launcher's shutdown) forever.
#pragma once

#include <curl/curl.h>

#include <chrono>

class StallWatch {
 public:
  void Start(long limitMs) {
    limitMs_ = limitMs;
    received_ = 0;
    stalled_ = false;
    Rearm();
  }
  // Restarts the wait (after a pause).
  void Rearm() { lastChange_ = std::chrono::steady_clock::now(); }
  // Takes the byte count seen so far; false once nothing arrived for the
  // limit, and the transfer should end as timed out.
  bool Check(curl_off_t received) {
    const auto now = std::chrono::steady_clock::now();
    if (received != received_) {
      received_ = received;
      lastChange_ = now;
      return true;
    }
    if (now - lastChange_ >= std::chrono::milliseconds(limitMs_)) stalled_ = true;
    return !stalled_;
  }
  // The libcurl result a transfer ended by this watch stands for.
  CURLcode Outcome(CURLcode result) const {
    return stalled_ && result == CURLE_ABORTED_BY_CALLBACK ? CURLE_OPERATION_TIMEDOUT : result;
  }

 private:
  long limitMs_ = 0;
  curl_off_t received_ = 0;
  std::chrono::steady_clock::time_point lastChange_{};
  bool stalled_ = false;
};
