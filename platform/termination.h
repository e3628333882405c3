// Turns the signals that ask a desktop program to end (SIGTERM, SIGINT,
// SIGHUP) into a call on a thread of its own, so the program can close
// through its normal shutdown. A second such signal ends the process at
// once, in case that shutdown hangs.
#pragma once

#include <signal.h>

#include <functional>
#include <thread>

namespace platform {

class TerminationWatcher {
 public:
  // Construct on the first thread before any other thread starts: the
  // signals are blocked for every thread started afterwards. A thread that
  // a library started before (a browser engine does at load time) still
  // takes them: a handler passes them on to the watcher instead of letting
  // them end the process.
  explicit TerminationWatcher(std::function<void()> onTerminate);
  ~TerminationWatcher();

  TerminationWatcher(const TerminationWatcher&) = delete;
  TerminationWatcher& operator=(const TerminationWatcher&) = delete;

 private:
  void Watch();

  std::function<void()> onTerminate_;
  int signalFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  int forwardFds_[2] = {-1, -1};  // signals caught by the handler
  struct sigaction previous_[3] = {};
  bool handlersInstalled_ = false;
  std::thread watcher_;
};

}  // namespace platform
