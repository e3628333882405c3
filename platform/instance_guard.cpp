/*
 * Keeps one instance per user. Acquire takes a non-blocking flock on "<name>.lock" in a private
 * folder, and only the holder may StartListening, which binds "<name>.sock" and runs Listen on a
 * thread of its own. Listen polls the socket and a wake pipe. StopListening writes to the pipe,
 * joins the thread, then closes the descriptors and removes the socket file. A second instance
 * calls SendShowRequest, and the first answers it with onShow once the peer's user id matches.
 */
#include "platform/instance_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/environment.h"

namespace platform {

namespace {

constexpr char kShowRequest[] = "show";
// This limit applies to each wait before a read, not to the whole request; each read adds at least
// one byte, so the 16-byte buffer allows at most 16 waits.
constexpr int kRequestReadTimeoutMs = 1000;

// A folder of this user that nobody else can write into.
bool IsPrivateFolder(const std::string& folder, bool allowGroupAndOthersRead) {
  struct stat info {};
  // lstat does not follow a link, so a symbolic link to a folder fails S_ISDIR; the folder itself
  // must belong to this user.
  if (lstat(folder.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode) || info.st_uid != getuid()) return false;
  // With read allowed, a 0755 folder passes and only group or others write is refused; without it,
  // any group or others bit is refused, so 0755 fails and 0700 passes.
  const mode_t forbidden = allowGroupAndOthersRead ? (S_IWGRP | S_IWOTH) : (S_IRWXG | S_IRWXO);
  return (info.st_mode & forbidden) == 0;
}

bool FillSocketAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  // The path needs room for its terminating NUL, which the copy of size + 1 bytes includes.
  if (path.empty() || path.size() >= sizeof(address->sun_path)) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Reads the request of one connection; true for exactly "show" (a trailing
// newline allowed).
bool ReadShowRequest(int fd) {
  char buffer[16];
  size_t length = 0;
  while (length < sizeof(buffer)) {
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, kRequestReadTimeoutMs) <= 0) return false;
    const ssize_t got = read(fd, buffer + length, sizeof(buffer) - length);
    if (got < 0 && errno == EINTR) continue;
    // A read of 0 means the sender closed, so the bytes so far are judged; a request that fills
    // all 16 bytes ends the loop and cannot equal "show".
    if (got <= 0) break;
    length += static_cast<size_t>(got);
  }
  std::string request(buffer, length);
  if (!request.empty() && request.back() == '\n') request.pop_back();
  return request == kShowRequest;
}

}  // namespace

std::string InstanceGuardFolder() {
  if (auto runtime = GetEnvironmentVariable("XDG_RUNTIME_DIR");
      runtime && !runtime->empty() && runtime->front() == '/' &&
      IsPrivateFolder(*runtime, /*allowGroupAndOthersRead=*/true)) {
    return *runtime;
  }
  const std::string fallback = "/tmp/zvk-launcher-" + std::to_string(getuid());
  // EEXIST is accepted because an earlier run may have made the folder; the privacy check then
  // refuses a folder that another user owns or that has a looser mode.
  if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return IsPrivateFolder(fallback, /*allowGroupAndOthersRead=*/false) ? fallback : std::string();
}

std::string InstanceLockPath(const std::string& name, std::string folder) {
  if (folder.empty()) folder = InstanceGuardFolder();
  if (folder.empty()) return {};
  if (folder.back() != '/') folder += '/';
  return folder + name + ".lock";
}

InstanceGuard::InstanceGuard(std::string name, std::string folder) {
  if (folder.empty()) folder = InstanceGuardFolder();
  if (folder.empty()) return;
  if (folder.back() != '/') folder += '/';
  // folder already ends in "/", so InstanceLockPath adds no second separator.
  lockPath_ = InstanceLockPath(name, folder);
  socketPath_ = folder + name + ".sock";
}

InstanceGuard::~InstanceGuard() {
  StopListening();
  CloseFd(lockFd_);  // the kernel drops the lock with the descriptor
}

bool InstanceGuard::Acquire() {
  if (held_) return true;
  if (lockPath_.empty()) return true;
  lockFd_ = open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // This also covers O_NOFOLLOW refusing a symbolic link at the lock path: no lock means the guard
  // lets the process run.
  if (lockFd_ < 0) return true;
  while (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const bool otherHolds = errno == EWOULDBLOCK;
    CloseFd(lockFd_);
    // EWOULDBLOCK means another process holds the lock, so the result is false; any other error
    // counts as no lock, so the result is true.
    return !otherHolds;
  }
  held_ = true;
  return true;
}

bool InstanceGuard::StartListening(std::function<void()> onShow) {
  // Acquire must have succeeded first, and a second call while the thread runs is refused.
  if (!held_ || listener_.joinable()) return false;
  sockaddr_un address;
  if (!FillSocketAddress(socketPath_, &address)) return false;
  int listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd < 0) return false;
  // Holding the lock makes any socket file left here a dead instance's.
  unlink(socketPath_.c_str());
  // With umask 0077, the socket file created by bind carries no group or others permission; the
  // old mask is restored right after.
  const mode_t oldMask = umask(0077);
  const bool bound = bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  umask(oldMask);
  int wake[2] = {-1, -1};
  if (!bound || listen(listenFd, 4) != 0 || pipe2(wake, O_CLOEXEC) != 0) {
    CloseFd(listenFd);
    if (bound) unlink(socketPath_.c_str());
    return false;
  }
  onShow_ = std::move(onShow);
  listenFd_ = listenFd;
  wakeFd_ = wake[1];
  // The thread owns the read end and closes it when Listen returns; the write end stays in wakeFd_
  // for StopListening.
  const int wakeRead = wake[0];
  try {
    listener_ = std::thread([this, listenFd, wakeRead] { Listen(listenFd, wakeRead); });
  } catch (const std::system_error&) {
    close(wakeRead);
    CloseFd(wakeFd_);
    CloseFd(listenFd_);
    unlink(socketPath_.c_str());
    return false;
  }
  return true;
}

void InstanceGuard::Listen(int listenFd, int wakeFd) {
  for (;;) {
    pollfd waits[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Any event on the wake pipe, data or hangup, ends the loop before waiting connections are
    // accepted.
    if (waits[1].revents != 0) break;
    if ((waits[0].revents & POLLIN) == 0) continue;
    int client = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    ucred peer{};
    socklen_t peerLength = sizeof(peer);
    const bool sameUser =
        getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) == 0 &&
        peer.uid == getuid();
    const bool show = sameUser && ReadShowRequest(client);
    close(client);
    // The client is closed before onShow_ runs, so a slow callback delays the next accept but not
    // the sender.
    if (show && onShow_) onShow_();
  }
  close(wakeFd);
}

void InstanceGuard::StopListening() {
  if (!listener_.joinable()) return;
  const char stop = 1;
  while (write(wakeFd_, &stop, 1) < 0 && errno == EINTR) {
  }
  // The join comes before the close, so Listen never polls a closed descriptor, and onShow_ is
  // cleared only once the thread can no longer call it.
  listener_.join();
  CloseFd(wakeFd_);
  CloseFd(listenFd_);
  unlink(socketPath_.c_str());
  onShow_ = nullptr;
}

bool InstanceGuard::SendShowRequest() const {
  sockaddr_un address;
  if (!FillSocketAddress(socketPath_, &address)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool sent = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  if (sent) {
    // sizeof counts the NUL, so 4 bytes go out with no newline; closing afterwards gives the
    // reader its end of input.
    const size_t length = sizeof(kShowRequest) - 1;
    // MSG_NOSIGNAL turns a peer that already closed into a failed send instead of a SIGPIPE.
    sent = send(fd, kShowRequest, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
  }
  close(fd);
  return sent;
}

}  // namespace platform
