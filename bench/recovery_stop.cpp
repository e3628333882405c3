// A game update cut short by a crash, and what the player then waits for.
// Each case has a launcher folder of its own, installed against the local
// publisher (a process of its own) that offers the case's game: a headless
// launcher updates the game and is ended by a crash point, and its launcher
// and game folders are kept as a snapshot, restored before every run.
// RECOVERY_BENCH_CASES names the cases to run (default "large,many,classic"):
//   large    an update that changes one file of 2048 MiB
//            (RECOVERY_BENCH_LARGE_MIB), the game folder on a tmpfs
//            (/dev/shm), ended by the crash point "copy" while the apply
//            copies the file across file systems;
//   many     an update of 30,000 files of 4 KiB in 1,500 folders
//            (RECOVERY_BENCH_MANY_FILES, RECOVERY_BENCH_MANY_FOLDERS,
//            RECOVERY_BENCH_MANY_KIB), ended by "placed" with half of them
//            placed; the page cache is dropped before every run;
//   classic  an installation of 200 files of 10 MiB (RECOVERY_BENCH_FILES,
//            RECOVERY_BENCH_MIB), ended by "placed" at its first placed
//            file; RECOVERY_BENCH_GAME_PARENT puts its game folder under
//            another folder (/dev/shm: the recovery then copies what is left).
// The large and many updates replace an older version installed before. The
// files the crash left are in the page cache unless the case drops it.
// Measured in each case:
//   1. the recovering start, from the start of the process to the idle
//      state with every file intact, against md5sum over the same files
//      (the staged and the placed ones), and its download step (where those
//      files are checked) on its own;
//   2. the time from a termination request to the end of the process, the
//      request sent 0.3 s and 1 s into a recovering start's game run, and
//      0 s, 0.1 s and 0.5 s into its download step and into its apply
//      (RECOVERY_BENCH_STOP_RUNS runs each, default 3), and whether a
//      further start then finishes the update intact;
//   3. (classic) the same with the game folder on /dev/shm, the request
//      sent as soon as a fresh installation begins its apply.
// The crash comes after every download, so no later start may fetch a game
// file again: the publisher's requests for them are counted. A summary ends
// the output: per case the slowest stop and whether it is under 1 s, and a
// FAILED line for whatever went wrong.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/util/md5.h"
#include "bench/bench_process.h"

namespace fs = std::filesystem;

namespace {

using bench::kGameRunEnded;
constexpr const char* kIdle = bench::kGameRunIdle;
// Present while an apply of the game runs.
constexpr char kApplyMark[] = "/update/applying_game";
constexpr int kRecoveringRuns = 3;
// The lines that mark a step of the game's run: its first state, the
// download step (where the files an earlier run left are checked), the apply.
constexpr char kGameRunBegins[] = "launcher: game state";
constexpr char kDownloadStep[] = "launcher: game state 4";
constexpr char kApplyStep[] = "launcher: game state 5";
// When a stop is sent: delay seconds after the line `after` appeared.
struct StopMoment {
  double delay;
  const char* after;
  const char* step;  // what the line begins
};
constexpr StopMoment kStopMoments[] = {
    {0.3, kGameRunBegins, "game's run"}, {1.0, kGameRunBegins, "game's run"},
    {0.0, kDownloadStep, "download step"}, {0.1, kDownloadStep, "download step"},
    {0.5, kDownloadStep, "download step"},
    {0.0, kApplyStep, "apply"}, {0.1, kApplyStep, "apply"}, {0.5, kApplyStep, "apply"}};
// Every stop should end the launcher within this.
constexpr double kStopGoalSeconds = 1.0;
// Stopped runs of each moment that a further start must finish.
constexpr int kStopChecks = 1;
constexpr int kCrossRuns = 3;
// Bounds of one launcher run and of the end of a process.
constexpr std::chrono::minutes kRunLimit{5};
constexpr std::chrono::seconds kExitLimit{60};
constexpr std::chrono::milliseconds kNow{0};

int CountFromEnvironment(const char* name, int fallback) {
  const char* text = std::getenv(name);
  const int value = text ? std::atoi(text) : 0;
  return value > 0 ? value : fallback;
}

std::string TextFromEnvironment(const char* name, const std::string& fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::string(text) : fallback;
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

// Empties the page cache, so that what follows reads from the disk; false
// when this process may not.
bool DropPageCache() {
  sync();
  std::ofstream control("/proc/sys/vm/drop_caches");
  control << "3\n" << std::flush;
  return static_cast<bool>(control);
}

// The lines of a log other than the headless launcher's own reports, at
// most ten.
std::string OtherLines(const std::string& log) {
  std::ifstream in(log);
  std::string line, lines;
  for (int kept = 0; std::getline(in, line) && kept < 10;) {
    if (line.rfind("launcher: ", 0) == 0) continue;
    lines += "    | " + line + "\n";
    ++kept;
  }
  return lines;
}

// The last state a launcher's log reported of the game's run, named: the
// step a request sent now falls in.
std::string LastGameStep(const std::string& log) {
  static const std::map<std::string, std::string> kNames = {
      {"1", "prepare"}, {"2", "remote map"}, {"3", "check"}, {"4", "download"},
      {"5", "apply"},   {"6", "idle"},       {"7", "exception"}};
  std::ifstream in(log);
  std::string state = "none";
  const std::string label = std::string(kGameRunBegins) + " ";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(label, 0) == 0) state = line.substr(label.size());
  }
  const auto name = kNames.find(state);
  return name == kNames.end() ? "state " + state : name->second;
}

// Waits for the line in a launcher's log; the moment it was seen, or
// nothing when the game's run ended (or the run limit passed) without it.
std::optional<bench::Clock::time_point> WaitForStep(const std::string& log, const char* line) {
  const auto deadline = bench::Clock::now() + kRunLimit;
  while (bench::Clock::now() < deadline) {
    const bool ended = bench::WaitForLogLine(log, kGameRunEnded, kNow).has_value();
    if (bench::WaitForLogLine(log, line, kNow)) return bench::Clock::now();
    if (ended) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::nullopt;
}

// Makes folder `to` a copy of folder `from` whose files are hard links: the
// launcher replaces a game file by renaming over it and never writes into
// one, and a link leaves no blocks to free (on a disk mounted with discard,
// to discard) when the next restore removes it. A hidden file (what an
// interrupted write left) is copied: the next write of its target takes it
// over.
void LinkTree(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const auto& entry : fs::recursive_directory_iterator(from)) {
    const fs::path target = to / entry.path().lexically_relative(from);
    if (entry.is_directory()) {
      fs::create_directory(target);
    } else if (entry.path().filename().string().front() == '.') {
      fs::copy_file(entry.path(), target);
    } else {
      fs::create_hard_link(entry.path(), target);
    }
  }
}

// An older version of every file (a few bytes each) with its version map,
// as a launcher that installed it would have left them.
void InstallOlderVersion(const std::string& game, const std::vector<bench::BenchFile>& files) {
  for (const auto& file : files) {
    const fs::path path = fs::path(game) / file.name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << "older " << file.name << "\n";
  }
  std::ofstream(game + "/version_map.txt") << publisher::MakeVersionMapText(game, "0.9.0");
}

// A launcher folder and the game folder its settings name.
struct Site {
  std::string folder;
  std::string game;

  // A start that runs the game's update; crashPoint ("name" or
  // "name:pass") armed when not empty.
  pid_t Start(const std::string& log, const std::string& crashPoint = "") const {
    std::vector<std::string> environment;
    if (!crashPoint.empty()) environment.push_back("LAUNCHER_CRASH_AT=" + crashPoint);
    return bench::StartGameUpdate(folder, log, environment);
  }
  bool ApplyMarked() const { return fs::exists(folder + kApplyMark); }
};

// One case: its game, where the game folder lies, how the crash ends the
// update.
struct CaseSpec {
  std::string name;
  std::string game;  // what it is, for the output
  std::function<std::vector<bench::BenchFile>(const std::string& published)> makeGame;
  // The game folder is made under this folder (empty: the launcher bed's).
  std::string gameParent;
  std::string crashPoint;
  // The update replaces an installed older version rather than installing.
  bool olderVersion = false;
  // The page cache is dropped before every run (else the files the crash
  // left are read into it).
  bool coldCache = false;
  bool crossFileSystemStop = false;
};

// The seconds of the download step and of the apply of several runs.
struct StepSeconds {
  std::vector<double> download;
  std::vector<double> apply;
};

// What the summary says of a case.
struct Outcome {
  double slowestStop = -1;
  std::string slowestAt;
  std::vector<std::string> failures;
};

class Bench {
 public:
  // published: the game folder the publisher offers; game: the game folder
  // the launcher installs it in.
  Bench(bench::LauncherBed& bed, const CaseSpec& spec, std::string published,
        std::vector<bench::BenchFile> files, std::string game)
      : bed_(bed),
        spec_(spec),
        published_(std::move(published)),
        files_(std::move(files)),
        site_{bed.folder(), std::move(game)} {
    for (const auto& file : files_) gamePaths_.insert("/game/" + file.name);
  }

  // Updates with the crash point armed and keeps what the crash left; false
  // (a failure noted) when it did not end there.
  bool CrashAndKeep();

  void MeasureRecoveringStart();
  void MeasureStops();
  void MeasureCrossFileSystemStop();

  const Outcome& outcome() const { return outcome_; }
  // Prints the failure and notes it for the summary.
  void Fail(const std::string& what);

 private:
  std::string LauncherSnapshot() const { return bed_.root() + "/snapshot-launcher"; }
  // Beside the game folder, so that its files can be linked.
  std::string GameSnapshot() const { return fs::path(site_.game).parent_path() / "snapshot-game"; }
  // The files the crash left, one path after another, each ended by a NUL.
  std::string LeftOverList() const { return bed_.root() + "/left-over.list"; }
  std::string NextLog(const char* label) {
    return bed_.root() + "/" + label + std::to_string(logs_++) + ".log";
  }
  // The folders as the crash left them, written to disk, so that no run
  // pays for the write-back of the copy; the page cache as the case asks.
  void Restore() const;
  // The seconds of md5sum over the files the crash left; nothing when it
  // failed.
  std::optional<double> TimeMd5sum();
  // steps, when given, receives the seconds of the download step and of
  // the apply.
  std::optional<double> RunToIdle(const Site& site, const std::string& log, StepSeconds* steps = nullptr);
  std::string FinishAndCheck(const Site& site);
  std::string CheckSite(const Site& site) const;
  int FetchedAgainSince(uintmax_t mark) const;

  bench::LauncherBed& bed_;
  const CaseSpec& spec_;
  std::string published_;
  std::vector<bench::BenchFile> files_;
  // The request paths of the game's files.
  std::set<std::string> gamePaths_;
  Site site_;
  // The files the crash left, staged or placed: what a recovery checks.
  std::vector<std::string> leftOver_;
  Outcome outcome_;
  int logs_ = 0;
};

void Bench::Fail(const std::string& what) {
  std::printf("  FAILED: %s\n", what.c_str());
  outcome_.failures.push_back(what);
}

bool Bench::CrashAndKeep() {
  if (spec_.olderVersion) InstallOlderVersion(site_.game, files_);
  const std::string log = NextLog("crash");
  const pid_t pid = site_.Start(log, spec_.crashPoint);
  const auto status = bench::WaitForExit(pid, kRunLimit);
  if (!status) bench::StopWithin(pid, kExitLimit);
  const std::string pointName = spec_.crashPoint.substr(0, spec_.crashPoint.find(':'));
  if (!status || bench::LogText(log).find("crash point: " + pointName) == std::string::npos ||
      !site_.ApplyMarked()) {
    std::fprintf(stderr, "its output:\n%s\n", bench::LogText(log).c_str());
    Fail("the update did not end at the crash point " + spec_.crashPoint + " (" +
         (status ? bench::StatusText(*status) : "still running") + ")");
    return false;
  }
  int staged = 0;
  std::ofstream list(LeftOverList());
  for (const auto& file : files_) {
    const std::string stagedPath = site_.folder + "/update/" + file.name;
    const bool isStaged = fs::exists(stagedPath);
    leftOver_.push_back(isStaged ? stagedPath : site_.game + "/" + file.name);
    list << leftOver_.back() << '\0';
    staged += isStaged;
  }
  std::printf("left by the crash (%s): %zu files placed, %d staged, the apply mark present\n",
              spec_.crashPoint.c_str(), files_.size() - staged, staged);
  // Every file was fetched once before the crash: else no count below shows
  // a file fetched again.
  const int fetched = FetchedAgainSince(0);
  if (fetched < static_cast<int>(files_.size())) {
    Fail("the publisher's log shows " + std::to_string(fetched) + " requests for the " +
         std::to_string(files_.size()) + " game files before the crash");
    return false;
  }
  fs::copy(site_.folder, LauncherSnapshot(), fs::copy_options::recursive);
  fs::copy(site_.game, GameSnapshot(), fs::copy_options::recursive);
  return true;
}

void Bench::Restore() const {
  fs::remove_all(site_.folder);
  fs::remove_all(site_.game);
  // Copied: a download writes into the file it fetches.
  fs::copy(LauncherSnapshot(), site_.folder, fs::copy_options::recursive);
  LinkTree(GameSnapshot(), site_.game);
  sync();
  if (spec_.coldCache) {
    DropPageCache();
  } else {
    ReadAll(leftOver_);
  }
}

std::optional<double> Bench::TimeMd5sum() {
  const std::string log = NextLog("md5sum");
  const auto start = bench::Clock::now();
  // xargs: the paths of many files do not fit one command line.
  const pid_t pid = bench::Spawn({"xargs", "-0", "-a", LeftOverList(), "md5sum"}, "", log);
  const auto status = bench::WaitForExit(pid, kRunLimit);
  const double seconds = bench::SecondsSince(start);
  if (status && *status == 0) return seconds;
  if (!status) bench::StopWithin(pid, kExitLimit);
  std::fprintf(stderr, "md5sum failed; its output:\n%s\n", bench::LogText(log).c_str());
  return std::nullopt;
}

// A start until the idle state, then its end; the seconds from the start
// to the idle state, or nothing (with a message) when it did not get there.
std::optional<double> Bench::RunToIdle(const Site& site, const std::string& log, StepSeconds* steps) {
  const auto start = bench::Clock::now();
  const pid_t pid = site.Start(log);
  // When the download step and the apply began.
  std::vector<bench::Clock::time_point> began;
  for (const char* line : {kDownloadStep, kApplyStep}) {
    if (steps == nullptr) break;
    const auto seen = WaitForStep(log, line);
    if (!seen) break;
    began.push_back(*seen);
  }
  const auto end = bench::WaitForLogLine(log, kGameRunEnded, kRunLimit);
  const double seconds = bench::SecondsSince(start);
  if (began.size() == 2) {
    steps->download.push_back(std::chrono::duration<double>(began[1] - began[0]).count());
    steps->apply.push_back(bench::SecondsSince(began[1]));
  }
  const bool idle = end == kIdle;
  const bool exited = bench::StopWithin(pid, kExitLimit).has_value();
  if (!idle || !exited) {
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
    return std::to_string(wrong) + " of " + std::to_string(files_.size()) + " files wrong (first: " + first +
           ")";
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
  if (!RunToIdle(site, NextLog("finish"))) return "the start did not reach the idle state";
  const std::string wrong = CheckSite(site);
  return wrong.empty() ? "intact" : wrong;
}

// Requests for the game's files since mark: after the crash every one is a
// file fetched a second time.
int Bench::FetchedAgainSince(uintmax_t mark) const {
  int fetched = 0;
  for (const auto& path : bed_.PathsRequestedSince(mark)) fetched += static_cast<int>(gamePaths_.count(path));
  return fetched;
}

void Bench::MeasureRecoveringStart() {
  std::vector<double> launcherSeconds, md5sumSeconds;
  StepSeconds steps;
  int fetched = 0;
  std::string lines;
  for (int run = 0; run < kRecoveringRuns; ++run) {
    // md5sum first: the recovery moves the staged files away. Both find the
    // page cache as the case asks.
    Restore();
    const auto md5sum = TimeMd5sum();
    if (!md5sum) {
      Fail("md5sum over the files the crash left failed");
      return;
    }
    md5sumSeconds.push_back(*md5sum);
    if (spec_.coldCache) DropPageCache();
    const uintmax_t mark = bed_.RequestMark();
    const std::string log = NextLog("recovering");
    const auto seconds = RunToIdle(site_, log, &steps);
    if (!seconds) {
      Fail("a recovering start did not reach the idle state");
      return;
    }
    launcherSeconds.push_back(*seconds);
    fetched += FetchedAgainSince(mark);
    if (run == 0) lines = OtherLines(log);
    const std::string wrong = CheckSite(site_);
    if (!wrong.empty()) {
      Fail("a recovering start left " + wrong);
      return;
    }
  }
  std::printf("recovering start to idle:       %s\n", Spread(launcherSeconds).c_str());
  std::printf("md5sum over the same files:     %s\n", Spread(md5sumSeconds).c_str());
  std::printf("its download step (the check):  %s\n", Spread(steps.download).c_str());
  std::printf("its apply:                      %s\n", Spread(steps.apply).c_str());
  std::printf("recovering start / md5sum: %.2f (medians of %d runs)\n",
              Median(launcherSeconds) / Median(md5sumSeconds), kRecoveringRuns);
  if (!steps.download.empty()) {
    std::printf("its download step / md5sum: %.2f\n", Median(steps.download) / Median(md5sumSeconds));
  }
  std::printf("game files fetched again by the recovering starts: %d\n", fetched);
  if (fetched > 0) Fail(std::to_string(fetched) + " game files fetched again by recovering starts");
  if (!lines.empty()) std::printf("  the recovering start printed besides its states:\n%s", lines.c_str());
}

void Bench::MeasureStops() {
  const int runs = CountFromEnvironment("RECOVERY_BENCH_STOP_RUNS", 3);
  for (const StopMoment& moment : kStopMoments) {
    char at[64];
    std::snprintf(at, sizeof at, "%.1f s into the %s", moment.delay, moment.step);
    std::vector<double> seconds;
    std::map<std::string, int> steps;  // where the requests fell
    int killed = 0;
    int fetched = 0;
    std::string next = "not checked";
    for (int run = 0; run < runs; ++run) {
      Restore();
      const uintmax_t mark = bed_.RequestMark();
      const std::string log = NextLog("stopped");
      const pid_t pid = site_.Start(log);
      // A step that never began (the run ended first) counts from now.
      const auto began = WaitForStep(log, moment.after).value_or(bench::Clock::now());
      std::this_thread::sleep_until(began + std::chrono::duration_cast<bench::Clock::duration>(
                                                std::chrono::duration<double>(moment.delay)));
      ++steps[LastGameStep(log)];
      if (const auto stopped = bench::StopWithin(pid, kExitLimit)) {
        seconds.push_back(*stopped);
      } else {
        ++killed;
      }
      if (run < kStopChecks) {
        const std::string result = FinishAndCheck(site_);
        if (next == "not checked" || result != "intact") next = result;
      }
      fetched += FetchedAgainSince(mark);
    }
    const double slowest = seconds.empty() ? 0 : *std::max_element(seconds.begin(), seconds.end());
    std::printf("stop %s, request to exit: %s, under %.0f s: %s; the next start: %s; fetched again: %d\n", at,
                Spread(seconds).c_str(), kStopGoalSeconds,
                killed == 0 && slowest < kStopGoalSeconds ? "yes" : "no", next.c_str(), fetched);
    std::string fell;
    for (const auto& [step, count] : steps) fell += " " + step + " (" + std::to_string(count) + ")";
    std::printf("  the requests fell in:%s\n", fell.c_str());
    if (slowest > outcome_.slowestStop) {
      outcome_.slowestStop = slowest;
      outcome_.slowestAt = at;
    }
    if (killed > 0) {
      Fail(std::to_string(killed) + " of " + std::to_string(runs) + " runs stopped " + at +
           " did not end within " + std::to_string(kExitLimit.count()) + " s and were killed");
    }
    if (next != "intact") Fail("the start after a stop " + std::string(at) + ": " + next);
    if (fetched > 0) Fail(std::to_string(fetched) + " game files fetched again after a stop " + at);
  }
}

void Bench::MeasureCrossFileSystemStop() {
  const std::string shm = bench::MakeTempFolder("bench-recovery", "/dev/shm");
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
  for (double stopped : seconds) {
    if (stopped > outcome_.slowestStop) {
      outcome_.slowestStop = stopped;
      outcome_.slowestAt = "a fresh installation's cross-file-system apply";
    }
  }
  if (!problem.empty()) Fail("cross-file-system apply stop: " + problem);
  if (next != "intact") Fail("the start after a cross-file-system apply stop: " + next);
}

// Removes a folder when the scope ends.
struct RemovedAtEnd {
  std::string path;
  ~RemovedAtEnd() {
    if (!path.empty()) fs::remove_all(path);
  }
};

Outcome RunCase(const CaseSpec& spec) {
  std::printf("\n== %s: %s\n", spec.name.c_str(), spec.game.c_str());
  const auto started = bench::Clock::now();
  bench::LauncherBed bed(("bench-recovery-" + spec.name).c_str(), HEADLESS_LAUNCHER);
  const RemovedAtEnd gameParent{
      spec.gameParent.empty() ? "" : bench::MakeTempFolder("bench-recovery", spec.gameParent)};
  const std::string game = (gameParent.path.empty() ? bed.root() : gameParent.path) + "/game";
  const std::string published = bed.root() + "/game-published";
  fs::create_directories(published);
  Bench run(bed, spec, published, spec.makeGame(published), game);
  sync();
  if (!bed.Start(published, game)) {
    run.Fail("the publisher did not start");
  } else if (run.CrashAndKeep()) {
    run.MeasureRecoveringStart();
    run.MeasureStops();
    if (spec.crossFileSystemStop) run.MeasureCrossFileSystemStop();
  }
  std::printf("%s took %.0f s\n", spec.name.c_str(), bench::SecondsSince(started));
  return run.outcome();
}

std::optional<CaseSpec> SpecOf(const std::string& name) {
  CaseSpec spec;
  spec.name = name;
  if (name == "large") {
    const int mib = CountFromEnvironment("RECOVERY_BENCH_LARGE_MIB", 2048);
    spec.game = "an update that changes one file of " + std::to_string(mib) +
                " MiB, the game folder on /dev/shm, crashed while the apply copies the file into it";
    spec.makeGame = [mib](const std::string& published) {
      return bench::MakeFiles(published, 1, uint64_t(mib) << 20, "large");
    };
    spec.gameParent = "/dev/shm";
    spec.crashPoint = "copy";
    spec.olderVersion = true;
  } else if (name == "many") {
    const int count = CountFromEnvironment("RECOVERY_BENCH_MANY_FILES", 30000);
    const int folders = std::min(count, CountFromEnvironment("RECOVERY_BENCH_MANY_FOLDERS", 1500));
    const int kib = CountFromEnvironment("RECOVERY_BENCH_MANY_KIB", 4);
    spec.game = "an update of " + std::to_string(count) + " files of " + std::to_string(kib) + " KiB in " +
                std::to_string(folders) +
                " folders, crashed with half of them placed, the page cache dropped";
    spec.makeGame = [=](const std::string& published) {
      return bench::MakeFilesInFolders(published, count, folders, uint64_t(kib) << 10);
    };
    spec.crashPoint = "placed:" + std::to_string(std::max(1, count / 2));
    spec.olderVersion = true;
    spec.coldCache = true;
  } else if (name == "classic") {
    const int count = CountFromEnvironment("RECOVERY_BENCH_FILES", 200);
    const int mib = CountFromEnvironment("RECOVERY_BENCH_MIB", 10);
    spec.gameParent = TextFromEnvironment("RECOVERY_BENCH_GAME_PARENT", "");
    spec.game = "an installation of " + std::to_string(count) + " files of " + std::to_string(mib) +
                " MiB, crashed after the first placed file" +
                (spec.gameParent.empty() ? "" : ", the game folder under " + spec.gameParent);
    spec.makeGame = [=](const std::string& published) {
      return bench::MakeFiles(published, count, uint64_t(mib) << 20);
    };
    spec.crashPoint = "placed";
    spec.crossFileSystemStop = true;
  } else {
    return std::nullopt;
  }
  return spec;
}

}  // namespace

int main() {
  const auto started = bench::Clock::now();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // a long run shows its progress in a log too
  std::vector<CaseSpec> specs;
  std::stringstream names(TextFromEnvironment("RECOVERY_BENCH_CASES", "large,many,classic"));
  for (std::string name; std::getline(names, name, ',');) {
    auto spec = SpecOf(name);
    if (!spec) {
      std::fprintf(stderr, "unknown case \"%s\" (the cases: large, many, classic)\n", name.c_str());
      return 2;
    }
    specs.push_back(std::move(*spec));
  }
  std::printf("recovery_stop: the headless launcher, the local publisher; cases:");
  for (const auto& spec : specs) std::printf(" %s", spec.name.c_str());
  std::printf("\n");
  const bool wantsColdCache =
      std::any_of(specs.begin(), specs.end(), [](const CaseSpec& spec) { return spec.coldCache; });
  if (wantsColdCache && !DropPageCache()) {
    std::printf("the page cache cannot be dropped (/proc/sys/vm/drop_caches is not writable): "
                "every case runs with the files in the page cache\n");
    for (auto& spec : specs) spec.coldCache = false;
  }

  std::vector<Outcome> outcomes;
  for (const auto& spec : specs) outcomes.push_back(RunCase(spec));

  std::printf("\nsummary (request to exit, goal under %.0f s):\n", kStopGoalSeconds);
  bool ok = true;
  for (size_t i = 0; i < specs.size(); ++i) {
    const Outcome& outcome = outcomes[i];
    if (outcome.slowestStop >= 0) {
      std::printf("  %-8s slowest stop %.2f s (%s), under %.0f s: %s\n", specs[i].name.c_str(),
                  outcome.slowestStop, outcome.slowestAt.c_str(), kStopGoalSeconds,
                  outcome.slowestStop < kStopGoalSeconds ? "yes" : "no");
    }
    for (const auto& failure : outcome.failures) {
      std::printf("  FAILED %s: %s\n", specs[i].name.c_str(), failure.c_str());
    }
    ok = ok && outcome.failures.empty();
  }
  std::printf("total time: %.0f s\n", bench::SecondsSince(started));
  return ok ? 0 : 1;
}
