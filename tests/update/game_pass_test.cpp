// A whole game pass against the local publisher: from the preparation to the
// started game, with a recording stand-in for KELD.exe.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "app/launcher_data.h"
#include "app/util/md5.h"
#include "kit/windows/window_registry.h"
#include "tests/support/failure_point.h"
#include "tests/support/file_tree.h"
#include "tests/support/ui_thread.h"
#include "tests/update/pass_fixture.h"
#include "update/download_manager.h"
#include "update/exception_state.h"
#include "update/prepare_state.h"

namespace fs = std::filesystem;

namespace {

// A main window on a UI thread and the message boxes the runs show over it.
class BoxWatch {
 public:
  BoxWatch() {
    EXPECT_TRUE(ui_.Start());
    ui_.Run([&] { main_ = ui::RegisterWindow("Launcher", [](uint32_t, ui::WPARAM, ui::LPARAM) { return ui::LRESULT{0}; }); });
    data_.mainWindow = main_;
    data_.SetDialogFactories(
        [&](ui::WindowHandle owner, const ShowMsgBoxTask& request) { boxes_.emplace_back(owner, request); }, {});
  }
  ~BoxWatch() {
    data_.SetDialogFactories({}, {});
    data_.mainWindow = ui::kNoWindow;
    ui_.Run([&] { ui::UnregisterWindow(main_); });
  }

  // The boxes shown so far, each the invalid-folder box over the main window.
  size_t InvalidFolderBoxes() { return NoticeBoxes("STRING_ERROR_INVALID_DISKSPACE"); }

  // The boxes shown so far, each the notice of contentKey over the main
  // window.
  size_t NoticeBoxes(const std::string& contentKey) {
    ui_.Run([] {});
    for (const auto& [owner, request] : boxes_) {
      EXPECT_EQ(owner, main_);
      EXPECT_EQ(request.titleKey, "STRING_ERROR_NOTICE");
      EXPECT_EQ(request.contentKey, contentKey);
      EXPECT_EQ(request.noKey, "");
      EXPECT_EQ(request.yesKey, "STRING_CONFIRM");
      EXPECT_FALSE(request.callback);
    }
    return boxes_.size();
  }

 private:
  LauncherData& data_ = LauncherData::GetInstance();
  test_support::UiThread ui_;
  ui::WindowHandle main_ = ui::kNoWindow;
  std::vector<std::pair<ui::WindowHandle, ShowMsgBoxTask>> boxes_;  // thread 0's
};

// The content folder holds the recording stand-in as KELD.exe.
class GamePassTest : public pass_test::PassTest {
 protected:
  void SetUp() override {
    PassTest::SetUp();
    fs::copy_file(RECORD_STUB, fs::path(content_.path()) / "KELD.exe");
    test_support::MakeFile(content_ / "KELD_Data/level0", "level zero");
    test_support::MakeFile(content_ / "KELD_Data/Resources/unity_default_resources", "unity");
  }

  // A game pass with the play request, heartbeat by heartbeat, until the
  // game has started (true) or the pass failed.
  bool PlayPass() {
    fs::remove(gameFolder_ / "KELD.exe.record");
    data_.startGameRequested = true;
    data_.SetState(new PrepareState(kGameTrack));
    return RunUntil([&] {
      if (const auto* failed = dynamic_cast<const ExceptionState*>(data_.CurrentState())) {
        ADD_FAILURE() << failed->errorReason << " / " << failed->errorDetail;
        return true;
      }
      return fs::exists(gameFolder_ / "KELD.exe.record");
    }) && fs::exists(gameFolder_ / "KELD.exe.record");
  }

  size_t ContentRequests() const {
    size_t count = 0;
    for (const auto& request : publisher_.Requests()) {
      if (request.path.rfind("/cdn/", 0) == 0 && request.path != "/cdn/version_map.txt") ++count;
    }
    return count;
  }

  // What the stand-in records: its working folder, the MD5 of the game's
  // version map as its one argument, and no inherited descriptor.
  std::string StartRecord() const { return gameFolder_.string() + "\n" + GameMapMd5() + "\nfds:0\n"; }

  // Publishes the next build, with level0 changed.
  void PublishPatch() {
    test_support::MakeFile(content_ / "KELD_Data/level0", "level zero, patched");
    fs::remove(content_ / "version_map.txt");
    publisher_.PublishFolder("/cdn/", content_.path(), "1020304_1_3");
    publisher_.ClearRequests();
  }

  // Each file of the game fetched exactly once since the requests were
  // cleared.
  void ExpectEveryFileFetchedOnce() const {
    EXPECT_EQ(ContentRequests(), 3u);
    for (const char* path : {"/cdn/KELD.exe", "/cdn/KELD_Data/level0",
                             "/cdn/KELD_Data/Resources/unity_default_resources"})
      EXPECT_EQ(publisher_.CountRequests(path), 1u) << path;
  }

  // A complete run: the published map is the game's, nothing pending and
  // no apply mark left, the game started with that map.
  void ExpectCompleteRun() const {
    EXPECT_EQ(test_support::ReadFile(gameFolder_ / "version_map.txt"),
              test_support::ReadFile(content_ / "version_map.txt"));
    EXPECT_FALSE(fs::exists(gameFolder_ / "tmp_version_map.txt"));
    EXPECT_FALSE(fs::exists(fs::path(launcher_.path()) / "update/applying_game"));
    EXPECT_EQ(test_support::EmptyFoldersUnder(launcher_ / "update"), std::vector<std::string>{});
    EXPECT_EQ(test_support::ReadFile(gameFolder_ / "KELD.exe.record"), StartRecord());
  }

  // A game run with the play request that ends idle and starts nothing.
  void RefusedPass() {
    fs::remove(gameFolder_ / "KELD.exe.record");
    data_.startGameRequested = true;
    data_.SetState(new PrepareState(kGameTrack));
    ASSERT_TRUE(RunUntilType(kEnterGameState));
    for (int beat = 0; beat < 5; ++beat) {
      data_.UpdateState();
      DownloadManager::GetInstance().Update();
    }
    EXPECT_EQ(CurrentType(), kEnterGameState) << "idle, the launcher runs on";
    EXPECT_EQ(ContentRequests(), 0u) << "nothing downloaded";
    EXPECT_EQ(DownloadManager::GetInstance().PendingCount() + DownloadManager::GetInstance().ActiveCount(), 0u);
    EXPECT_FALSE(fs::exists(fs::path(launcher_.path()) / "update/KELD_Data/level0"));
    EXPECT_FALSE(data_.startGameRequested.load());
    EXPECT_FALSE(fs::exists(gameFolder_ / "KELD.exe.record")) << "the game is not started";
  }

  std::string GameMapMd5() const {
    std::string md5;
    uint32_t size = 0;
    EXPECT_TRUE(ComputeFileMd5((gameFolder_ / "version_map.txt").string(), md5, size));
    return md5;
  }
};

TEST_F(GamePassTest, InstallsUpdatesRepairsAndStartsTheGame) {
  PublishContent("");
  publisher_.PublishFolder("/cdn/", content_.path(), "1020304_1_2");
  ASSERT_TRUE(PlayPass());
  EXPECT_EQ(test_support::ReadFile(gameFolder_ / "KELD_Data/level0"), "level zero");
  EXPECT_EQ(test_support::ReadFile(gameFolder_ / "KELD_Data/Resources/unity default resources"),
            "unity");
  struct stat info {};
  ASSERT_EQ(::stat((gameFolder_ / "KELD.exe").c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IXUSR, 0u);
  EXPECT_EQ(test_support::ReadFile(gameFolder_ / "KELD.exe.record"), StartRecord());
  EXPECT_EQ(ContentRequests(), 3u);
  // The downloads waited in "KELD_Data/Resources" there.
  EXPECT_EQ(test_support::EmptyFoldersUnder(launcher_ / "update"), std::vector<std::string>{});

  // A new build changes one file: only that file is fetched.
  test_support::MakeFile(content_ / "KELD_Data/level0", "level zero, patched");
  fs::remove(content_ / "version_map.txt");
  publisher_.PublishFolder("/cdn/", content_.path(), "1020304_1_3");
  publisher_.ClearRequests();
  ASSERT_TRUE(PlayPass());
  EXPECT_EQ(test_support::ReadFile(gameFolder_ / "KELD_Data/level0"), "level zero, patched");
  EXPECT_EQ(ContentRequests(), 1u);
  EXPECT_EQ(test_support::ReadFile(gameFolder_ / "KELD.exe.record"), StartRecord());

  // A damaged file: the repair hashes every file anew and fetches that one.
  test_support::MakeFile(gameFolder_ / "KELD_Data/level0", "damaged");
  data_.RepairGame();
  EXPECT_FALSE(fs::exists(gameFolder_ / "version_map.txt"));
  publisher_.ClearRequests();
  ASSERT_TRUE(PlayPass());
  EXPECT_EQ(test_support::ReadFile(gameFolder_ / "KELD_Data/level0"), "level zero, patched");
  EXPECT_EQ(ContentRequests(), 1u);
  EXPECT_TRUE(fs::exists(gameFolder_ / "version_map.txt"));
}

// Names a URL cannot carry as they stand (a blank, '#', '%', '?') and names
// outside ASCII install like any other: each file byte for byte where its
// key says, and the game's map promoted.
TEST_F(GamePassTest, InstallsFilesWhoseNamesAreEscapedInTheUrl) {
  const std::vector<std::string> names = {"Data/Level 1.pak", "Data/save#1.bin",
                                          "Data/100%20done.bin", "Data/why?.bin",
                                          "Dữ liệu/bản đồ (mới) + 1.bin"};
  fs::remove_all(content_ / "KELD_Data");
  for (const std::string& name : names) test_support::MakeFile(content_ / name, "bytes of " + name);
  PublishContent("");
  publisher_.PublishFolder("/cdn/", content_.path(), "1020304_1_2");
  ASSERT_TRUE(PlayPass());
  for (const std::string& name : names) {
    EXPECT_EQ(test_support::ReadFile(gameFolder_ / name), "bytes of " + name) << name;
    EXPECT_EQ(publisher_.CountRequests("/cdn/" + name), 1u) << name;
  }
  EXPECT_EQ(test_support::ReadFile(gameFolder_ / "version_map.txt"),
            test_support::ReadFile(content_ / "version_map.txt"));
  EXPECT_EQ(ContentRequests(), names.size() + 1);  // and KELD.exe
}

// A game folder that can no longer be written (a read-only mount; here its
// check finds it so) cannot take an update: the play request's run refuses
// it before any byte, with the box the download button shows over the main
// window, and ends idle without starting the game (no error state, whose
// box ends the launcher). Once the folder takes files again, the same
// request updates and plays. A game that is up to date still starts from
// such a folder.
TEST_F(GamePassTest, AnUpdateIntoAFolderThatCannotTakeItIsRefusedBeforeAnyByte) {
  BoxWatch boxes;
  PublishContent("");
  publisher_.PublishFolder("/cdn/", content_.path(), "1020304_1_2");
  ASSERT_TRUE(PlayPass());

  {
    test_support::ScopedFailurePoint readOnly("write-in-folder");
    publisher_.ClearRequests();
    EXPECT_TRUE(PlayPass()) << "up to date: it plays";
    EXPECT_EQ(ContentRequests(), 0u);

    PublishPatch();
    RefusedPass();
  }
  EXPECT_EQ(test_support::ReadFile(gameFolder_ / "KELD_Data/level0"), "level zero");
  EXPECT_TRUE(DownloadManager::GetInstance().trackQueue.empty());
  EXPECT_EQ(boxes.InvalidFolderBoxes(), 1u);

  ASSERT_TRUE(PlayPass());
  EXPECT_EQ(test_support::ReadFile(gameFolder_ / "KELD_Data/level0"), "level zero, patched");
  EXPECT_EQ(ContentRequests(), 1u);
}

// A game folder the game could never be started from (its mount runs no
// files: "noexec"). A first installation there is refused before any byte,
// with the box that says so; an installed game's play request ends in the
// same box, whether its run has files to fetch or none. Each refused run
// leaves the folder as it found it: no pending map of its own, so the game
// button offers no CONTINUE; the pending map an interrupted run left stays.
// Once the folder runs files, the same request installs and plays.
TEST_F(GamePassTest, AFolderThatCouldNeverRunTheGameIsRefusedBeforeAnyByteAndLeftAsFound) {
  BoxWatch boxes;
  PublishContent("");
  publisher_.PublishFolder("/cdn/", content_.path(), "1020304_1_2");
  const std::string cannotRun = "STRING_ERROR_GAME_CANNOT_RUN";
  auto refusedAsFound = [&](size_t box) {
    RefusedPass();
    EXPECT_EQ(boxes.NoticeBoxes(cannotRun), box);
  };
  {
    test_support::ScopedFailurePoint noexec("noexec");
    SCOPED_TRACE("a first installation");
    refusedAsFound(1);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(gameFolder_)) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{}) << "the folder as it was found";
    EXPECT_FALSE(data_.HasPendingDownload());
  }
  ASSERT_TRUE(PlayPass());
  ExpectEveryFileFetchedOnce();
  ExpectCompleteRun();
  {
    test_support::ScopedFailurePoint noexec("noexec");
    {
      SCOPED_TRACE("up to date");
      publisher_.ClearRequests();
      refusedAsFound(2);
      EXPECT_FALSE(fs::exists(gameFolder_ / "tmp_version_map.txt"));
    }
    {
      SCOPED_TRACE("a patch");
      PublishPatch();
      refusedAsFound(3);
      EXPECT_FALSE(fs::exists(gameFolder_ / "tmp_version_map.txt"));
      EXPECT_FALSE(data_.HasPendingDownload());
    }
    {
      SCOPED_TRACE("an interrupted update's pending map");
      test_support::MakeFile(gameFolder_ / "tmp_version_map.txt", "{}");
      refusedAsFound(4);
      EXPECT_TRUE(data_.HasPendingDownload());
    }
  }
  ASSERT_TRUE(PlayPass());
  EXPECT_EQ(test_support::ReadFile(gameFolder_ / "KELD_Data/level0"), "level zero, patched");
  ExpectCompleteRun();
  EXPECT_EQ(boxes.NoticeBoxes(cannotRun), 4u);
}

// A file system without mode changes at all (a FUSE FAT mount: every mode
// change fails with ENOSYS) takes an update of the game's data files: the
// pending map, the placed files and the promoted map take the mode they
// get there, and the game, runnable as it is, starts.
TEST_F(GamePassTest, AFileSystemWithoutModeChangesTakesAnUpdateOfTheDataFiles) {
  BoxWatch boxes;
  PublishContent("");
  publisher_.PublishFolder("/cdn/", content_.path(), "1020304_1_2");
  ASSERT_TRUE(PlayPass());
  PublishPatch();
  {
    test_support::ScopedFailurePoint noModes("no-mode-changes");
    ASSERT_TRUE(PlayPass());
  }
  EXPECT_EQ(test_support::ReadFile(gameFolder_ / "KELD_Data/level0"), "level zero, patched");
  EXPECT_EQ(ContentRequests(), 1u);
  ExpectCompleteRun();
  EXPECT_EQ(boxes.NoticeBoxes(""), 0u);
}

// The game folder removed while the launcher was idle, and a newer build
// published: the play request's run makes the folder again, stores its
// pending map there and installs into it, each file fetched once, then
// promotes the map, leaves no apply mark and starts the game.
TEST_F(GamePassTest, AGameFolderRemovedSinceTheInstallIsInstalledAgain) {
  PublishContent("");
  publisher_.PublishFolder("/cdn/", content_.path(), "1020304_1_2");
  ASSERT_TRUE(PlayPass());
  fs::remove_all(gameFolder_);
  PublishPatch();
  ASSERT_TRUE(PlayPass());
  ExpectEveryFileFetchedOnce();
  ExpectCompleteRun();
  EXPECT_EQ(test_support::ReadFile(gameFolder_ / "KELD_Data/level0"), "level zero, patched");
}

// What an apply that failed at its map left (every file in place, its mark,
// no map): the next run fetches nothing, promotes its map and leaves no
// mark behind.
TEST_F(GamePassTest, AnApplyMarkWithEveryFileInPlaceGoesWithThePromotedMap) {
  PublishContent("");
  publisher_.PublishFolder("/cdn/", content_.path(), "1020304_1_2");
  ASSERT_TRUE(PlayPass());
  fs::remove(gameFolder_ / "version_map.txt");
  test_support::MakeFile(fs::path(launcher_.path()) / "update/applying_game", "");
  publisher_.ClearRequests();
  ASSERT_TRUE(PlayPass());
  EXPECT_EQ(ContentRequests(), 0u);
  ExpectCompleteRun();
}

// A pending map that cannot be stored in the game folder (here its store is
// made to fail) is refused before any byte, with the invalid-folder box,
// start after start while the fault lasts; once it is gone the same request
// installs the game into the folder made again and plays.
TEST_F(GamePassTest, AnUpdateWhosePendingMapCannotBeStoredIsRefusedUntilItCan) {
  BoxWatch boxes;
  PublishContent("");
  publisher_.PublishFolder("/cdn/", content_.path(), "1020304_1_2");
  ASSERT_TRUE(PlayPass());
  fs::remove_all(gameFolder_);
  PublishPatch();
  {
    test_support::ScopedFailurePoint storeFails("pending-map");
    RefusedPass();
    EXPECT_EQ(boxes.InvalidFolderBoxes(), 1u);
    RefusedPass();
    EXPECT_EQ(boxes.InvalidFolderBoxes(), 2u);
  }
  EXPECT_FALSE(fs::exists(gameFolder_ / "tmp_version_map.txt"));
  ASSERT_TRUE(PlayPass());
  ExpectEveryFileFetchedOnce();
  ExpectCompleteRun();
  EXPECT_EQ(boxes.InvalidFolderBoxes(), 2u);
}

// The game's executable deleted while its map is trusted: the play
// request's run fetches that one file, verified, puts it in place with its
// run bits and starts the game; the rest of the map stays trusted.
TEST_F(GamePassTest, AMissingExecutableIsFetchedAndTheGameStarts) {
  PublishContent("");
  publisher_.PublishFolder("/cdn/", content_.path(), "1020304_1_2");
  ASSERT_TRUE(PlayPass());
  fs::remove(gameFolder_ / "KELD.exe");
  test_support::MakeFile(gameFolder_ / "KELD_Data/level0", "changed, but the map is trusted");
  EXPECT_FALSE(data_.IsGameInstalled(""));
  publisher_.ClearRequests();
  ASSERT_TRUE(PlayPass());
  EXPECT_EQ(ContentRequests(), 1u);
  EXPECT_EQ(publisher_.CountRequests("/cdn/KELD.exe"), 1u);
  EXPECT_TRUE(data_.IsGameInstalled(""));
  struct stat info {};
  ASSERT_EQ(::stat((gameFolder_ / "KELD.exe").c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IXUSR, 0u);
  EXPECT_EQ(test_support::ReadFile(gameFolder_ / "KELD_Data/level0"), "changed, but the map is trusted");
  ExpectCompleteRun();
}

}  // namespace
