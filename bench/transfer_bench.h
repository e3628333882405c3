// Shared pieces of the transfer benchmarks: a publisher with generated files,
// the manager driven to completion, and curl run as the peer.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/util/md5.h"
#include "tools/publisher/publisher.h"
#include "update/download_manager.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct BenchFile {
  std::string name;
  std::string md5;
  uint64_t size;
};

// Writes count files under folder, named prefix and a number, the first
// minSize bytes long and each next one `step` bytes longer, wrapping round
// after maxSize (one size when maxSize is not above minSize); their names and
// MD5s.
inline std::vector<BenchFile> MakeFiles(const std::string& folder, int count, uint64_t minSize,
                                        const std::string& prefix = "file", uint64_t maxSize = 0,
                                        uint64_t step = 0) {
  std::vector<BenchFile> files;
  const uint64_t sizes = maxSize > minSize ? maxSize - minSize + 1 : 1;
  uint32_t state = 12345;
  for (int i = 0; i < count; ++i) {
    std::string bytes(minSize + (static_cast<uint64_t>(i) * step) % sizes, '\0');
    for (char& c : bytes) {
      state = state * 1664525u + 1013904223u;
      c = static_cast<char>(state >> 24);
    }
    const std::string name = prefix + std::to_string(i) + ".bin";
    std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
    Md5 md5;
    md5.Update(bytes.data(), bytes.size());
    md5.Final();
    files.push_back({name, md5.HexDigest(), bytes.size()});
  }
  return files;
}

// count files spread over folders named "d0", "d1" and on, sized as
// MakeFiles sizes them.
inline std::vector<BenchFile> MakeFilesInFolders(const std::string& published, int count, int folders,
                                                 uint64_t minSize, uint64_t maxSize = 0,
                                                 uint64_t step = 0) {
  std::vector<BenchFile> files;
  for (int folder = 0; folder < folders; ++folder) {
    const std::string name = "d" + std::to_string(folder);
    std::filesystem::create_directories(published + "/" + name);
    const int inFolder = count / folders + (folder < count % folders ? 1 : 0);
    for (auto& file : MakeFiles(published + "/" + name, inFolder, minSize, "f", maxSize, step)) {
      file.name = name + "/" + file.name;
      files.push_back(std::move(file));
    }
  }
  return files;
}

inline void ClearFolder(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::filesystem::remove_all(entry.path());
  }
}

inline int g_done = 0;
inline int g_failed = 0;
inline void CountDone(int32_t, int32_t code, std::string, std::string) {
  ++g_done;
  if (code != 0) ++g_failed;
}

// Downloads every file with the manager; the seconds it took, or -1 on a failure.
inline double RunManager(const std::string& baseUrl, const std::string& caFile,
                         const std::vector<BenchFile>& files, const std::string& outFolder,
                         bool checkMd5 = true) {
  ClearFolder(outFolder);  // files in place would be taken without a transfer
  DownloadManager manager;
  manager.SetNoticeSink([](uint32_t, ui::WPARAM, ui::LPARAM) {});
  manager.Init();
  manager.options.caFile = caFile;
  manager.activeUrls = {baseUrl};
  g_done = 0;
  g_failed = 0;
  const auto start = Clock::now();
  for (const auto& file : files) {
    manager.DownloadFile(file.name, outFolder + "/" + file.name, checkMd5 ? file.md5 : std::string(), 4,
                         &CountDone, nullptr);
  }
  while (g_done < static_cast<int>(files.size())) manager.Update();
  const double seconds = SecondsSince(start);
  return g_failed ? -1 : seconds;
}

// Downloads every file with the curl program, extraArgs added; the seconds it
// took, or -1 when curl failed. The addresses go in a config file (any
// number of them), the folders of the files are made as curl writes them.
// With peakMiB, curl's own peak memory: measured by time(1), since a child
// of this process would count this process's memory as its own.
inline double RunCurl(const std::string& baseUrl, const std::string& caFile,
                      const std::vector<BenchFile>& files, const std::string& outFolder,
                      const std::string& extraArgs, double* peakMiB = nullptr) {
  ClearFolder(outFolder);
  const std::string config = outFolder + ".curl-config";
  {
    std::ofstream list(config);
    for (const auto& file : files) {
      list << "url = \"" << baseUrl << file.name << "\"\noutput = \"" << outFolder << "/" << file.name
           << "\"\n";
    }
  }
  const std::string peakFile = outFolder + ".curl-peak";
  std::string command = peakMiB ? "/usr/bin/time -f %M -o '" + peakFile + "' " : "";
  command += "curl -sS --no-progress-meter --fail --create-dirs ";
  if (!caFile.empty()) command += "--cacert '" + caFile + "' ";
  command += extraArgs + " -K '" + config + "'";
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double seconds = SecondsSince(start);
  std::filesystem::remove(config);
  if (peakMiB) {
    std::ifstream peak(peakFile);
    double kib = -1;
    peak >> kib;
    *peakMiB = kib / 1024.0;
    std::filesystem::remove(peakFile);
  }
  return status == 0 ? seconds : -1;
}

// A new folder of its own under parent (the temporary folder when empty).
inline std::string MakeTempFolder(const char* label, const std::string& parent = "") {
  namespace fs = std::filesystem;
  const fs::path base = parent.empty() ? fs::temp_directory_path() : fs::path(parent);
  std::string pattern = (base / (std::string(label) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

// Starts the publisher with content mounted under "/bench/"; the https base
// URL of the files, or empty (with a message) when it did not start.
inline std::string ServeBenchFiles(publisher::Publisher& server, const std::string& content) {
  if (!server.Start()) {
    std::fprintf(stderr, "publisher did not start\n");
    return {};
  }
  server.Mount("/bench/", content);
  return server.HttpsUrl() + "bench/";
}

}  // namespace bench
