// Accuracy of the receive-speed limit at 1024 KB/s: the manager's measured
// rate against the limit, and curl's --limit-rate measured in the same run.
#include <cstdio>
#include <filesystem>

#include "app/launcher_data.h"
#include "bench/transfer_bench.h"

int main() {
  const std::string content = bench::MakeTempFolder("bench-content");
  const std::string out = bench::MakeTempFolder("bench-out");
  // About 30 s at the limit: long enough that the first burst of a transfer
  // (socket buffers filled before the limit bites) does not decide the figure.
  constexpr uint64_t kFileSize = 30ull << 20;
  const auto files = bench::MakeFiles(content, 1, kFileSize);

  publisher::Publisher server;
  const std::string base = bench::ServeBenchFiles(server, content);
  if (base.empty()) return 1;

  LauncherData::GetInstance().setting.Update([](LauncherSetting& s) {
    s.downloadLimit = true;
    s.downloadSpeed = 1024;
  });
  const double limit = 1024.0 * 1024.0;
  const double managerSeconds = bench::RunManager(base, server.CaFile(), files, out);
  const double curlSeconds = bench::RunCurl(base, server.CaFile(), files, out, "--limit-rate 1024K");
  std::filesystem::remove_all(content);
  std::filesystem::remove_all(out);
  if (managerSeconds < 0 || curlSeconds < 0) {
    std::fprintf(stderr, "a download failed\n");
    return 1;
  }
  const double managerRate = static_cast<double>(kFileSize) / managerSeconds;
  const double curlRate = static_cast<double>(kFileSize) / curlSeconds;
  std::printf("speed limit 1024 KB/s, one %llu MiB file over https\n",
              static_cast<unsigned long long>(kFileSize >> 20));
  std::printf("  manager: %7.1f KB/s  ratio to the limit %.3f\n", managerRate / 1024, managerRate / limit);
  std::printf("  curl:    %7.1f KB/s  ratio to the limit %.3f\n", curlRate / 1024, curlRate / limit);
  std::printf("  ratio manager/curl: %.3f\n", managerRate / curlRate);
  return 0;
}
