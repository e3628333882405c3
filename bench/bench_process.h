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
// log, with this process's environment and the "NAME=value" entries of
// environment on top; the process id.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::string& folder, const std::string& log,
                   const std::vector<std::string>& environment = {}) {
  std::fflush(stdout);  // the child would print what is still buffered again
  const pid_t pid = fork();
  if (pid == 0) {
    for (const auto& entry : environment) putenv(const_cast<char*>(entry.c_str()));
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

// The wait status of a process Spawn started once it has ended, looked at
// every millisecond; nothing when it still runs after limit (it is not
// stopped).
inline std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Sends a termination request to a process Spawn started and waits up to
// limit for its end; the seconds from the request to the end, or nothing
// when it had to be killed after limit.
inline std::optional<double> StopWithin(pid_t pid, std::chrono::milliseconds limit) {
  kill(pid, SIGTERM);
  const auto asked = Clock::now();
  if (WaitForExit(pid, limit)) return SecondsSince(asked);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return std::nullopt;
}

// The wait status as a short text: "exit 0", "signal 9".
inline std::string StatusText(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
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

// The whole of a file: a log, to show when a process did not do what was
// awaited, or a small file to compare.
inline std::string LogText(const std::string& log) {
  std::ifstream in(log);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The headless launcher, started with this in its environment, runs the
// game's update once its own run is idle and then prints kGameRunEnded and
// the state that run ended in ("6": the idle state).
inline constexpr char kGameUpdate[] = "LAUNCHER_GAME_UPDATE=1";
inline constexpr char kGameRunEnded[] = "launcher: game run ended";
inline constexpr char kGameRunIdle[] = "6";

// Starts the launcher installed in folder on the game's update, its output
// written to log, environment added.
inline pid_t StartGameUpdate(const std::string& folder, const std::string& log,
                             std::vector<std::string> environment = {}) {
  environment.insert(environment.begin(), kGameUpdate);
  return Spawn({folder + "/launcher.exe"}, folder, log, environment);
}

#if defined(LAUNCHER_PUBLISHER_EXE)
// A launcher installed in a temporary folder against the local publisher
// (a process of its own) that offers the same launcher, so there is nothing
// to update on the launcher's own track, and, when given a game folder to
// publish, that game; the launcher's user folders are in the temporary
// folder too.
class LauncherBed {
 public:
  // executable: the launcher program to install and publish.
  LauncherBed(const char* label, std::string executable)
      : root_(MakeTempFolder(label)), executable_(std::move(executable)) {}
  ~LauncherBed() {
    Stop(publisher_);
    std::filesystem::remove_all(root_);
  }

  // Starts the publisher (with the game of publishedGame, when not empty,
  // and publisherOptions added to its command line) and installs the
  // launcher in folder() against it, its game in gameFolder (the default
  // one when empty); false (with a message) when the publisher did not
  // start.
  bool Start(const std::string& publishedGame = "", const std::string& gameFolder = "",
             const std::vector<std::string>& publisherOptions = {}) {
    namespace fs = std::filesystem;
    const std::string published = root_ + "/published";
    fs::create_directories(published);
    fs::copy_file(executable_, published + "/launcher.exe");
    std::vector<std::string> argv = {LAUNCHER_PUBLISHER_EXE, "--advertise", "http", "--launcher", published,
                                     "--request-log", RequestLog()};
    if (!publishedGame.empty()) argv.insert(argv.end(), {"--game", publishedGame});
    argv.insert(argv.end(), publisherOptions.begin(), publisherOptions.end());
    const std::string log = root_ + "/publisher.log";
    publisher_ = Spawn(argv, "", log);
    // The publisher hashes the whole game before it answers.
    const auto base = WaitForLogLine(log, "http:", std::chrono::minutes(5));
    if (!base) {
      std::fprintf(stderr, "the publisher did not start\n");
      return false;
    }
    base_ = *base;
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    Install(folder(), gameFolder);
    return true;
  }

  // Installs the launcher in launcherFolder, pointed at the publisher, its
  // game in gameFolder (the default one when empty).
  void Install(const std::string& launcherFolder, const std::string& gameFolder) const {
    namespace fs = std::filesystem;
    fs::create_directories(launcherFolder + "/save");
    fs::copy_file(executable_, launcherFolder + "/launcher.exe", fs::copy_options::overwrite_existing);
    fs::permissions(launcherFolder + "/launcher.exe", fs::perms(0755));
    std::ofstream(launcherFolder + "/save/setting.json") << "{\"GateURLs\": [\"" << base_ << "\"]}";
    if (!gameFolder.empty()) {
      std::ofstream(launcherFolder + "/save/EnvConfig.json")
          << "{\"gamePath\": \"" << gameFolder << "\", \"downloadLimit\": false, \"automaticStart\": false}";
    }
  }

  const std::string& root() const { return root_; }
  // The publisher's http base URL, ending in "/".
  const std::string& base() const { return base_; }
  std::string folder() const { return root_ + "/launcher"; }
  std::string launcher() const { return folder() + "/launcher.exe"; }

  // How far the publisher's request log is now, and the paths it was asked
  // for after such a mark.
  uintmax_t RequestMark() const {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(RequestLog(), error);
    return error ? 0 : size;
  }
  std::vector<std::string> PathsRequestedSince(uintmax_t mark) const {
    std::ifstream in(RequestLog());
    in.seekg(static_cast<std::streamoff>(mark));
    std::vector<std::string> paths;
    // "<method> <path>"
    for (std::string line; std::getline(in, line);) paths.push_back(line.substr(line.find(' ') + 1));
    return paths;
  }

 private:
  std::string RequestLog() const { return root_ + "/requests.log"; }

  std::string root_;
  std::string executable_;
  std::string base_;
  pid_t publisher_ = -1;
};
#endif

}  // namespace bench
