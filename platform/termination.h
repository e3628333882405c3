// Turns the signals that ask a desktop program to end (SIGTERM, SIGINT,
// SIGHUP) into a call on a thread of its own, so the program can close
// through its normal shutdown. A second such signal ends the process at
// once, in case that shutdown hangs.
#pragma once

#include <functional>
#include <thread>

namespace platform {

class TerminationWatcher {
 public:
  // Construct on the first thread before any other thread starts: the
  // signals are blocked for every thread started afterwards.
  explicit TerminationWatcher(std::function<void()> onTerminate);
  ~TerminationWatcher();

  TerminationWatcher(const TerminationWatcher&) = delete;
  TerminationWatcher& operator=(const TerminationWatcher&) = delete;

 private:
  void Watch();

  std::function<void()> onTerminate_;
  int signalFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  // Signals caught by a thread that does not block them (one a library
  // started before the watcher, even before main) arrive here.
  int forwardFds_[2] = {-1, -1};
  std::thread watcher_;
};

}  // namespace platform
