// Start-up time: launcher.exe started headless against the local publisher
// (a process of its own, with the same launcher published, so nothing to
// update), timed from the start of the process to its main window's first
// frame drawn. Three starts; the median counts, against the goal of 0.5 s.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_process.h"

namespace {

constexpr double kGoalSeconds = 0.5;
constexpr int kStarts = 3;
constexpr std::chrono::seconds kLimit{30};

}  // namespace

int main() {
  bench::LauncherBed bed("bench-start", LAUNCHER_EXE);
  if (!bed.Start()) return 1;
  setenv("LAUNCHER_REPORT_FIRST_FRAME", "1", 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");

  std::vector<double> opened, drawn;
  for (int i = 0; i < kStarts; ++i) {
    const std::string log = bed.root() + "/launcher" + std::to_string(i) + ".log";
    const auto start = bench::Clock::now();
    const pid_t launcher = bench::Spawn({bed.launcher()}, bed.folder(), log);
    const bool open = bench::WaitForLogLine(log, "launcher: main window open", kLimit).has_value();
    const double openSeconds = bench::SecondsSince(start);
    const bool frame = open && bench::WaitForLogLine(log, "launcher: first frame drawn", kLimit).has_value();
    const double frameSeconds = bench::SecondsSince(start);
    bench::Stop(launcher);
    if (!frame) {
      std::fprintf(stderr, "the launcher drew no main window; its output:\n%s\n", bench::LogText(log).c_str());
      return 1;
    }
    opened.push_back(openSeconds);
    drawn.push_back(frameSeconds);
  }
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
