// Peak memory of a whole game installation: 1 GiB in 1,000 files, from the
// preparation to the idle state, the update engine driven as the worker
// thread drives it, against the publisher running as a process of its own
// over https. The curl program fetching the same files two at a time is the
// peer measured in the same run, for memory and for time; the time of the
// installation is printed by phase as well.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/launcher_data.h"
#include "bench/bench_process.h"
#include "update/download_manager.h"
#include "update/prepare_state.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 1000;
constexpr uint64_t kFileSize = 1ull << 20;
constexpr double kGoalMiB = 50;

struct PublisherProcess {
  pid_t pid = -1;
  std::string base;
  std::string caFile;
};

// Starts tools/publisher with the game folder and reads its addresses.
PublisherProcess StartPublisher(const std::string& gameFolder, const std::string& logFile) {
  PublisherProcess process;
  process.pid = bench::Spawn({LAUNCHER_PUBLISHER_EXE, "--game", gameFolder, "--version", "1.0.0"}, "", logFile);
  process.base = bench::WaitForLogLine(logFile, "https:").value_or("");
  process.caFile = bench::WaitForLogLine(logFile, "ca file:").value_or("");
  return process;
}

// Wall time by update state: a step that makes a new state current counts
// for that state (its entry does the work: the apply places every file
// there), any other step for the state that ran it.
class PhaseClock {
 public:
  template <typename Step>
  void Time(Step step) {
    const int before = CurrentType();
    const auto start = bench::Clock::now();
    step();
    const int after = CurrentType();
    seconds_[after != before ? after : before] += bench::SecondsSince(start);
  }

  void Print() const {
    const char* const names[] = {"", "preparation", "remote map", "comparison",
                                 "download and verification", "placing", "entering the game"};
    for (const auto& [type, seconds] : seconds_) {
      const char* name = type >= 1 && type <= 6 ? names[type] : "other";
      std::printf("    %-27s %6.2f s\n", name, seconds);
    }
  }

 private:
  static int CurrentType() {
    State* state = LauncherData::GetInstance().CurrentState();
    return state ? state->GetType() : -1;
  }

  std::map<int, double> seconds_;
};

double PeakMiB(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main() {
  const std::string root = bench::MakeTempFolder("bench-install");
  const std::string content = root + "/published";
  const std::string game = root + "/game";
  const std::string peer = root + "/peer";
  fs::create_directories(content);
  fs::create_directories(game);
  fs::create_directories(peer);
  std::printf("install_memory: generating %d files of %llu MiB...\n", kFiles,
              static_cast<unsigned long long>(kFileSize >> 20));
  const auto files = bench::MakeFiles(content, kFiles, kFileSize);
  // The generated gigabyte on disk first: its write-back would otherwise
  // slow down whichever of the two installations runs first.
  sync();

  PublisherProcess publisher = StartPublisher(content, root + "/publisher.log");
  if (publisher.base.empty()) {
    std::fprintf(stderr, "the publisher did not start\n");
    return 1;
  }

  LauncherData& data = LauncherData::GetInstance();
  data.setting.Update([&](LauncherSetting& s) {
    s.gamePath = game;
    s.downloadLimit = false;
  });
  data.serviceConfig.Update([&](ServiceConfig& c) { c.GateURLs = {publisher.base}; });
  DownloadManager& manager = DownloadManager::GetInstance();
  manager.SetNoticeSink([](uint32_t, ui::WPARAM, ui::LPARAM) {});
  manager.Init();
  manager.options.caFile = publisher.caFile;

  const double before = PeakMiB(RUSAGE_SELF);
  PhaseClock phases;
  const auto start = bench::Clock::now();
  phases.Time([&] { data.SetState(new PrepareState(kGameTrack)); });
  const auto deadline = start + std::chrono::minutes(10);
  while (data.CurrentState()->GetType() != kEnterGameState &&
         data.CurrentState()->GetType() != kExceptionState && bench::Clock::now() < deadline) {
    phases.Time([&] { data.UpdateState(); });
    phases.Time([&] { manager.Update(); });
  }
  const bool installed = data.CurrentState()->GetType() == kEnterGameState;
  const double seconds = bench::SecondsSince(start);
  const double launcherPeak = PeakMiB(RUSAGE_SELF);

  const std::string gameBase = publisher.base + "game/";
  double curlPeak = 0;
  const double curlSeconds = bench::RunCurl(gameBase, publisher.caFile, files, peer,
                                            "--parallel --parallel-max 2", &curlPeak);

  bench::Stop(publisher.pid);
  data.ClearState();
  fs::remove_all(root);
  if (!installed || curlSeconds < 0) {
    std::fprintf(stderr, "the installation failed\n");
    return 1;
  }
  std::printf("installing %d files, %llu MiB in all, over https\n", kFiles,
              static_cast<unsigned long long>((kFiles * kFileSize) >> 20));
  std::printf("  launcher peak memory: %6.1f MiB (%.1f MiB before the run), %.2f s\n", launcherPeak,
              before, seconds);
  phases.Print();
  std::printf("  curl peak memory:     %6.1f MiB, %.2f s\n", curlPeak, curlSeconds);
  std::printf("  ratio launcher/curl:  %6.2f; launcher/goal of %.0f MiB: %.2f\n",
              launcherPeak / curlPeak, kGoalMiB, launcherPeak / kGoalMiB);
  std::printf("  time launcher/curl:   %6.2f (goal: at most 1.50)\n", seconds / curlSeconds);
  return 0;
}
