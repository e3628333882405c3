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
  test_support::UiThread ui;
  ASSERT_TRUE(ui.Start());
  ui::WindowHandle main = ui::kNoWindow;
  ui.Run([&] { main = ui::RegisterWindow("Launcher", [](uint32_t, ui::WPARAM, ui::LPARAM) { return ui::LRESULT{0}; }); });
  data_.mainWindow = main;
  std::vector<std::pair<ui::WindowHandle, ShowMsgBoxTask>> boxes;  // thread 0's
  data_.SetDialogFactories(
      [&](ui::WindowHandle owner, const ShowMsgBoxTask& request) { boxes.emplace_back(owner, request); }, {});
  PublishContent("");
  publisher_.PublishFolder("/cdn/", content_.path(), "1020304_1_2");
  ASSERT_TRUE(PlayPass());

  {
    test_support::ScopedFailurePoint readOnly("write-in-folder");
    publisher_.ClearRequests();
    EXPECT_TRUE(PlayPass()) << "up to date: it plays";
    EXPECT_EQ(ContentRequests(), 0u);

    test_support::MakeFile(content_ / "KELD_Data/level0", "level zero, patched");
    fs::remove(content_ / "version_map.txt");
    publisher_.PublishFolder("/cdn/", content_.path(), "1020304_1_3");
    publisher_.ClearRequests();
    fs::remove(gameFolder_ / "KELD.exe.record");
    data_.startGameRequested = true;
    data_.SetState(new PrepareState(kGameTrack));
    ASSERT_TRUE(RunUntilType(kEnterGameState));
    for (int beat = 0; beat < 5; ++beat) {
      data_.UpdateState();
      DownloadManager::GetInstance().Update();
    }
  }
  EXPECT_EQ(CurrentType(), kEnterGameState) << "idle, the launcher runs on";
  EXPECT_EQ(ContentRequests(), 0u) << "nothing downloaded";
  EXPECT_EQ(DownloadManager::GetInstance().PendingCount() + DownloadManager::GetInstance().ActiveCount(), 0u);
  EXPECT_FALSE(fs::exists(fs::path(launcher_.path()) / "update/KELD_Data/level0"));
  EXPECT_FALSE(data_.startGameRequested.load());
  EXPECT_FALSE(fs::exists(gameFolder_ / "KELD.exe.record")) << "the game is not started";
  EXPECT_EQ(test_support::ReadFile(gameFolder_ / "KELD_Data/level0"), "level zero");
  EXPECT_TRUE(DownloadManager::GetInstance().trackQueue.empty());
  ui.Run([] {});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, main);
  EXPECT_EQ(boxes[0].second.titleKey, "STRING_ERROR_NOTICE");
  EXPECT_EQ(boxes[0].second.contentKey, "STRING_ERROR_INVALID_DISKSPACE");
  EXPECT_EQ(boxes[0].second.noKey, "");
  EXPECT_EQ(boxes[0].second.yesKey, "STRING_CONFIRM");
  EXPECT_FALSE(boxes[0].second.callback);

  ASSERT_TRUE(PlayPass());
  EXPECT_EQ(test_support::ReadFile(gameFolder_ / "KELD_Data/level0"), "level zero, patched");
  EXPECT_EQ(ContentRequests(), 1u);

  data_.SetDialogFactories({}, {});
  data_.mainWindow = ui::kNoWindow;
  ui.Run([&] { ui::UnregisterWindow(main); });
}

}  // namespace
