// A launcher folder, a game folder and a local publisher for the update
// states, with the states' notices recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/launcher_data.h"
#include "kit/base/thread.h"
#include "tests/support/file_tree.h"
#include "tests/support/registered_thread.h"
#include "tests/support/temp_folder.h"
#include "tools/publisher/publisher.h"
#include "update/download_manager.h"
#include "update/state_machine.h"

namespace engine_test {

// Thread 1 for the closures the states post to the worker.
class WorkerThread : public test_support::RegisteredThread {
 public:
  WorkerThread() : RegisteredThread(kWorkerThreadId) {}
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(publisher_.Start());
    ServiceConfig config;
    config.GateURLs = {publisher_.HttpUrl()};
    data_.serviceConfig.Set(config);
    data_.setting.Update([&](LauncherSetting& s) {
      s.gamePath = game_.path();
      s.languageCode = "vi";
    });
    data_.gameVersion.Set("");
    data_.versionMaps.clear();
    data_.resourcesChanged = 0;
    DownloadManager::GetInstance().Init();
    // The states meet failed attempts as the launcher does, without its
    // long waits.
    DownloadManager::GetInstance().options.retryWaitsMs = {20};
    SetStateNoticeSinkForTesting([this](uint32_t message, ui::WPARAM w, ui::LPARAM l) {
      notices_.push_back({message, w, l});
    });
  }

  void TearDown() override {
    data_.ClearState();
    data_.versionMaps.clear();
    SetStateNoticeSinkForTesting({});
    DownloadManager::GetInstance().Stop();
    DownloadManager::GetInstance().options = TransferOptions{};
  }

  // The lParam of every check-progress notice, in order.
  std::vector<int64_t> Progress() const {
    std::vector<int64_t> values;
    for (const auto& notice : notices_)
      if (notice.message == WM_CHECK_PROGRESS) values.push_back(notice.lParam);
    return values;
  }

  StateType CurrentType() const {
    return data_.CurrentState() ? data_.CurrentState()->GetType() : -1;
  }

  // Content servers: the publisher's folder under "/cdn/".
  void PublishContent(const std::string& gameDlc) {
    publisher::DirectoryConfig directory;
    directory.launcherDlcAddr = {publisher_.HttpUrl() + "cdn/"};
    directory.activityAddr = "http://activity.example/page?id=1";
    directory.gameDlcAddr = {gameDlc.empty() ? publisher_.HttpUrl() + "cdn/" : gameDlc};
    publisher_.SetDirectory(directory);
    publisher_.Mount("/cdn/", content_.path());
  }

  struct Notice {
    uint32_t message;
    ui::WPARAM wParam;
    ui::LPARAM lParam;
  };

  LauncherData& data_ = LauncherData::GetInstance();
  test_support::TempFolder launcher_, game_, content_;
  test_support::ScopedWorkingDir cwd_{launcher_.path()};
  publisher::Publisher publisher_{publisher::Options{0, 0, false}};
  std::vector<Notice> notices_;
};

}  // namespace engine_test
