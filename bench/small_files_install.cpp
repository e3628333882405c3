// A game of many small files installed by the headless launcher: 8,000 files
// of 1 to 16 KiB in 80 folders from the local publisher (a process of its
// own, over http), from the launcher's start to the idle state of its game
// run, against the curl program fetching the same files two at a time from
// the same publisher in the same run. Each launcher run installs into new
// folders and must fetch every file exactly once (the publisher's request
// log is counted). SMALL_BENCH_FILES, SMALL_BENCH_FOLDERS and
// SMALL_BENCH_ROUNDS change the sizes of the run.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_process.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMinSize = 1 << 10;
constexpr uint64_t kMaxSize = 16 << 10;
// Spreads the sizes over the whole range, file by file.
constexpr uint64_t kSizeStep = 4099;
constexpr double kGoal = 2.0;
// The headless launcher's lines as the game run enters its download step
// and its apply.
constexpr char kDownloadStep[] = "launcher: game state 4";
constexpr char kApplyStep[] = "launcher: game state 5";

int CountFromEnvironment(const char* name, int fallback) {
  const char* text = std::getenv(name);
  const int value = text ? std::atoi(text) : 0;
  return value > 0 ? value : fallback;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The seconds of one installation: from the start of the launcher to the
// game run's download step, the download step, the apply, and all of it;
// all -1 (with a message) when it failed.
struct Install {
  double toDownload = -1;
  double download = -1;
  double apply = -1;
  double total = -1;
};

Install InstallOnce(bench::LauncherBed& bed, const std::vector<bench::BenchFile>& files, int round) {
  const std::string folder = bed.root() + "/launcher-" + std::to_string(round);
  const std::string game = bed.root() + "/game-" + std::to_string(round);
  const std::string log = bed.root() + "/launcher-" + std::to_string(round) + ".log";
  bed.Install(folder, game);
  const uintmax_t mark = bed.RequestMark();

  const auto start = bench::Clock::now();
  const pid_t pid = bench::StartGameUpdate(folder, log);
  Install install;
  // The lines come in this order; each is looked for once the one before
  // it was seen.
  if (bench::WaitForLogLine(log, kDownloadStep, std::chrono::minutes(5))) {
    install.toDownload = bench::SecondsSince(start);
  }
  if (bench::WaitForLogLine(log, kApplyStep, std::chrono::minutes(5))) {
    install.download = bench::SecondsSince(start) - install.toDownload;
  }
  const auto end = bench::WaitForLogLine(log, bench::kGameRunEnded, std::chrono::minutes(5));
  install.total = bench::SecondsSince(start);
  install.apply = install.total - install.toDownload - install.download;
  bench::StopWithin(pid, std::chrono::seconds(30));

  if (end != bench::kGameRunIdle) {
    std::fprintf(stderr, "the game run did not end idle (%s):\n%s\n", end.value_or("no end").c_str(),
                 bench::LogText(log).c_str());
    return {};
  }
  // Every file fetched once, and every one in place.
  std::map<std::string, int> fetched;
  for (const std::string& path : bed.PathsRequestedSince(mark)) ++fetched[path];
  for (const auto& file : files) {
    const int times = fetched["/game/" + file.name];
    std::error_code error;
    if (times != 1 || fs::file_size(game + "/" + file.name, error) != file.size || error) {
      std::fprintf(stderr, "%s: fetched %d times, %s\n", file.name.c_str(), times,
                   error ? "not in place" : "in place");
      return {};
    }
  }
  fs::remove_all(folder);
  fs::remove_all(game);
  return install;
}

}  // namespace

int main() {
  const int count = CountFromEnvironment("SMALL_BENCH_FILES", 8000);
  const int folders = std::min(count, CountFromEnvironment("SMALL_BENCH_FOLDERS", 80));
  const int rounds = CountFromEnvironment("SMALL_BENCH_ROUNDS", 3);

  bench::LauncherBed bed("bench-small", HEADLESS_LAUNCHER);
  const std::string published = bed.root() + "/game-published";
  const std::string peer = bed.root() + "/peer";
  fs::create_directories(published);
  fs::create_directories(peer);
  const auto files = bench::MakeFilesInFolders(published, count, folders, kMinSize, kMaxSize, kSizeStep);
  uint64_t bytes = 0;
  for (const auto& file : files) bytes += file.size;
  sync();
  if (!bed.Start(published)) return 1;

  std::vector<Install> installs;
  std::vector<double> curl;
  for (int round = 0; round < rounds; ++round) {
    const Install install = InstallOnce(bed, files, round);
    const double curlSeconds =
        bench::RunCurl(bed.base() + "game/", "", files, peer, "--parallel --parallel-max 2");
    if (install.total < 0 || curlSeconds < 0) {
      std::fprintf(stderr, "%s failed\n", install.total < 0 ? "the installation" : "curl");
      return 1;
    }
    installs.push_back(install);
    curl.push_back(curlSeconds);
    std::printf("  round %d: launcher %.2f s (download step %.2f s, apply %.2f s), curl %.2f s\n", round + 1,
                install.total, install.download, install.apply, curlSeconds);
  }
  auto median = [&](double Install::*field) {
    std::vector<double> values;
    for (const auto& install : installs) values.push_back(install.*field);
    return Median(values);
  };
  const double launcherMedian = median(&Install::total);
  const double curlMedian = Median(curl);
  std::printf("installing %d files of 1 to 16 KiB (%.1f MiB) in %d folders over http, median of %d\n", count,
              static_cast<double>(bytes) / (1 << 20), folders, rounds);
  std::printf("  launcher (start to idle game run): %6.2f s\n", launcherMedian);
  std::printf("    to the game's download step      %6.2f s\n", median(&Install::toDownload));
  std::printf("    download step                    %6.2f s\n", median(&Install::download));
  std::printf("    apply to the idle state          %6.2f s\n", median(&Install::apply));
  std::printf("  curl --parallel-max 2:             %6.2f s\n", curlMedian);
  std::printf("  ratio launcher/curl:               %6.2f (goal: at most %.2f)\n", launcherMedian / curlMedian,
              kGoal);
  return 0;
}
