// What an idle launcher costs: launcher.exe started headless against the
// publisher (running as a process of its own) with nothing to update, its
// processor time counted over 10 s once it has reached the idle state.
// Printed as a share of one core, against the goal of 0.3 %.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "bench/transfer_bench.h"

namespace fs = std::filesystem;

namespace {

constexpr double kGoalPercent = 0.3;
constexpr int kMeasureSeconds = 10;

pid_t Spawn(const std::vector<std::string>& argv, const std::string& folder, const std::string& log) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
    std::freopen(log.c_str(), "w", stdout);
    std::freopen(log.c_str(), "a", stderr);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

std::string ReadLogValue(const std::string& log, const std::string& label) {
  for (int i = 0; i < 600; ++i) {
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind(label, 0) == 0) {
        std::istringstream words(line.substr(label.size()));
        std::string value;
        words >> value;
        return value;
      }
    }
    usleep(100000);
  }
  return {};
}

// Processor time of a process, in seconds: the scheduler's own count of
// each thread's run time (nanoseconds) where the kernel keeps it, otherwise
// user plus system time in clock ticks, which is far too coarse for a few
// milliseconds a second.
double CpuSeconds(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code error;
  double ns = 0;
  bool counted = false;
  for (const auto& task : fs::directory_iterator(proc + "/task", error)) {
    std::ifstream in(task.path() / "schedstat");
    unsigned long long runNs = 0;
    if (in >> runNs) {
      ns += static_cast<double>(runNs);
      counted = true;
    }
  }
  if (counted) return ns / 1e9;
  std::ifstream in(proc + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main() {
  const std::string root = bench::MakeTempFolder("bench-idle");
  const std::string published = root + "/published";
  const std::string installed = root + "/launcher";
  fs::create_directories(published);
  fs::create_directories(installed + "/save");
  fs::create_directories(root + "/game");
  fs::copy_file(LAUNCHER_EXE, published + "/launcher.exe");
  fs::copy_file(LAUNCHER_EXE, installed + "/launcher.exe");

  const std::string publisherLog = root + "/publisher.log";
  const pid_t publisher = Spawn({LAUNCHER_PUBLISHER_EXE, "--advertise", "http", "--launcher", published},
                                "", publisherLog);
  const std::string base = ReadLogValue(publisherLog, "http:");
  if (base.empty()) {
    std::fprintf(stderr, "the publisher did not start\n");
    return 1;
  }
  std::ofstream(installed + "/save/setting.json") << "{\"GateURLs\": [\"" << base << "\"]}";

  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  const pid_t launcher = Spawn({installed + "/launcher.exe"}, installed, root + "/launcher.log");

  // Start-up and the launcher's own check take well under this.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const double before = CpuSeconds(launcher);
  const auto start = bench::Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(kMeasureSeconds));
  const double cpu = CpuSeconds(launcher) - before;
  const double wall = bench::SecondsSince(start);
  int status = 0;
  const bool alive = waitpid(launcher, &status, WNOHANG) == 0;

  kill(launcher, SIGTERM);
  waitpid(launcher, nullptr, 0);
  kill(publisher, SIGTERM);
  waitpid(publisher, nullptr, 0);
  fs::remove_all(root);
  if (!alive) {
    std::fprintf(stderr, "the launcher ended before it was measured\n");
    return 1;
  }
  const double percent = 100.0 * cpu / wall;
  std::printf("idle launcher (headless, after its check), %d s\n", kMeasureSeconds);
  std::printf("  processor time: %.4f s, %.3f %% of a core\n", cpu, percent);
  std::printf("  ratio to the goal of %.1f %%: %.2f\n", kGoalPercent, percent / kGoalPercent);
  return 0;
}
