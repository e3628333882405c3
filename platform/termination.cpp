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

sigset_t TerminationSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  return signals;
}

}  // namespace

TerminationWatcher::TerminationWatcher(std::function<void()> onTerminate)
    : onTerminate_(std::move(onTerminate)) {
  const sigset_t signals = TerminationSignals();
  if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return;
  signalFd_ = signalfd(-1, &signals, SFD_CLOEXEC);
  if (signalFd_ < 0 || pipe2(wakeFds_, O_CLOEXEC) != 0) {
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    return;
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
    const sigset_t signals = TerminationSignals();
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  }
  for (int fd : {signalFd_, wakeFds_[0], wakeFds_[1]}) {
    if (fd >= 0) close(fd);
  }
}

void TerminationWatcher::Watch() {
  bool asked = false;
  for (;;) {
    pollfd waits[2] = {{signalFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    if (poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (waits[1].revents != 0) return;
    signalfd_siginfo info{};
    if (read(signalFd_, &info, sizeof(info)) != static_cast<ssize_t>(sizeof(info))) continue;
    if (asked) _exit(128 + static_cast<int>(info.ssi_signo));
    asked = true;
    if (onTerminate_) onTerminate_();
  }
}

}  // namespace platform
