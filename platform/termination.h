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
  // One watcher at a time. The signals are caught by a handler, whichever
  // thread they land on (libraries start threads of their own before main,
  // so blocking them per thread cannot cover every thread), and passed to
  // the watcher's thread through a pipe.
  explicit TerminationWatcher(std::function<void()> onTerminate);
  ~TerminationWatcher();

  TerminationWatcher(const TerminationWatcher&) = delete;
  TerminationWatcher& operator=(const TerminationWatcher&) = delete;

 private:
  void Watch();

  std::function<void()> onTerminate_;
  int signalFds_[2] = {-1, -1};  // the handler writes the signal number
  int wakeFds_[2] = {-1, -1};
  std::thread watcher_;
};

}  // namespace platform
