// What a download that waits costs the processor. The headless launcher
// fetches one 16 MiB file from the local publisher (a process of its own,
// over http) held to the speed limit of its settings, against the curl
// program fetching the same file from the same publisher with --limit-rate
// at the same rate; at 200 KB/s and at 1 MB/s. Each one's processor time
// (user and system, all threads) is counted over the whole file: the
// launcher's from the file's first byte to its last, curl's from its start
// to its end. curl takes bursts and then sleeps for seconds (the publisher
// is told to wait that long for it), so a window of a few seconds would
// catch it asleep or busy; the whole file is the fair measure. Printed:
// each one's processor time, its share of a core over the time the file
// takes at that rate, and the ratio launcher/curl. Then the launcher's
// share of a core over 10 s with two transfers stalled: the publisher
// sends the first 64 KiB of each of two files and then nothing.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_process.h"
#include "bench/process_times.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kFileBytes = 16 << 20;
constexpr uint64_t kStalledFileBytes = 1 << 20;
constexpr uint64_t kStalledAfterBytes = 64 << 10;  // what the publisher's --stall sends
constexpr int kStalledSeconds = 10;
constexpr double kGoalPercent = 1.0;
// The headless launcher's line as the game run enters its download step.
constexpr char kDownloadStep[] = "launcher: game state 4";

uint64_t SizeOf(const std::string& path) {
  std::error_code error;
  const uint64_t size = fs::file_size(path, error);
  return error ? 0 : size;
}

// True once ready() holds, looked at every 10 ms for at most limit.
bool WaitUntil(const std::function<bool()>& ready, std::chrono::seconds limit) {
  const auto deadline = bench::Clock::now() + limit;
  while (!ready()) {
    if (bench::Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Processor seconds (by the scheduler's count, and by clock ticks with
// threads that ended) and wall seconds; negative processor time when
// nothing was measured.
struct Cost {
  double cpu = -1;
  double ticks = 0;
  double wall = 0;
};

Cost Between(const bench::CpuTime& before, const bench::CpuTime& after, bench::Clock::time_point start) {
  return {bench::CpuSeconds(before, after), after.ticks - before.ticks, bench::SecondsSince(start)};
}

// The time a file of kFileBytes takes at the rate, and a bound on waiting
// for it.
double NominalSeconds(int kilobytesPerSecond) {
  return static_cast<double>(kFileBytes) / 1024 / kilobytesPerSecond;
}
std::chrono::seconds FileLimit(int kilobytesPerSecond) {
  return std::chrono::seconds(60 + 2 * static_cast<int>(NominalSeconds(kilobytesPerSecond)));
}

// The launcher installed anew in the bed, its settings' speed limit
// kilobytesPerSecond (0: none), on the game's update until measure() has
// looked at it, handed the launcher's process and its download folder;
// what measure() found, or nothing measured (with the log) when the
// download step did not come.
Cost WithLauncher(bench::LauncherBed& bed, const std::string& label, int kilobytesPerSecond,
                  const std::function<Cost(pid_t, const std::string& downloads)>& measure) {
  const std::string folder = bed.root() + "/launcher-" + label;
  const std::string game = bed.root() + "/game-" + label;
  const std::string log = folder + ".log";
  bed.Install(folder, game);
  std::ofstream(folder + "/save/EnvConfig.json")
      << "{\"gamePath\": \"" << game
      << "\", \"downloadLimit\": " << (kilobytesPerSecond > 0 ? "true" : "false")
      << ", \"downloadSpeed\": " << kilobytesPerSecond << ", \"automaticStart\": false}";
  const pid_t pid = bench::StartGameUpdate(folder, log);
  Cost cost;
  if (bench::WaitForLogLine(log, kDownloadStep, std::chrono::minutes(1))) {
    cost = measure(pid, folder + "/update/");
  }
  bench::StopWithin(pid, std::chrono::seconds(30));
  if (cost.cpu < 0) {
    std::fprintf(stderr, "the launcher (%s) was not measured:\n%s\n", label.c_str(),
                 bench::LogText(log).c_str());
  }
  fs::remove_all(folder);
  fs::remove_all(game);
  return cost;
}

// The launcher's processor time from the first byte of the file to its
// last.
Cost LauncherFetch(bench::LauncherBed& bed, int kilobytesPerSecond) {
  return WithLauncher(
      bed, std::to_string(kilobytesPerSecond), kilobytesPerSecond,
      [kilobytesPerSecond](pid_t pid, const std::string& downloads) {
        const std::string file = downloads + "big.bin";
        if (!WaitUntil([&] { return SizeOf(file) > 0; }, std::chrono::seconds(60))) return Cost{};
        const bench::CpuTime before = bench::CpuTimeOf(pid);
        const auto start = bench::Clock::now();
        if (!WaitUntil([&] { return SizeOf(file) >= kFileBytes; }, FileLimit(kilobytesPerSecond))) {
          return Cost{};
        }
        return Between(before, bench::CpuTimeOf(pid), start);
      });
}

// curl's processor time from its start to its end, as the system counts it
// for the ended process.
Cost CurlFetch(const bench::LauncherBed& bed, int kilobytesPerSecond) {
  const std::string out = bed.root() + "/curl.bin";
  const std::string log = bed.root() + "/curl.log";
  const auto start = bench::Clock::now();
  const pid_t pid =
      bench::Spawn({"curl", "-sS", "--fail", "--limit-rate", std::to_string(kilobytesPerSecond) + "K", "-o",
                    out, bed.base() + "game/big.bin"},
                   "", log);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      SizeOf(out) != kFileBytes) {
    std::fprintf(stderr, "curl failed (%s):\n%s\n", bench::StatusText(status).c_str(),
                 bench::LogText(log).c_str());
    return {};
  }
  const double wall = bench::SecondsSince(start);
  fs::remove(out);
  auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
  const double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  return {cpu, cpu, wall};
}

// The processor time of hashing the file once, in this thread: the launcher
// verifies every byte it receives, curl none, so this is part of the
// launcher's figures that is no waiting.
double Md5Seconds(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto threadSeconds = [] {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
  };
  const double start = threadSeconds();
  Md5 md5;
  md5.Update(bytes.data(), bytes.size());
  md5.Final();
  return threadSeconds() - start;
}

bool Limited(bench::LauncherBed& bed, int kilobytesPerSecond) {
  const Cost launcher = LauncherFetch(bed, kilobytesPerSecond);
  const Cost curl = CurlFetch(bed, kilobytesPerSecond);
  if (launcher.cpu < 0 || curl.cpu < 0) return false;
  const double nominal = NominalSeconds(kilobytesPerSecond);
  std::printf("16 MiB held to %d KB/s (%.0f s at that rate)\n", kilobytesPerSecond, nominal);
  std::printf(
      "  launcher:          %7.1f ms of processor time, %6.3f %% of a core (took %5.1f s; %.0f ms by clock "
      "ticks)\n",
      launcher.cpu * 1e3, 100 * launcher.cpu / nominal, launcher.wall, launcher.ticks * 1e3);
  std::printf("  curl --limit-rate: %7.1f ms of processor time, %6.3f %% of a core (took %5.1f s)\n",
              curl.cpu * 1e3, 100 * curl.cpu / nominal, curl.wall);
  std::printf("  ratio launcher/curl: %.2f; the launcher's ratio to the goal of %.1f %% of a core: %.2f\n",
              launcher.cpu / curl.cpu, kGoalPercent, 100 * launcher.cpu / nominal / kGoalPercent);
  return true;
}

// The launcher's share of a core over kStalledSeconds once both its
// transfers have what the publisher sends before it stalls.
bool Stalled() {
  bench::LauncherBed bed("bench-stalled", HEADLESS_LAUNCHER);
  const std::string published = bed.root() + "/game-published";
  fs::create_directories(published);
  bench::MakeFiles(published, 2, kStalledFileBytes);
  if (!bed.Start(published, "", {"--stall", "/game/file0.bin", "--stall", "/game/file1.bin"})) return false;
  const Cost launcher = WithLauncher(bed, "stalled", 0, [](pid_t pid, const std::string& downloads) {
    const bool stalled = WaitUntil(
        [&] {
          return SizeOf(downloads + "file0.bin") == kStalledAfterBytes &&
                 SizeOf(downloads + "file1.bin") == kStalledAfterBytes;
        },
        std::chrono::seconds(60));
    if (!stalled) return Cost{};
    const bench::CpuTime before = bench::CpuTimeOf(pid);
    const auto start = bench::Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kStalledSeconds));
    return Between(before, bench::CpuTimeOf(pid), start);
  });
  if (launcher.cpu < 0) return false;
  const double percent = 100 * launcher.cpu / launcher.wall;
  std::printf("two transfers stalled by the server, %d s\n", kStalledSeconds);
  std::printf(
      "  launcher:          %7.1f ms of processor time, %6.3f %% of a core (%.0f ms by clock ticks)\n",
      launcher.cpu * 1e3, percent, launcher.ticks * 1e3);
  std::printf("  the launcher's ratio to the goal of %.1f %% of a core: %.2f\n", kGoalPercent,
              percent / kGoalPercent);
  return true;
}

}  // namespace

int main() {
  bench::LauncherBed bed("bench-waiting", HEADLESS_LAUNCHER);
  const std::string published = bed.root() + "/game-published";
  fs::create_directories(published);
  // One file, named as curl asks for it.
  fs::rename(published + "/" + bench::MakeFiles(published, 1, kFileBytes).front().name,
             published + "/big.bin");
  // curl sleeps for seconds between its bursts.
  if (!bed.Start(published, "", {"--write-timeout", "120"})) return 1;
  std::printf("hashing the 16 MiB once takes %.1f ms here: the launcher's figures include it, curl's not\n",
              Md5Seconds(published + "/big.bin") * 1e3);
  for (const int kilobytesPerSecond : {200, 1024, 4096}) {
    if (!Limited(bed, kilobytesPerSecond)) return 1;
  }
  return Stalled() ? 0 : 1;
}
