// A transfer manager of its own against a local publisher on loopback, with
// the callbacks and notices recorded.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/launcher_data.h"
#include "app/util/md5.h"
#include "platform/crash_point.h"
#include "tests/support/temp_folder.h"
#include "tools/publisher/publisher.h"
#include "update/download_manager.h"

namespace transfer_test {

struct FileResult {
  int32_t requestId;
  int32_t code;
  std::string name;
  std::string message;
};

struct RequestResult {
  int32_t requestId;
  int32_t code;
  std::string request;
  std::string body;
  bool dataIsNulTerminated;
  std::string message;
};

struct Notice {
  uint32_t message;
  ui::WPARAM wParam;
  ui::LPARAM lParam;
};

// The callbacks are plain functions: they record into these.
inline std::vector<FileResult> g_files;
inline std::vector<RequestResult> g_requests;
inline DownloadManager* g_speedTarget = nullptr;

inline void RecordFile(int32_t id, int32_t code, std::string name, std::string message) {
  g_files.push_back({id, code, std::move(name), std::move(message)});
}

inline void RecordSpeed(int32_t, double bytesPerSecond) {
  if (g_speedTarget) g_speedTarget->AddSpeedSample(bytesPerSecond);
}

inline void RecordRequest(int32_t id, int32_t code, std::string request, const char* data,
                          uint32_t size, std::string message) {
  g_requests.push_back({id, code, std::move(request), std::string(data ? data : "", data ? size : 0),
                        data != nullptr && data[size] == '\0', std::move(message)});
}

inline std::string Md5Of(const std::string& bytes) {
  Md5 md5;
  md5.Update(bytes.data(), bytes.size());
  md5.Final();
  return md5.HexDigest();
}

// Bytes that differ from file to file and position to position.
inline std::string MakeBytes(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

// Whether the file at path holds exactly bytes; a difference is told by the
// sizes and the first byte that differs, never by printing the bytes (a
// large file would print megabytes).
inline ::testing::AssertionResult FileHolds(const std::string& path, const std::string& bytes) {
  const std::string written = test_support::ReadFile(path);
  if (written == bytes) return ::testing::AssertionSuccess();
  const auto differs = std::mismatch(written.begin(), written.end(), bytes.begin(), bytes.end());
  return ::testing::AssertionFailure() << path << " holds " << written.size() << " bytes of "
                                       << bytes.size() << ", the first wrong at "
                                       << (differs.first - written.begin());
}

// The most bytes a file held after any write of a download into it: looked
// at on every write (the "download" point follows each), so a body that
// ran past the file's end is seen even when a later attempt cut it back.
class MostOnDisk {
 public:
  explicit MostOnDisk(std::string path) : path_(std::move(path)) { Arm(); }
  ~MostOnDisk() { platform::ArmStopPoint("", nullptr); }
  MostOnDisk(const MostOnDisk&) = delete;
  MostOnDisk& operator=(const MostOnDisk&) = delete;
  uintmax_t bytes() const { return most_; }

 private:
  // A stop point acts once: each pass arms the next.
  void Arm() {
    platform::ArmStopPoint("download", [this] {
      std::error_code error;
      const uintmax_t size = std::filesystem::file_size(path_, error);
      if (!error) most_ = std::max(most_, size);
      Arm();
    });
  }

  std::string path_;
  uintmax_t most_ = 0;
};

// The first byte a "Range: bytes=N-" header asks for; 0 without one.
inline size_t RangeStart(const std::string& range) {
  return range.empty() ? 0 : std::stoul(range.substr(6));
}

// A port on which nothing listens.
inline int ClosedPort() {
  publisher::Publisher probe(publisher::Options{0, 0, false});
  if (!probe.Start()) return 1;
  const int port = probe.HttpPort();
  probe.Stop();
  return port;
}

// The wait after a failed attempt in tests that do not look at it.
constexpr long kShortRetryWaitMs = 20;

class TransferTest : public ::testing::Test {
 public:
  TransferTest() = default;
  // A publisher of other options (a short write time-out, no ranges).
  explicit TransferTest(publisher::Options options) : server(std::move(options)) {}

  void SetUp() override {
    g_files.clear();
    g_requests.clear();
    g_speedTarget = nullptr;
    LauncherData::GetInstance().setting.Update([](LauncherSetting& s) { s.downloadLimit = false; });
    ASSERT_TRUE(server.Start());
    manager.options.caFile = server.CaFile();
    manager.options.connectTimeoutSeconds = 5;
    manager.options.fileStallMs = 5000;
    manager.options.requestStallMs = 5000;
    // A failed attempt's wait is under test only where a test sets it.
    manager.options.retryWaitsMs = {kShortRetryWaitMs};
    manager.SetNoticeSink([this](uint32_t message, ui::WPARAM w, ui::LPARAM l) {
      notices.push_back({message, w, l});
    });
    manager.Init();
  }

  std::string Https(const std::string& base) const { return server.HttpsUrl() + base; }
  std::string Http(const std::string& base) const { return server.HttpUrl() + base; }

  // Runs the pump until done() holds; false after 20 s (a hang, not a timing).
  template <typename Done>
  bool PumpUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      manager.Update();
    }
    return true;
  }
  bool PumpUntilResults(size_t count) {
    return PumpUntil([&] { return g_files.size() >= count; });
  }

  // As the settings window does: the setting, then the limit applied (a
  // transfer started later takes it from the setting). 0: no limit.
  void SetSpeedLimit(int32_t kilobytesPerSecond) {
    LauncherData::GetInstance().setting.Update([&](LauncherSetting& s) {
      s.downloadLimit = kilobytesPerSecond > 0;
      s.downloadSpeed = kilobytesPerSecond;
    });
    manager.ApplySpeedLimit();
  }

  size_t CountNotices(uint32_t message) const {
    size_t count = 0;
    for (const auto& notice : notices) count += notice.message == message ? 1 : 0;
    return count;
  }
  // The most bytes a progress notice showed as downloaded; 0 without one.
  int64_t MostProgressShown() const {
    int64_t most = 0;
    for (const auto& notice : notices) {
      if (notice.message == WM_DOWNLOAD_PROGRESS) most = std::max<int64_t>(most, notice.lParam);
    }
    return most;
  }

  publisher::Publisher server;
  DownloadManager manager;
  test_support::TempFolder folder;
  std::vector<Notice> notices;
};

}  // namespace transfer_test
