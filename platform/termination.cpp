#include "platform/termination.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end of the running watcher's signal pipe; -1 without one.
std::atomic<int> g_signalWriteFd{-1};

void OnTerminationSignal(int signo) {
  const int savedErrno = errno;
  const int fd = g_signalWriteFd.load();
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signo);
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  }
  errno = savedErrno;
}

void SetHandlers(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signo : kSignals) sigaction(signo, &action, nullptr);
}

}  // namespace

TerminationWatcher::TerminationWatcher(std::function<void()> onTerminate)
    : onTerminate_(std::move(onTerminate)) {
  if (pipe2(signalFds_, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(wakeFds_, O_CLOEXEC) != 0) return;
  try {
    watcher_ = std::thread([this] { Watch(); });
  } catch (const std::system_error&) {
    return;
  }
  g_signalWriteFd.store(signalFds_[1]);
  SetHandlers(&OnTerminationSignal);
}

TerminationWatcher::~TerminationWatcher() {
  if (watcher_.joinable()) {
    SetHandlers(SIG_DFL);
    g_signalWriteFd.store(-1);
    const char stop = 1;
    while (write(wakeFds_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    watcher_.join();
  }
  for (int fd : {signalFds_[0], signalFds_[1], wakeFds_[0], wakeFds_[1]}) {
    if (fd >= 0) close(fd);
  }
}

void TerminationWatcher::Watch() {
  bool asked = false;
  for (;;) {
    pollfd waits[2] = {{signalFds_[0], POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    if (poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (waits[1].revents != 0) return;
    unsigned char signo = 0;
    if (read(signalFds_[0], &signo, 1) != 1) continue;
    if (asked) _exit(128 + static_cast<int>(signo));
    asked = true;
    if (onTerminate_) onTerminate_();
  }
}

}  // namespace platform
