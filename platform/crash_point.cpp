#include "platform/crash_point.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace platform {

namespace {
// Set once, before any thread that could reach a point runs; never freed.
std::atomic<const char*> g_armed{nullptr};
}  // namespace

void CrashPoint(const char* name) {
  const char* armed = g_armed.load(std::memory_order_acquire);
  if (armed == nullptr || std::strcmp(armed, name) != 0) return;
  const std::string line = std::string("crash point: ") + name + "\n";
  [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  ::kill(::getpid(), SIGKILL);
  ::_exit(137);  // not reached
}

void ArmCrashPoint(const std::string& name) {
  g_armed.store(name.empty() ? nullptr : strdup(name.c_str()), std::memory_order_release);
}

}  // namespace platform
