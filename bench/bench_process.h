// Processes the benchmarks start (the publisher, the launcher, an X server),
// the lines they write to their logs, and a launcher folder set up against
// the local publisher.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/transfer_bench.h"

namespace bench {

// Starts argv (its first element a path, or a program on PATH) in folder
// (the current one when empty), its standard output and error written to
// log; the process id.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::string& folder, const std::string& log) {
  std::fflush(stdout);  // the child would print what is still buffered again
  const pid_t pid = fork();
  if (pid == 0) {
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
    if (!std::freopen(log.c_str(), "w", stdout) || !std::freopen(log.c_str(), "a", stderr)) _exit(127);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Ends a process Spawn started and waits for it.
inline void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// What follows label on the first whole line of log that starts with it,
// leading blanks dropped; waits up to limit for the line to be written. Read
// every few milliseconds, so the moment it is seen is when it was written.
inline std::optional<std::string> WaitForLogLine(const std::string& log, const std::string& label,
                                                 std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    std::ifstream in(log);
    std::string line;
    // A line still being written (no end yet) is read again next time.
    while (std::getline(in, line) && !in.eof()) {
      if (line.rfind(label, 0) != 0) continue;
      const size_t value = line.find_first_not_of(" \t", label.size());
      return value == std::string::npos ? std::string() : line.substr(value);
    }
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The whole of a log, to show when a process did not do what was awaited.
inline std::string LogText(const std::string& log) {
  std::ifstream in(log);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

#if defined(LAUNCHER_EXE) && defined(LAUNCHER_PUBLISHER_EXE)
// The launcher installed in a temporary folder against the local publisher
// (a process of its own) that offers the same launcher, so there is nothing
// to update; its user folders are in the temporary folder too.
class LauncherBed {
 public:
  explicit LauncherBed(const char* label) : root_(MakeTempFolder(label)) {}
  ~LauncherBed() {
    Stop(publisher_);
    std::filesystem::remove_all(root_);
  }

  // Starts the publisher and points the launcher at it; false (with a
  // message) when the publisher did not start.
  bool Start() {
    namespace fs = std::filesystem;
    const std::string published = root_ + "/published";
    fs::create_directories(published);
    fs::create_directories(folder() + "/save");
    fs::copy_file(LAUNCHER_EXE, published + "/launcher.exe");
    fs::copy_file(LAUNCHER_EXE, launcher());
    const std::string log = root_ + "/publisher.log";
    publisher_ = Spawn({LAUNCHER_PUBLISHER_EXE, "--advertise", "http", "--launcher", published}, "", log);
    const auto base = WaitForLogLine(log, "http:");
    if (!base) {
      std::fprintf(stderr, "the publisher did not start\n");
      return false;
    }
    std::ofstream(folder() + "/save/setting.json") << "{\"GateURLs\": [\"" << *base << "\"]}";
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    return true;
  }

  const std::string& root() const { return root_; }
  std::string folder() const { return root_ + "/launcher"; }
  std::string launcher() const { return folder() + "/launcher.exe"; }

 private:
  std::string root_;
  pid_t publisher_ = -1;
};
#endif

}  // namespace bench
