#include "platform/crash_point.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

namespace {
// Set once, before any thread that could reach a point runs; never freed.
std::atomic<const char*> g_armed{nullptr};
// Passes of the armed point still to go before it ends the process.
std::atomic<int> g_passesLeft{0};

struct StopPoint {
  std::string name;
  std::function<void()> action;
};
std::atomic<StopPoint*> g_stop{nullptr};
// Armed and disarmed many times by one test program: kept as a string.
std::mutex g_failingMutex;
std::string g_failing;
// Empty: the armed point fails for every subject; else only for this one
// (an absolute, normal path).
std::string g_failingSubject;
bool g_counting = false;
std::map<std::string, int> g_reached;
// A failure point armed or counted: only then does a point take the lock.
std::atomic<bool> g_anyFailing{false};

// Under g_failingMutex.
void UpdateAnyFailing() {
  g_anyFailing.store(!g_failing.empty() || g_counting, std::memory_order_release);
}

void RunStopPoint(const char* name) {
  StopPoint* stop = g_stop.load(std::memory_order_acquire);
  if (stop == nullptr || stop->name != name) return;
  // Once: whichever thread gets here first takes the action.
  if (!g_stop.compare_exchange_strong(stop, nullptr)) return;
  stop->action();
  delete stop;
}

// The same file however a caller spells it.
std::string SubjectKey(std::string_view path) {
  std::error_code error;
  return std::filesystem::absolute(std::filesystem::path(path), error).lexically_normal().string();
}

}  // namespace

void CrashPoint(const char* name) {
  RunStopPoint(name);
  const char* armed = g_armed.load(std::memory_order_acquire);
  if (armed == nullptr || std::strcmp(armed, name) != 0) return;
  if (g_passesLeft.fetch_sub(1, std::memory_order_acq_rel) > 1) return;
  const std::string line = std::string("crash point: ") + name + "\n";
  [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  ::kill(::getpid(), SIGKILL);
  ::_exit(137);  // not reached
}

void ArmCrashPoint(const std::string& name, int pass) {
  g_passesLeft.store(pass, std::memory_order_release);
  g_armed.store(name.empty() ? nullptr : strdup(name.c_str()), std::memory_order_release);
}

bool FailurePoint(const char* name, std::string_view subject) {
  if (!g_anyFailing.load(std::memory_order_acquire)) return false;
  std::lock_guard lock(g_failingMutex);
  if (g_counting) ++g_reached[name];
  if (g_failing != name) return false;
  return g_failingSubject.empty() || SubjectKey(subject) == g_failingSubject;
}

void ArmFailurePoint(const std::string& name, const std::string& subject) {
  std::lock_guard lock(g_failingMutex);
  g_failing = name;
  g_failingSubject = subject.empty() ? std::string() : SubjectKey(subject);
  UpdateAnyFailing();
}

void CountFailurePoints(bool on) {
  std::lock_guard lock(g_failingMutex);
  g_counting = on;
  g_reached.clear();
  UpdateAnyFailing();
}

int FailurePointReached(const std::string& name) {
  std::lock_guard lock(g_failingMutex);
  const auto found = g_reached.find(name);
  return found == g_reached.end() ? 0 : found->second;
}

void ArmStopPoint(const std::string& name, std::function<void()> action) {
  StopPoint* armed = name.empty() ? nullptr : new StopPoint{name, std::move(action)};
  delete g_stop.exchange(armed, std::memory_order_acq_rel);
}

}  // namespace platform
