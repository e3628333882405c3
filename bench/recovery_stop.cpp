// A game update cut short between two placed files, and what the player then
// waits for. A fresh headless launcher installs a game of 200 files of
// 10 MiB (RECOVERY_BENCH_FILES and RECOVERY_BENCH_MIB change that) from the
// local publisher, a process of its own, and is ended by the crash point
// "placed"; its launcher and game folders are kept as a snapshot, restored
// before every run. Measured:
//   1. the recovering start, from the start of the process to the idle
//      state with every file intact, against md5sum over the same files
//      (the staged and the placed ones), both with the files in the page
//      cache;
//   2. the time from a termination request to the end of the process, the
//      request sent 0.5 s, 1 s and 2 s into a recovering start, and 0 s and
//      0.1 s after its download step began (where the staged files are
//      checked), and whether a further start then finishes the update;
//   3. the same with the game folder on another file system (/dev/shm, so
//      the apply copies instead of renaming), the request sent as soon as a
//      fresh installation begins its apply.
// The download step of a recovering start (where the files the crash left
// are checked) is timed on its own too. RECOVERY_BENCH_GAME_PARENT puts the
// game folder of 1. and 2. under another folder (/dev/shm: the recovery
// then copies what is left instead of renaming it).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/util/md5.h"
#include "bench/bench_process.h"

namespace fs = std::filesystem;

namespace {

// The headless launcher, asked to, starts the game's update run once its own
// is idle and prints this label, then the state that run ended in.
constexpr char kGameUpdate[] = "LAUNCHER_GAME_UPDATE=1";
constexpr char kGameRunEnded[] = "launcher: game run ended";
constexpr char kIdle[] = "6";
// Present while an apply of the game runs.
constexpr char kApplyMark[] = "/update/applying_game";
constexpr int kRecoveringRuns = 3;
// When a stop is sent: delay seconds after the process started, or after
// the line `after` appeared in its output.
struct StopMoment {
  double delay;
  const char* after = nullptr;
};
// The download step's notice: the check of the staged files begins.
constexpr char kDownloadStep[] = "launcher: game state 4";
constexpr char kApplyStep[] = "launcher: game state 5";
constexpr StopMoment kStopMoments[] = {{0.5}, {1.0}, {2.0}, {0.0, kDownloadStep}, {0.1, kDownloadStep}};
constexpr int kStopRuns = 3;
// Stopped runs of each delay that a further start must finish.
constexpr int kStopChecks = 1;
constexpr int kCrossRuns = 3;
// Bounds of one launcher run and of the end of a process.
constexpr std::chrono::minutes kRunLimit{5};
constexpr std::chrono::seconds kExitLimit{60};

int CountFromEnvironment(const char* name, int fallback) {
  const char* text = std::getenv(name);
  const int value = text ? std::atoi(text) : 0;
  return value > 0 ? value : fallback;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// "min 1.20 / median 1.50 / max 2.00 s" of the values.
std::string Spread(std::vector<double> values) {
  if (values.empty()) return "no value";
  std::sort(values.begin(), values.end());
  char text[96];
  std::snprintf(text, sizeof text, "min %.2f / median %.2f / max %.2f s", values.front(),
                values[values.size() / 2], values.back());
  return text;
}

// Reads every file once, so that what follows finds them in the page cache.
void ReadAll(const std::vector<std::string>& paths) {
  std::vector<char> buffer(1 << 20);
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    }
  }
}

// The lines of a log other than the state reports, at most ten.
std::string OtherLines(const std::string& log) {
  std::ifstream in(log);
  std::string line, lines;
  for (int kept = 0; std::getline(in, line) && kept < 10;) {
    if (line.rfind("launcher: state ", 0) == 0 || line.rfind("launcher: game ", 0) == 0) continue;
    lines += "    | " + line + "\n";
    ++kept;
  }
  return lines;
}

std::string GameParent(const bench::LauncherBed& bed) {
  const char* parent = std::getenv("RECOVERY_BENCH_GAME_PARENT");
  return parent != nullptr && *parent != '\0' ? std::string(parent) : bed.root();
}

// A launcher folder and the game folder its settings name.
struct Site {
  std::string folder;
  std::string game;

  // A start that runs the game's update; crashPoint armed when not empty.
  pid_t Start(const std::string& log, const std::string& crashPoint = "") const {
    std::vector<std::string> environment = {kGameUpdate};
    if (!crashPoint.empty()) environment.push_back("LAUNCHER_CRASH_AT=" + crashPoint);
    return bench::Spawn({folder + "/launcher.exe"}, folder, log, environment);
  }
  bool ApplyMarked() const { return fs::exists(folder + kApplyMark); }
};

class Bench {
 public:
  // published: the game folder the publisher offers.
  Bench(bench::LauncherBed& bed, std::string published, std::vector<bench::BenchFile> files)
      : bed_(bed),
        published_(std::move(published)),
        files_(std::move(files)),
        site_{bed.folder(), GameParent(bed) + "/game"} {}

  const Site& site() const { return site_; }

  std::string NextLog(const char* label) {
    return bed_.root() + "/" + label + std::to_string(logs_++) + ".log";
  }

  // Installs with the crash point armed and keeps what the crash left; false
  // (with a message) when it did not end there.
  bool CrashAndKeep();
  // The folders as the crash left them, written to disk, so that no run
  // pays for the write-back of the copy.
  void Restore() const;

  bool MeasureRecoveringStart();
  bool MeasureStops();
  bool MeasureCrossFileSystemStop();

 private:
  std::string Snapshot() const { return bed_.root() + "/snapshot"; }
  // downloadStep, when given, receives the seconds of the download step.
  std::optional<double> RunToIdle(const Site& site, const std::string& log, double* downloadStep = nullptr);
  std::string FinishAndCheck(const Site& site);
  std::string CheckSite(const Site& site) const;
  int WrittenSince(fs::file_time_type start) const;

  bench::LauncherBed& bed_;
  std::string published_;
  std::vector<bench::BenchFile> files_;
  Site site_;
  // The files the crash left, staged or placed: what a recovery checks.
  std::vector<std::string> leftOver_;
  int logs_ = 0;
};

bool Bench::CrashAndKeep() {
  const std::string log = NextLog("crash");
  const pid_t pid = site_.Start(log, "placed");
  const auto status = bench::WaitForExit(pid, kRunLimit);
  if (!status) bench::StopWithin(pid, kExitLimit);
  if (!status || bench::LogText(log).find("crash point: placed") == std::string::npos ||
      !site_.ApplyMarked()) {
    std::fprintf(stderr, "the installation did not end at the crash point (%s); its output:\n%s\n",
                 status ? bench::StatusText(*status).c_str() : "still running", bench::LogText(log).c_str());
    return false;
  }
  int staged = 0;
  for (const auto& file : files_) {
    const std::string stagedPath = site_.folder + "/update/" + file.name;
    const bool isStaged = fs::exists(stagedPath);
    leftOver_.push_back(isStaged ? stagedPath : site_.game + "/" + file.name);
    staged += isStaged;
  }
  std::printf("left by the crash: %zu files placed, %d staged, the apply mark present\n",
              files_.size() - staged, staged);
  fs::create_directories(Snapshot());
  fs::copy(site_.folder, Snapshot() + "/launcher", fs::copy_options::recursive);
  fs::copy(site_.game, Snapshot() + "/game", fs::copy_options::recursive);
  return true;
}

void Bench::Restore() const {
  fs::remove_all(site_.folder);
  fs::remove_all(site_.game);
  fs::copy(Snapshot() + "/launcher", site_.folder, fs::copy_options::recursive);
  fs::copy(Snapshot() + "/game", site_.game, fs::copy_options::recursive);
  sync();
  ReadAll(leftOver_);
}

// A start until the idle state, then its end; the seconds from the start
// to the idle state, or nothing (with a message) when it did not get there.
std::optional<double> Bench::RunToIdle(const Site& site, const std::string& log, double* downloadStep) {
  const auto start = bench::Clock::now();
  const pid_t pid = site.Start(log);
  if (downloadStep != nullptr) {
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(kRunLimit);
    bench::WaitForLogLine(log, kDownloadStep, limit);
    const auto began = bench::Clock::now();
    bench::WaitForLogLine(log, kApplyStep, limit);
    *downloadStep = bench::SecondsSince(began);
  }
  const auto end = bench::WaitForLogLine(log, kGameRunEnded, kRunLimit);
  const double seconds = bench::SecondsSince(start);
  const bool idle = end == kIdle;
  const bool ended = bench::StopWithin(pid, kExitLimit).has_value();
  if (!idle || !ended) {
    std::fprintf(stderr, "the launcher %s; its output:\n%s\n",
                 idle ? "did not end after the idle state" : "did not reach the idle state",
                 bench::LogText(log).c_str());
    return std::nullopt;
  }
  return seconds;
}

// Empty when every published file is in the game folder with its MD5, the
// published version map beside them and the apply mark gone; otherwise what
// is wrong.
std::string Bench::CheckSite(const Site& site) const {
  int wrong = 0;
  std::string first;
  for (const auto& file : files_) {
    std::string md5;
    uint32_t size = 0;
    if (ComputeFileMd5(site.game + "/" + file.name, md5, size) && md5 == file.md5) continue;
    if (wrong++ == 0) first = file.name + (md5.empty() ? " missing" : " with MD5 " + md5);
  }
  if (wrong > 0) {
    return std::to_string(wrong) + " of " + std::to_string(files_.size()) + " files wrong (first: " + first + ")";
  }
  if (bench::LogText(site.game + "/version_map.txt") != bench::LogText(published_ + "/version_map.txt")) {
    return "the game's version map is not the published one";
  }
  if (site.ApplyMarked()) return "the apply mark stayed";
  return {};
}

// A start until the idle state with every file checked: "intact" or what
// went wrong.
std::string Bench::FinishAndCheck(const Site& site) {
  if (!RunToIdle(site, NextLog("finish"))) return "FAILED: the start did not reach the idle state";
  const std::string wrong = CheckSite(site);
  return wrong.empty() ? "intact" : "FAILED: " + wrong;
}

// Files of the game folder written since start: fetched or copied again
// rather than taken as they were.
int Bench::WrittenSince(fs::file_time_type start) const {
  int written = 0;
  for (const auto& file : files_) {
    std::error_code error;
    if (fs::last_write_time(site_.game + "/" + file.name, error) >= start && !error) ++written;
  }
  return written;
}

bool Bench::MeasureRecoveringStart() {
  std::vector<std::string> md5sum = {"md5sum"};
  md5sum.insert(md5sum.end(), leftOver_.begin(), leftOver_.end());
  std::vector<double> launcherSeconds, md5sumSeconds, downloadStepSeconds;
  int written = 0;
  std::string lines;
  auto timeMd5sum = [&] {
    const std::string log = NextLog("md5sum");
    const auto start = bench::Clock::now();
    const pid_t pid = bench::Spawn(md5sum, "", log);
    const auto status = bench::WaitForExit(pid, kRunLimit);
    md5sumSeconds.push_back(bench::SecondsSince(start));
    if (status && *status == 0) return true;
    if (!status) bench::StopWithin(pid, kExitLimit);
    std::fprintf(stderr, "md5sum failed; its output:\n%s\n", bench::LogText(log).c_str());
    return false;
  };
  for (int run = 0; run < kRecoveringRuns; ++run) {
    // md5sum first: the recovery moves the staged files away. Both find
    // every file in the page cache, read once by the restore.
    Restore();
    if (!timeMd5sum()) return false;
    const auto before = fs::file_time_type::clock::now();
    const std::string log = NextLog("recovering");
    double downloadStep = 0;
    const auto seconds = RunToIdle(site_, log, &downloadStep);
    if (!seconds) return false;
    launcherSeconds.push_back(*seconds);
    downloadStepSeconds.push_back(downloadStep);
    written += WrittenSince(before);
    if (run == 0) lines = OtherLines(log);
    const std::string wrong = CheckSite(site_);
    if (!wrong.empty()) {
      std::printf("recovering start: FAILED: %s\n", wrong.c_str());
      return false;
    }
  }
  std::printf("recovering start to idle:     %s\n", Spread(launcherSeconds).c_str());
  std::printf("md5sum over the same files:   %s\n", Spread(md5sumSeconds).c_str());
  std::printf("its download step (the check): %s\n", Spread(downloadStepSeconds).c_str());
  std::printf("recovering start / md5sum: %.2f (medians of %d runs)\n",
              Median(launcherSeconds) / Median(md5sumSeconds), kRecoveringRuns);
  std::printf("its download step / md5sum: %.2f\n", Median(downloadStepSeconds) / Median(md5sumSeconds));
  std::printf("game files written again by a recovering start: %d of %zu\n", written / kRecoveringRuns,
              files_.size());
  if (!lines.empty()) std::printf("  the recovering start printed besides its states:\n%s", lines.c_str());
  return true;
}

bool Bench::MeasureStops() {
  bool ok = true;
  for (const StopMoment& moment : kStopMoments) {
    std::vector<double> seconds;
    int idleBefore = 0;
    int killed = 0;
    std::string next = "not checked";
    for (int run = 0; run < kStopRuns; ++run) {
      Restore();
      const std::string log = NextLog("stopped");
      auto start = bench::Clock::now();
      const pid_t pid = site_.Start(log);
      if (moment.after != nullptr) {
        bench::WaitForLogLine(log, moment.after, std::chrono::duration_cast<std::chrono::milliseconds>(kRunLimit));
        start = bench::Clock::now();
      }
      std::this_thread::sleep_until(start + std::chrono::duration_cast<bench::Clock::duration>(
                                                std::chrono::duration<double>(moment.delay)));
      if (bench::WaitForLogLine(log, kGameRunEnded, std::chrono::milliseconds(0))) ++idleBefore;
      if (const auto stopped = bench::StopWithin(pid, kExitLimit)) {
        seconds.push_back(*stopped);
      } else {
        ++killed;
      }
      if (run < kStopChecks) {
        const std::string result = FinishAndCheck(site_);
        if (next == "not checked" || result != "intact") next = result;
      }
    }
    std::printf("stop %.1f s into the %s, request to exit: %s; the next start: %s\n", moment.delay,
                moment.after != nullptr ? "download step" : "recovering start", Spread(seconds).c_str(),
                next.c_str());
    if (idleBefore > 0) std::printf("  (idle before the request in %d of %d runs)\n", idleBefore, kStopRuns);
    if (killed > 0) {
      std::printf("  FAILED: %d of %d runs did not end within %lld s and were killed\n", killed, kStopRuns,
                  static_cast<long long>(kExitLimit.count()));
    }
    ok = ok && killed == 0 && next == "intact";
  }
  return ok;
}

bool Bench::MeasureCrossFileSystemStop() {
  std::string shm = "/dev/shm/bench-recovery-XXXXXX";
  if (!mkdtemp(shm.data())) {
    std::printf("cross-file-system apply stop: FAILED: no folder in /dev/shm\n");
    return false;
  }
  const Site site{bed_.root() + "/cross-launcher", shm + "/game"};
  std::vector<double> seconds;
  std::string problem;
  std::string next = "not checked";
  for (int run = 0; run < kCrossRuns && problem.empty(); ++run) {
    fs::remove_all(site.folder);
    fs::remove_all(site.game);
    bed_.Install(site.folder, site.game);
    const std::string log = NextLog("cross");
    const pid_t pid = site.Start(log);
    // The mark is written (renamed into place) as the apply begins.
    const auto deadline = bench::Clock::now() + kRunLimit;
    bool ended = false;
    while (!site.ApplyMarked() && bench::Clock::now() < deadline) {
      if ((ended = bench::WaitForExit(pid, std::chrono::milliseconds(1)).has_value())) break;
    }
    if (ended || !site.ApplyMarked()) {
      if (!ended) bench::StopWithin(pid, kExitLimit);
      problem = ended ? "the launcher ended before its apply" : "no apply began";
      std::fprintf(stderr, "%s; its output:\n%s\n", problem.c_str(), bench::LogText(log).c_str());
      break;
    }
    if (const auto stopped = bench::StopWithin(pid, kExitLimit)) {
      seconds.push_back(*stopped);
    } else {
      problem = "a run did not end within " + std::to_string(kExitLimit.count()) + " s and was killed";
    }
    const std::string result = FinishAndCheck(site);
    if (next == "not checked" || result != "intact") next = result;
  }
  fs::remove_all(shm);
  fs::remove_all(site.folder);
  std::printf("cross-file-system apply stop, request to exit: %s; the next start: %s\n",
              Spread(seconds).c_str(), next.c_str());
  if (!problem.empty()) std::printf("  FAILED: %s\n", problem.c_str());
  return problem.empty() && next == "intact";
}

}  // namespace

int main() {
  const int fileCount = CountFromEnvironment("RECOVERY_BENCH_FILES", 200);
  const int fileMiB = CountFromEnvironment("RECOVERY_BENCH_MIB", 10);
  const auto started = bench::Clock::now();
  bench::LauncherBed bed("bench-recovery", HEADLESS_LAUNCHER);
  const std::string published = bed.root() + "/game-published";
  fs::create_directories(published);
  std::printf("recovery_stop: %d game files of %d MiB, the headless launcher, the local publisher\n",
              fileCount, fileMiB);
  auto files = bench::MakeFiles(published, fileCount, uint64_t(fileMiB) << 20);
  sync();
  Bench run(bed, published, std::move(files));
  if (!bed.Start(published, run.site().game) || !run.CrashAndKeep()) return 1;
  bool ok = run.MeasureRecoveringStart();
  ok = run.MeasureStops() && ok;
  ok = run.MeasureCrossFileSystemStop() && ok;
  std::printf("total time: %.0f s\n", bench::SecondsSince(started));
  return ok ? 0 : 1;
}
