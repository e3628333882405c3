// Download throughput of the transfer manager against the curl program,
// both fetching the same files from the same local publisher over https with
// two transfers at a time. Prints the ratio (above 1: the manager is faster).
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "bench/transfer_bench.h"

int main() {
  const std::string content = bench::MakeTempFolder("bench-content");
  const std::string out = bench::MakeTempFolder("bench-out");
  // Eight files of 32 MiB each (32 << 20 bytes), 256 MiB per run.
  constexpr int kFiles = 8;
  constexpr uint64_t kFileSize = 32ull << 20;
  const auto files = bench::MakeFiles(content, kFiles, kFileSize);

  publisher::Publisher server;
  const std::string base = bench::ServeBenchFiles(server, content);
  if (base.empty()) return 1;

  std::vector<double> manager;
  std::vector<double> transport;  // the manager without its MD5 checks
  std::vector<double> curl;
  // Three rounds, each running the manager with checks, without them, and curl in turn, give three
  // times per kind.
  for (int round = 0; round < 3; ++round) {
    manager.push_back(bench::RunManager(base, server.CaFile(), files, out));
    transport.push_back(bench::RunManager(base, server.CaFile(), files, out, false));
    curl.push_back(bench::RunCurl(base, server.CaFile(), files, out, "--parallel --parallel-max 2"));
  }
  // The folders are removed before the failure check, so a failed run leaves no temporary files
  // behind either.
  std::filesystem::remove_all(content);
  std::filesystem::remove_all(out);
  // A run reports a negative time when it failed, so the smallest value of each kind shows whether
  // any of its runs failed.
  if (*std::min_element(manager.begin(), manager.end()) < 0 ||
      *std::min_element(transport.begin(), transport.end()) < 0 ||
      *std::min_element(curl.begin(), curl.end()) < 0) {
    std::fprintf(stderr, "a download failed\n");
    return 1;
  }
  // With three sorted times, index 1 is the median.
  std::sort(manager.begin(), manager.end());
  std::sort(transport.begin(), transport.end());
  std::sort(curl.begin(), curl.end());
  const double bytes = static_cast<double>(kFiles) * static_cast<double>(kFileSize);
  // Bytes over seconds over 2^20 gives MiB/s: 256 MiB in 2.0 s is 268435456 / 2.0 / 1048576 = 128
  // MiB/s.
  const double managerRate = bytes / manager[1] / (1 << 20);
  const double transportRate = bytes / transport[1] / (1 << 20);
  const double curlRate = bytes / curl[1] / (1 << 20);
  std::printf("download throughput (%d x %llu MiB, https, 2 at a time, median of 3)\n", kFiles,
              static_cast<unsigned long long>(kFileSize >> 20));
  std::printf("  manager (with MD5 checks): %8.1f MiB/s\n", managerRate);
  std::printf("  manager (no MD5 checks):   %8.1f MiB/s\n", transportRate);
  std::printf("  curl --parallel-max 2:     %8.1f MiB/s\n", curlRate);
  std::printf("  ratio manager/curl:        %8.2f (without MD5 checks %.2f)\n", managerRate / curlRate,
              transportRate / curlRate);
  return 0;
}
