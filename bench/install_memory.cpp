// Peak memory of a whole game installation: 1 GiB in 1,000 files, from the
// preparation to the idle state, the update engine driven as the worker
// thread drives it, against the publisher running as a process of its own
// over https. The curl program fetching the same files two at a time is the
// peer measured in the same run.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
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
  const auto start = bench::Clock::now();
  data.SetState(new PrepareState(kGameTrack));
  const auto deadline = start + std::chrono::minutes(10);
  while (data.CurrentState()->GetType() != kEnterGameState &&
         data.CurrentState()->GetType() != kExceptionState && bench::Clock::now() < deadline) {
    data.UpdateState();
    manager.Update();
  }
  const bool installed = data.CurrentState()->GetType() == kEnterGameState;
  const double seconds = bench::SecondsSince(start);
  const double launcherPeak = PeakMiB(RUSAGE_SELF);

  const std::string gameBase = publisher.base + "game/";
  const double curlSeconds = bench::RunCurl(gameBase, publisher.caFile, files, peer,
                                            "--parallel --parallel-max 2");
  const double curlPeak = PeakMiB(RUSAGE_CHILDREN);

  bench::Stop(publisher.pid);
  data.ClearState();
  fs::remove_all(root);
  if (!installed || curlSeconds < 0) {
    std::fprintf(stderr, "the installation failed\n");
    return 1;
  }
  std::printf("installing %d files, %llu MiB in all, over https\n", kFiles,
              static_cast<unsigned long long>((kFiles * kFileSize) >> 20));
  std::printf("  launcher peak memory: %6.1f MiB (%.1f MiB before the run), %.1f s\n", launcherPeak,
              before, seconds);
  std::printf("  curl peak memory:     %6.1f MiB, %.1f s\n", curlPeak, curlSeconds);
  std::printf("  ratio launcher/curl:  %6.2f; launcher/goal of %.0f MiB: %.2f\n",
              launcherPeak / curlPeak, kGoalMiB, launcherPeak / kGoalMiB);
  return 0;
}
