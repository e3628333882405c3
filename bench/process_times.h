// The processor time of running processes, read from /proc two ways: the
// scheduler's own count per thread (nanoseconds, but a thread that ends
// takes its count with it) and the process's clock ticks (10 ms, with the
// threads that ended).
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace bench {

// The name of a process or thread: its "comm" in folder.
inline std::string NameIn(const std::filesystem::path& folder) {
  std::ifstream in(folder / "comm");
  std::string name;
  std::getline(in, name);
  return name;
}

struct ThreadTime {
  std::string name;
  double ns = 0;
};

// Processor time of a process's threads by thread id: the scheduler's own
// count of each thread's run time, in nanoseconds.
using ThreadTimes = std::map<std::string, ThreadTime>;
inline ThreadTimes ThreadNanoseconds(pid_t pid) {
  ThreadTimes times;
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "schedstat");
    unsigned long long runNs = 0;
    const std::string id = task.path().filename();
    // The main thread apart: the other threads often carry its name too.
    const std::string name = id == std::to_string(pid) ? "main thread" : NameIn(task.path());
    if (in >> runNs) times[id] = {name, static_cast<double>(runNs)};
  }
  return times;
}

// User plus system time of a process in seconds, counted in clock ticks
// (10 ms): coarse, but with the time of threads that have ended.
inline double TickSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.empty()) return 0;
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// One process's processor time so far (user and system, all its threads),
// both ways.
struct CpuTime {
  ThreadTimes threads;
  double ticks = 0;
};

inline CpuTime CpuTimeOf(pid_t pid) { return {ThreadNanoseconds(pid), TickSeconds(pid)}; }

// Seconds of processor time between two readings by the scheduler's count:
// a thread that started meanwhile counts whole, one that ended meanwhile
// is missing (the clock ticks, after.ticks - before.ticks, have it).
inline double CpuSeconds(const CpuTime& before, const CpuTime& after) {
  double ns = 0;
  for (const auto& [id, thread] : after.threads) {
    const auto earlier = before.threads.find(id);
    ns += thread.ns - (earlier != before.threads.end() ? earlier->second.ns : 0.0);
  }
  return ns / 1e9;
}

}  // namespace bench
