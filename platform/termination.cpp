/*
 * Blocks SIGTERM, SIGINT and SIGHUP on the constructing thread, so threads it starts afterwards
 * inherit the block, and reads those signals from a signalfd on a watcher thread. A handler also
 * catches them on threads that still have them unblocked and writes the number into a non-blocking
 * pipe that the watcher polls as well. The first signal runs the callback and the second ends the
 * process. The destructor wakes the watcher through a second pipe, joins it, restores the earlier
 * handlers and unblocks the signals.
 */
#include "platform/termination.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

namespace {

// The same set is blocked in the constructor and unblocked on every path that gives up or tears
// down.
sigset_t TerminationSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  return signals;
}

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int gForwardFd = -1;
// gPreviousActions[i] holds the disposition replaced for kSignals[i]; the destructor puts each one
// back.
struct sigaction gPreviousActions[3];

// Runs on a thread that left the signals unblocked: hands the signal to the
// watcher instead of the default action (ending the process at once).
void ForwardSignal(int signo) {
  // errno is restored because write may change it beneath the code that the signal interrupted.
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signo);
  if (gForwardFd >= 0) {
    const ssize_t written = write(gForwardFd, &number, 1);
    (void)written;  // a full pipe already holds a signal to act on
  }
  errno = saved;
}

}  // namespace

TerminationWatcher::TerminationWatcher(std::function<void()> onTerminate)
    : onTerminate_(std::move(onTerminate)) {
  const sigset_t signals = TerminationSignals();
  if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return;
  signalFd_ = signalfd(-1, &signals, SFD_CLOEXEC);
  // Giving up here unblocks the signals so they keep their default action; a signalfd already
  // opened is closed by the destructor.
  if (signalFd_ < 0 || pipe2(wakeFds_, O_CLOEXEC) != 0) {
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    return;
  }
  // Without this pipe, only signals that land on blocking threads are seen, and the watcher polls
  // two descriptors.
  if (pipe2(forwardFds_, O_CLOEXEC | O_NONBLOCK) == 0) {
    gForwardFd = forwardFds_[1];
    struct sigaction action {};
    action.sa_handler = ForwardSignal;
    // SA_RESTART resumes interrupted calls, and the full mask keeps the handler from being
    // interrupted by the other signals.
    action.sa_flags = SA_RESTART;
    sigfillset(&action.sa_mask);
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &gPreviousActions[i]);
  }
  try {
    watcher_ = std::thread([this] { Watch(); });
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  }
}

TerminationWatcher::~TerminationWatcher() {
  if (watcher_.joinable()) {
    const char stop = 1;
    while (write(wakeFds_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    watcher_.join();
    if (gForwardFd >= 0) {
      for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &gPreviousActions[i], nullptr);
      gForwardFd = -1;
    }
    const sigset_t signals = TerminationSignals();
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  }
  for (int fd : {signalFd_, wakeFds_[0], wakeFds_[1], forwardFds_[0], forwardFds_[1]}) {
    if (fd >= 0) close(fd);
  }
}

void TerminationWatcher::Watch() {
  bool asked = false;
  for (;;) {
    pollfd waits[3] = {{signalFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}, {forwardFds_[0], POLLIN, 0}};
    if (poll(waits, forwardFds_[0] >= 0 ? 3 : 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The wake pipe ends the loop before any pending signal is handled.
    if (waits[1].revents != 0) return;
    int signo = 0;
    if (waits[0].revents != 0) {
      signalfd_siginfo info{};
      if (read(signalFd_, &info, sizeof(info)) != static_cast<ssize_t>(sizeof(info))) continue;
      signo = static_cast<int>(info.ssi_signo);
    } else {
      unsigned char number = 0;
      if (read(forwardFds_[0], &number, 1) != 1) continue;
      signo = number;
    }
    // The second signal exits without running destructors: SIGTERM (15) twice gives exit code 143.
    if (asked) _exit(128 + signo);
    asked = true;
    if (onTerminate_) onTerminate_();
  }
}

}  // namespace platform
