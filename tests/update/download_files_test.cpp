#include "update/download_files_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/launcher_data.h"
#include "app/util/md5.h"
#include "tests/support/file_tree.h"
#include "tests/support/temp_folder.h"
#include "tools/publisher/publisher.h"
#include "update/download_manager.h"
#include "update/exception_state.h"

namespace fs = std::filesystem;

namespace {

FileInfo InfoOf(const std::string& bytes) {
  Md5 md5;
  md5.Update(bytes.data(), bytes.size());
  md5.Final();
  return FileInfo{md5.HexDigest(), static_cast<uint32_t>(bytes.size())};
}

// A launcher folder (the working folder), a game folder with blanks, and a
// publisher whose content server holds the files under "/files/".
class DownloadFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(publisher_.Start());
    previous_ = fs::current_path();
    fs::current_path(launcher_.path());
    game_ = fs::path(root_.path()) / "Vandrel Online";
    fs::create_directories(game_);
    data_.setting.Update([&](LauncherSetting& s) { s.gamePath = game_.string(); });
    data_.versionMaps.clear();
    data_.launcherReplaced = false;
    data_.cefUpdatePending = false;
    data_.fontUpdatePending = false;
    data_.promptLauncherUpdate = false;
    data_.startGameRequested = false;
    data_.resourcesChanged = 0;
    DownloadManager& manager = DownloadManager::GetInstance();
    manager.Init();
    manager.downloadUrls = {publisher_.HttpUrl() + "files/"};
  }
  void TearDown() override {
    data_.ClearState();
    data_.versionMaps.clear();
    DownloadManager::GetInstance().Stop();
    publisher_.Stop();
    fs::current_path(previous_);
  }

  void Publish(const char* mapName, const std::string& key, const std::string& bytes) {
    publisher_.AddFile("/files/" + key, bytes);
    data_.versionMaps[mapName][key] = InfoOf(bytes);
  }

  // Heartbeats until the current state is of type, bounded.
  bool RunUntil(StateType type) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (data_.CurrentState() && data_.CurrentState()->GetType() == type) return true;
      data_.UpdateState();
      DownloadManager::GetInstance().Update();
    }
    return false;
  }

  LauncherData& data_ = LauncherData::GetInstance();
  publisher::Publisher publisher_;
  test_support::TempFolder launcher_;
  test_support::TempFolder root_;
  fs::path game_;
  fs::path previous_;
};

TEST_F(DownloadFilesTest, AGameRunDownloadsAppliesAndEndsIdle) {
  Publish(kUpdateGameVersion, "KELD.exe", "game binary");
  Publish(kUpdateGameVersion, "KELD_Data/level0", "level");
  test_support::MakeFile(game_ / "tmp_version_map.txt", "{\"version\":\"2\"}");
  data_.SetState(new DownloadFilesState(kGameTrack));
  auto* state = static_cast<DownloadFilesState*>(data_.CurrentState());
  EXPECT_EQ(state->fileCount, 2);
  EXPECT_EQ(DownloadManager::GetInstance().totalBytes, 16);

  ASSERT_TRUE(RunUntil(kEnterGameState));
  EXPECT_EQ(test_support::ReadFile(game_ / "KELD.exe"), "game binary");
  EXPECT_EQ(test_support::ReadFile(game_ / "KELD_Data/level0"), "level");
  EXPECT_EQ(test_support::ReadFile(game_ / "version_map.txt"), "{\"version\":\"2\"}");
}

TEST_F(DownloadFilesTest, FilesAlreadyStagedAreNotRequested) {
  Publish(kUpdateGameVersion, "a.dat", "aaa");
  Publish(kUpdateGameVersion, "b/c.dat", "ccc");
  test_support::MakeFile(launcher_ / "update/a.dat", "aaa");
  test_support::MakeFile(launcher_ / "update/b/c.dat", "ccc");
  data_.SetState(new DownloadFilesState(kGameTrack));
  EXPECT_EQ(static_cast<DownloadFilesState*>(data_.CurrentState())->doneCount, 2);
  data_.UpdateState();  // the first heartbeat moves on
  EXPECT_EQ(data_.CurrentState()->GetType(), kApplyUpdateState);
  ASSERT_TRUE(RunUntil(kEnterGameState));
  EXPECT_TRUE(publisher_.Requests().empty());
  EXPECT_EQ(test_support::ReadFile(game_ / "b/c.dat"), "ccc");
}

TEST_F(DownloadFilesTest, AWrongMd5FailsTheGameRunWithTheExactTexts) {
  Publish(kUpdateGameVersion, "a.dat", "aaa");
  Publish(kUpdateGameVersion, "z.dat", "zzz");
  data_.versionMaps[kUpdateGameVersion]["z.dat"].md5 = InfoOf("other").md5;
  data_.SetState(new DownloadFilesState(kGameTrack));
  ASSERT_TRUE(RunUntil(kExceptionState));
  const auto* failed = static_cast<const ExceptionState*>(data_.CurrentState());
  EXPECT_EQ(failed->errorReason, " md5 error");
  EXPECT_EQ(failed->errorDetail, "z.dat");
  EXPECT_FALSE(fs::exists(game_ / "a.dat")) << "nothing is applied after a failed download";
}

TEST_F(DownloadFilesTest, UnsafeKeysWriteNothingOutsideTheFolders) {
  Publish(kUpdateGameVersion, "a.dat", "aaa");
  data_.versionMaps[kUpdateGameVersion]["../../escape.dat"] = InfoOf("x");
  data_.SetState(new DownloadFilesState(kGameTrack));
  ASSERT_TRUE(RunUntil(kExceptionState));
  const auto* failed = static_cast<const ExceptionState*>(data_.CurrentState());
  EXPECT_EQ(failed->errorDetail, "../../escape.dat");
  EXPECT_FALSE(fs::exists(fs::path(launcher_.path()).parent_path() / "escape.dat"));
  EXPECT_FALSE(fs::exists(game_.parent_path().parent_path() / "escape.dat"));
}

TEST_F(DownloadFilesTest, AFailedLauncherRunLeavesNoTransferForTheNextRun) {
  // The launcher run: one file is missing on the server, another is slow.
  Publish(kUpdateLauncherVersion, "slow.dat", "slow bytes");
  publisher::Fault slow;
  slow.delayMs = 20000;
  publisher_.SetFault("/files/slow.dat", slow);
  data_.versionMaps[kUpdateLauncherVersion]["missing.dat"] = InfoOf("never");
  data_.SetState(new DownloadFilesState(kLauncherTrack));
  ASSERT_TRUE(RunUntil(kEnterGameState));  // the launcher track fails silently
  EXPECT_EQ(DownloadManager::GetInstance().PendingCount(), 0u);
  EXPECT_EQ(DownloadManager::GetInstance().ActiveCount(), 0u);

  // The game run counts only its own files and applies them whole.
  Publish(kUpdateGameVersion, "g1.dat", "game one");
  Publish(kUpdateGameVersion, "slow.dat", "game slow");
  publisher_.ClearFaults();
  data_.SetState(new DownloadFilesState(kGameTrack));
  ASSERT_TRUE(RunUntil(kEnterGameState));
  EXPECT_EQ(test_support::ReadFile(game_ / "g1.dat"), "game one");
  EXPECT_EQ(test_support::ReadFile(game_ / "slow.dat"), "game slow");
  EXPECT_FALSE(fs::exists(launcher_ / "slow.dat"));
}

}  // namespace
