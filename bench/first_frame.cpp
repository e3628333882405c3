// Start-up time: launcher.exe started headless against the local publisher
// (a process of its own, with the same launcher published, so nothing to
// update), timed from the start of the process to its main window's first
// frame drawn. Three starts; the median counts, against the goal of 0.5 s.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/transfer_bench.h"

namespace fs = std::filesystem;

namespace {

constexpr double kGoalSeconds = 0.5;
constexpr int kStarts = 3;

struct Child {
  pid_t pid = -1;
  int output = -1;  // the child's stdout, read end
};

Child Spawn(const std::vector<std::string>& argv, const std::string& folder) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) std::abort();
  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(pipeFds[1]);
  child.output = pipeFds[0];
  return child;
}

// Reads the child's output until a line starts with label; the seconds from
// start, or -1 when the output ended or 30 s passed first.
double WaitForLine(Child& child, std::string& seen, const std::string& label,
                   bench::Clock::time_point start) {
  const auto deadline = start + std::chrono::seconds(30);
  for (;;) {
    for (size_t begin = 0, end; (end = seen.find('\n', begin)) != std::string::npos; begin = end + 1) {
      if (seen.compare(begin, label.size(), label) == 0) {
        seen.erase(0, end + 1);
        return bench::SecondsSince(start);
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - bench::Clock::now());
    if (left.count() <= 0) return -1;
    pollfd wait{child.output, POLLIN, 0};
    if (poll(&wait, 1, static_cast<int>(left.count())) <= 0) return -1;
    char buffer[4096];
    const ssize_t n = read(child.output, buffer, sizeof buffer);
    if (n <= 0) return -1;
    seen.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

int main() {
  const std::string root = bench::MakeTempFolder("bench-start");
  const std::string published = root + "/published";
  const std::string installed = root + "/launcher";
  fs::create_directories(published);
  fs::create_directories(installed + "/save");
  fs::copy_file(LAUNCHER_EXE, published + "/launcher.exe");
  fs::copy_file(LAUNCHER_EXE, installed + "/launcher.exe");

  Child publisher = Spawn({LAUNCHER_PUBLISHER_EXE, "--advertise", "http", "--launcher", published}, "");
  std::string publisherOutput;
  std::string base;
  const auto publisherStart = bench::Clock::now();
  while (base.empty() && bench::SecondsSince(publisherStart) < 30) {
    pollfd wait{publisher.output, POLLIN, 0};
    if (poll(&wait, 1, 1000) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(publisher.output, buffer, sizeof buffer);
    if (n <= 0) break;
    publisherOutput.append(buffer, static_cast<size_t>(n));
    std::istringstream lines(publisherOutput);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind("http:", 0) == 0) std::istringstream(line.substr(5)) >> base;
    }
  }
  if (base.empty()) {
    std::fprintf(stderr, "the publisher did not start\n");
    return 1;
  }
  std::ofstream(installed + "/save/setting.json") << "{\"GateURLs\": [\"" << base << "\"]}";

  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
  setenv("LAUNCHER_REPORT_FIRST_FRAME", "1", 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");

  std::vector<double> opened, drawn;
  bool failed = false;
  for (int i = 0; i < kStarts && !failed; ++i) {
    const auto start = bench::Clock::now();
    Child launcher = Spawn({installed + "/launcher.exe"}, installed);
    std::string seen;
    const double open = WaitForLine(launcher, seen, "launcher: main window open", start);
    const double frame = open < 0 ? -1 : WaitForLine(launcher, seen, "launcher: first frame drawn", start);
    kill(launcher.pid, SIGTERM);
    waitpid(launcher.pid, nullptr, 0);
    close(launcher.output);
    if (frame < 0) {
      std::fprintf(stderr, "the launcher drew no main window; its output:\n%s\n", seen.c_str());
      failed = true;
      break;
    }
    opened.push_back(open);
    drawn.push_back(frame);
  }
  kill(publisher.pid, SIGTERM);
  waitpid(publisher.pid, nullptr, 0);
  fs::remove_all(root);
  if (failed) return 1;
  std::sort(opened.begin(), opened.end());
  std::sort(drawn.begin(), drawn.end());
  const double median = drawn[drawn.size() / 2];
  std::printf("start to the main window's first frame (headless, local publisher, median of %d)\n",
              kStarts);
  std::printf("  main window open:  %.3f s\n", opened[opened.size() / 2]);
  std::printf("  first frame drawn: %.3f s\n", median);
  std::printf("  ratio to the goal of %.1f s: %.2f\n", kGoalSeconds, median / kGoalSeconds);
  return 0;
}
