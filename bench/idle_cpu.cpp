// What an idle launcher costs: launcher.exe started against the publisher
// (running as a process of its own) with nothing to update, its processor
// time counted over 10 s once it has reached the idle state. Measured twice:
// headless, and in an X server of its own (Xvfb) with the publisher's page
// shown in the main window and the pointer away from it, where the launcher's
// web processes count too. Printed as a share of one core, against the goals
// of 0.3 % headless and 0.5 % with the page, and the window's share against
// the headless one, each process and thread apart.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_process.h"
#include "bench/process_times.h"

namespace fs = std::filesystem;

namespace {

constexpr double kHeadlessGoalPercent = 0.3;
constexpr double kWindowGoalPercent = 0.5;
constexpr int kMeasureSeconds = 10;

struct ProcessTimes {
  std::string name;
  bench::ThreadTimes threads;
  double ticks = 0;
};

pid_t ParentOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t end = text.rfind(')');
  if (end == std::string::npos) return -1;
  std::istringstream fields(text.substr(end + 2));
  std::string state;
  pid_t parent = -1;
  fields >> state >> parent;
  return parent;
}

// The process and all its descendants (the web processes of WebKit, also
// those started through a sandbox), with their processor times.
std::map<pid_t, ProcessTimes> TreeTimes(pid_t root) {
  std::map<pid_t, pid_t> parents;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    parents[pid] = ParentOf(pid);
  }
  std::map<pid_t, ProcessTimes> tree;
  for (const auto& [pid, parent] : parents) {
    for (pid_t up = pid; up > 1; up = parents.count(up) ? parents[up] : -1) {
      if (up == root) {
        tree[pid] = {bench::NameIn("/proc/" + std::to_string(pid)), bench::ThreadNanoseconds(pid),
                     bench::TickSeconds(pid)};
        break;
      }
    }
  }
  return tree;
}

// The display number Xvfb writes (-displayfd) into its log, a line of its
// own among its messages; empty when it wrote none within 10 s.
std::string DisplayNumber(const std::string& log) {
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line) && !in.eof()) {
      if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) return line;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

struct Idle {
  double percent = -1;                          // by the scheduler's count
  double tickPercent = -1;                      // by clock ticks
  std::map<std::string, double> percentByName;  // by process and thread name
};

// Starts the launcher, waits settle for it to reach the idle state, and
// measures it and its descendants; a negative share when it ended early.
// The scheduler's count leaves out what a thread ending within the time
// ran; the clock ticks, with it, show whether that was much.
Idle MeasureIdle(const bench::LauncherBed& bed, const std::string& log, std::chrono::seconds settle) {
  const pid_t launcher = bench::Spawn({bed.launcher()}, bed.folder(), log);
  if (!bench::WaitForLogLine(log, "launcher: main window open")) {
    bench::Stop(launcher);
    std::fprintf(stderr, "%s\n", bench::LogText(log).c_str());
    return {};
  }
  std::this_thread::sleep_for(settle);
  const auto before = TreeTimes(launcher);
  const auto start = bench::Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(kMeasureSeconds));
  const auto after = TreeTimes(launcher);
  const double wall = bench::SecondsSince(start);
  const bool alive = waitpid(launcher, nullptr, WNOHANG) == 0;
  if (!alive) return {};
  bench::Stop(launcher);
  Idle idle{0, 0, {}};
  for (const auto& [pid, process] : after) {
    const auto earlier = before.find(pid);
    for (const auto& [id, thread] : process.threads) {
      const bool seen = earlier != before.end() && earlier->second.threads.count(id) != 0;
      const double ns = thread.ns - (seen ? earlier->second.threads.at(id).ns : 0.0);
      const double percent = 100.0 * ns / 1e9 / wall;
      idle.percent += percent;
      idle.percentByName[process.name + " / " + thread.name] += percent;
    }
    idle.tickPercent += 100.0 * (process.ticks - (earlier != before.end() ? earlier->second.ticks : 0.0)) / wall;
  }
  return idle;
}

bool Report(const char* what, const Idle& idle, double goal) {
  if (idle.percent < 0) {
    std::fprintf(stderr, "the launcher (%s) ended or opened no window before it was measured\n", what);
    return false;
  }
  std::printf("idle launcher (%s), %d s\n", what, kMeasureSeconds);
  std::printf("  %.3f %% of a core, ratio to the goal of %.1f %%: %.2f\n", idle.percent, goal, idle.percent / goal);
  std::printf("  (by clock ticks, with threads that ended: %.2f %%)\n", idle.tickPercent);
  for (const auto& [name, percent] : idle.percentByName) {
    if (percent >= 0.01) std::printf("    %-34s %.3f %%\n", name.c_str(), percent);
  }
  return true;
}

}  // namespace

int main() {
  bench::LauncherBed bed("bench-idle", LAUNCHER_EXE);
  if (!bed.Start()) return 1;

  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // Start-up and the launcher's own check take well under this.
  const Idle headless = MeasureIdle(bed, bed.root() + "/headless.log", std::chrono::seconds(3));
  if (!Report("headless, after its check", headless, kHeadlessGoalPercent)) return 1;

  const std::string displayLog = bed.root() + "/xvfb.log";
  const pid_t xvfb = bench::Spawn({"Xvfb", "-displayfd", "1", "-screen", "0", "1600x900x24", "-nolisten", "tcp"},
                                  "", displayLog);
  const std::string display = DisplayNumber(displayLog);
  if (display.empty()) {
    bench::Stop(xvfb);
    std::printf("idle launcher with its page: skipped, Xvfb did not start\n");
    return 0;
  }
  setenv("DISPLAY", (":" + display).c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  // The pointer in the screen's corner, away from the centred window.
  const pid_t pointer = bench::Spawn({"xdotool", "mousemove", "0", "0"}, "", bed.root() + "/xdotool.log");
  int moved = -1;
  waitpid(pointer, &moved, 0);
  // The web processes start and the page loads and is first drawn after the
  // window opens: on a busy machine that alone takes several seconds.
  const Idle window = MeasureIdle(bed, bed.root() + "/window.log", std::chrono::seconds(20));
  bench::Stop(xvfb);
  if (moved != 0) std::printf("  (xdotool failed: the pointer stayed where Xvfb put it)\n");
  if (!Report("Xvfb, the page shown, the pointer away", window, kWindowGoalPercent)) return 1;
  std::printf("  ratio to the headless launcher of the same run: %.2f\n", window.percent / headless.percent);
  return 0;
}
