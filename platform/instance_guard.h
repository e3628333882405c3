// One running instance per user session: a lock file the kernel releases
// when its holder dies, and beside it a Unix socket on which the first
// instance accepts a "show" request from the same user.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace platform {

// The folder that holds the lock and the socket: $XDG_RUNTIME_DIR when it is
// a usable folder, else a private (0700) folder of this user under the
// system's temporary folder. Empty when neither can be had.
std::string InstanceGuardFolder();
// The lock file of the guard name in folder (InstanceGuardFolder() when
// empty); empty when there is no folder.
std::string InstanceLockPath(const std::string& name, std::string folder = {});

class InstanceGuard {
 public:
  // name names the lock ("<name>.lock") and the socket ("<name>.sock") in
  // folder (InstanceGuardFolder() when empty).
  explicit InstanceGuard(std::string name, std::string folder = {});
  ~InstanceGuard();

  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  // Takes the lock without waiting. True when this process now holds it,
  // also when no lock could be made at all (a broken guard must not keep
  // the player out); false only when another process holds it.
  bool Acquire();

  // While this process holds the lock: accepts connections on the socket
  // and calls onShow on the listening thread for each "show" request from
  // the same user. Anything else is read no further and dropped.
  bool StartListening(std::function<void()> onShow);
  void StopListening();
  bool IsListening() const { return listener_.joinable(); }

  // From a second instance: sends "show" to the first. False when nobody
  // listens (the first has no window yet, or none any more).
  bool SendShowRequest() const;

 private:
  void Listen(int listenFd, int wakeFd);

  std::string lockPath_;
  std::string socketPath_;
  int lockFd_ = -1;
  bool held_ = false;
  std::function<void()> onShow_;
  std::thread listener_;
  int listenFd_ = -1;
  int wakeFd_ = -1;
};

}  // namespace platform
