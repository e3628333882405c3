// A whole game pass against the local publisher: from the preparation to the
// started game, with a recording stand-in for KELD.exe.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "app/launcher_data.h"
#include "app/util/md5.h"
#include "tests/support/file_tree.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_for.h"
#include "tools/publisher/publisher.h"
#include "update/download_manager.h"
#include "update/exception_state.h"
#include "update/prepare_state.h"

namespace fs = std::filesystem;

namespace {


class GamePassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(publisher_.Start());
    previous_ = fs::current_path();
    fs::current_path(launcher_.path());
    game_ = fs::path(root_.path()) / "Vandrel Games" / "Game Folder";
    fs::create_directories(game_);
    content_ = fs::path(root_.path()) / "content";
    fs::create_directories(content_);
    fs::copy_file(RECORD_STUB, content_ / "KELD.exe");
    test_support::MakeFile(content_ / "KELD_Data/level0", "level zero");
    test_support::MakeFile(content_ / "KELD_Data/Resources/unity_default_resources", "unity");

    publisher::DirectoryConfig directory;
    directory.launcherDlcAddr = {publisher_.HttpUrl() + "cdn/"};
    directory.gameDlcAddr = {publisher_.HttpUrl() + "cdn/"};
    publisher_.SetDirectory(directory);

    ServiceConfig config;
    config.GateURLs = {publisher_.HttpUrl()};
    data_.serviceConfig.Set(config);
    data_.setting.Update([&](LauncherSetting& s) { s.gamePath = game_.string(); });
    data_.versionMaps.clear();
    data_.launcherReplaced = false;
    data_.cefUpdatePending = false;
    data_.fontUpdatePending = false;
    data_.resourcesChanged = 0;
    DownloadManager::GetInstance().Init();
  }
  void TearDown() override {
    data_.ClearState();
    data_.versionMaps.clear();
    DownloadManager::GetInstance().Stop();
    publisher_.Stop();
    fs::current_path(previous_);
  }

  // A game pass with the play request, heartbeat by heartbeat, until the
  // game has started (true) or the pass failed.
  bool PlayPass() {
    fs::remove(game_ / "KELD.exe.record");
    data_.startGameRequested = true;
    data_.SetState(new PrepareState(kGameTrack));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (fs::exists(game_ / "KELD.exe.record")) return true;
      if (const State* state = data_.CurrentState(); state && state->GetType() == kExceptionState) {
        const auto* failed = static_cast<const ExceptionState*>(state);
        ADD_FAILURE() << failed->errorReason << " / " << failed->errorDetail;
        return false;
      }
      data_.UpdateState();
      DownloadManager::GetInstance().Update();
    }
    return false;
  }

  size_t ContentRequests() const {
    size_t count = 0;
    for (const auto& request : publisher_.Requests()) {
      if (request.path.rfind("/cdn/", 0) == 0 && request.path != "/cdn/version_map.txt") ++count;
    }
    return count;
  }

  std::string GameMapMd5() const {
    std::string md5;
    uint32_t size = 0;
    EXPECT_TRUE(ComputeFileMd5((game_ / "version_map.txt").string(), md5, size));
    return md5;
  }

  LauncherData& data_ = LauncherData::GetInstance();
  publisher::Publisher publisher_{publisher::Options{0, 0, false}};
  test_support::TempFolder launcher_;
  test_support::TempFolder root_;
  fs::path game_;
  fs::path content_;
  fs::path previous_;
};

TEST_F(GamePassTest, InstallsUpdatesRepairsAndStartsTheGame) {
  publisher_.PublishFolder("/cdn/", content_.string(), "1020304_1_2");
  ASSERT_TRUE(PlayPass());
  EXPECT_EQ(test_support::ReadFile(game_ / "KELD_Data/level0"), "level zero");
  EXPECT_EQ(test_support::ReadFile(game_ / "KELD_Data/Resources/unity default resources"), "unity");
  struct stat info {};
  ASSERT_EQ(::stat((game_ / "KELD.exe").c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IXUSR, 0u);
  EXPECT_EQ(test_support::ReadFile(game_ / "KELD.exe.record"), game_.string() + "\n" + GameMapMd5() + "\nfds:0\n");
  EXPECT_EQ(ContentRequests(), 3u);

  // A new build changes one file: only that file is fetched.
  test_support::MakeFile(content_ / "KELD_Data/level0", "level zero, patched");
  fs::remove(content_ / "version_map.txt");
  publisher_.PublishFolder("/cdn/", content_.string(), "1020304_1_3");
  publisher_.ClearRequests();
  ASSERT_TRUE(PlayPass());
  EXPECT_EQ(test_support::ReadFile(game_ / "KELD_Data/level0"), "level zero, patched");
  EXPECT_EQ(ContentRequests(), 1u);
  EXPECT_EQ(test_support::ReadFile(game_ / "KELD.exe.record"), game_.string() + "\n" + GameMapMd5() + "\nfds:0\n");

  // A damaged file: the repair hashes every file anew and fetches that one.
  test_support::MakeFile(game_ / "KELD_Data/level0", "damaged");
  data_.RepairGame();
  EXPECT_FALSE(fs::exists(game_ / "version_map.txt"));
  publisher_.ClearRequests();
  ASSERT_TRUE(PlayPass());
  EXPECT_EQ(test_support::ReadFile(game_ / "KELD_Data/level0"), "level zero, patched");
  EXPECT_EQ(ContentRequests(), 1u);
  EXPECT_TRUE(fs::exists(game_ / "version_map.txt"));
}

}  // namespace
