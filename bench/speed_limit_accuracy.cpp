// Accuracy of the receive-speed limit at 1024 KB/s: the rate the manager
// keeps against the limit, for one large file and for an update of many
// files (two transfers at a time sharing the one limit), with curl's
// --limit-rate (one transfer at a time) measured in the same run as the peer.
//
// By default the files are served by the local publisher (HTTP/1.1). To
// measure against another web server (nginx over HTTP/2, say), set
// SPEED_BENCH_FOLDER to the folder it serves, SPEED_BENCH_URL to that
// folder's base URL (ending in "/") and, for a certificate of its own,
// SPEED_BENCH_CA.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/launcher_data.h"
#include "bench/transfer_bench.h"

namespace {

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

struct Figures {
  double managerRate = -1;
  double curlRate = -1;
};

Figures Measure(const std::string& base, const std::string& caFile, const std::vector<bench::BenchFile>& files,
                const std::string& out) {
  uint64_t bytes = 0;
  for (const auto& file : files) bytes += file.size;
  const double managerSeconds = bench::RunManager(base, caFile, files, out);
  const double curlSeconds = bench::RunCurl(base, caFile, files, out, "--limit-rate 1024K");
  Figures figures;
  if (managerSeconds > 0) figures.managerRate = static_cast<double>(bytes) / managerSeconds;
  if (curlSeconds > 0) figures.curlRate = static_cast<double>(bytes) / curlSeconds;
  return figures;
}

bool Print(const char* label, const Figures& figures, double limit) {
  std::printf("%s\n", label);
  if (figures.managerRate < 0 || figures.curlRate < 0) {
    std::fprintf(stderr, "  a download failed\n");
    return false;
  }
  std::printf("  manager: %7.1f KB/s  ratio to the limit %.3f\n", figures.managerRate / 1024,
              figures.managerRate / limit);
  std::printf("  curl:    %7.1f KB/s  ratio to the limit %.3f\n", figures.curlRate / 1024,
              figures.curlRate / limit);
  std::printf("  ratio manager/curl: %.3f\n", figures.managerRate / figures.curlRate);
  return true;
}

}  // namespace

int main() {
  const char* servedFolder = Env("SPEED_BENCH_FOLDER");
  const char* servedUrl = Env("SPEED_BENCH_URL");
  const char* servedCa = Env("SPEED_BENCH_CA");
  const std::string content = servedFolder ? servedFolder : bench::MakeTempFolder("bench-content");
  const std::string out = bench::MakeTempFolder("bench-out");
  // About 30 s at the limit: long enough that the first burst of a transfer
  // (socket buffers filled before the limit bites) does not decide the figure.
  constexpr uint64_t kLargeSize = 30ull << 20;
  const auto large = bench::MakeFiles(content, 1, kLargeSize, "large");
  // An update: one 16 MiB file among 40 of 128 KiB, about 21 s at the limit.
  auto update = bench::MakeFiles(content, 1, 16ull << 20, "update");
  const auto small = bench::MakeFiles(content, 40, 128ull << 10, "small");
  update.insert(update.end(), small.begin(), small.end());

  publisher::Publisher server;
  std::string base;
  std::string caFile;
  if (servedUrl) {
    base = servedUrl;
    caFile = servedCa ? servedCa : "";
  } else {
    base = bench::ServeBenchFiles(server, content);
    caFile = server.CaFile();
  }
  if (base.empty()) return 1;

  LauncherData::GetInstance().setting.Update([](LauncherSetting& s) {
    s.downloadLimit = true;
    s.downloadSpeed = 1024;
  });
  const double limit = 1024.0 * 1024.0;
  const Figures one = Measure(base, caFile, large, out);
  const Figures many = Measure(base, caFile, update, out);
  if (!servedFolder) std::filesystem::remove_all(content);
  std::filesystem::remove_all(out);
  std::printf("speed limit 1024 KB/s over %s\n", base.c_str());
  bool ok = Print("one 30 MiB file", one, limit);
  ok = Print("an update of 41 files (16 MiB and 40 x 128 KiB), two at a time", many, limit) && ok;
  return ok ? 0 : 1;
}
