#include "update/download_files_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "app/launcher_data.h"
#include "update/apply_update_state.h"
#include "tests/support/closing_server.h"
#include "tests/support/file_tree.h"
#include "tests/update/pass_fixture.h"
#include "tests/update/transfer_fixture.h"
#include "update/download_manager.h"
#include "update/earlier_files.h"
#include "update/exception_state.h"
#include "platform/crash_point.h"
#include "platform/tick.h"
#include "update/self_update.h"
#include "update/state_machine.h"

namespace fs = std::filesystem;

namespace {

using pass_test::InfoOf;

// The publisher's content server holds the files under "/files/".
class DownloadFilesTest : public pass_test::PassTest {
 protected:
  void SetUp() override {
    PassTest::SetUp();
    DownloadManager::GetInstance().downloadUrls = {publisher_.HttpUrl() + "files/"};
    // What the remote step stores before any download: the game apply
    // promotes it.
    test_support::MakeFile(gameFolder_ / "tmp_version_map.txt", "{\"version\":\"2\"}");
  }

  void Publish(const char* mapName, const std::string& key, const std::string& bytes) {
    publisher_.AddFile("/files/" + key, bytes);
    data_.versionMaps[mapName][key] = InfoOf(bytes);
  }
};

TEST_F(DownloadFilesTest, AGameRunDownloadsAppliesAndEndsIdle) {
  Publish(kUpdateGameVersion, "KELD.exe", "game binary");
  Publish(kUpdateGameVersion, "KELD_Data/level0", "level");
  test_support::MakeFile(gameFolder_ / "tmp_version_map.txt", "{\"version\":\"2\"}");
  data_.SetState(new DownloadFilesState(kGameTrack));
  auto* state = static_cast<DownloadFilesState*>(data_.CurrentState());
  EXPECT_EQ(state->fileCount, 2);
  EXPECT_EQ(DownloadManager::GetInstance().totalBytes, 16);
  ASSERT_EQ(notices_.size(), 2u);
  EXPECT_EQ(notices_[0].message, static_cast<uint32_t>(WM_REFRESH_UI));
  EXPECT_EQ(notices_[1].message, static_cast<uint32_t>(WM_DOWNLOAD_PROGRESS));
  EXPECT_EQ(notices_[1].wParam, 16u);
  EXPECT_EQ(notices_[1].lParam, 0);

  ASSERT_TRUE(RunUntilType(kEnterGameState));
  EXPECT_EQ(test_support::ReadFile(gameFolder_ / "KELD.exe"), "game binary");
  EXPECT_EQ(test_support::ReadFile(gameFolder_ / "KELD_Data/level0"), "level");
  EXPECT_EQ(test_support::ReadFile(gameFolder_ / "version_map.txt"), "{\"version\":\"2\"}");
}

TEST_F(DownloadFilesTest, ANewRunShowsItsFirstSpeedAtOnce) {
  // The last run's last speed notice came at tick 5000; this run starts at
  // tick 5500 (the clock stands still) and shows its first speed sample.
  platform::SetTickSourceForTesting([] { return 5500u; });
  DownloadManager& manager = DownloadManager::GetInstance();
  manager.lastSpeedTick = 5000;
  std::vector<uint32_t> sent;
  manager.SetNoticeSink([&](uint32_t message, ui::WPARAM, ui::LPARAM) { sent.push_back(message); });
  Publish(kUpdateGameVersion, "a.dat", "aaa");
  data_.SetState(new DownloadFilesState(kGameTrack));
  manager.Update();  // the run's first pump takes the tick
  manager.AddSpeedSample(1000.0);
  manager.SetNoticeSink({});
  platform::SetTickSourceForTesting(nullptr);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), static_cast<uint32_t>(WM_DOWNLOAD_SPEED)), 1);
}

TEST_F(DownloadFilesTest, FilesAlreadyStagedAreNotRequested) {
  Publish(kUpdateGameVersion, "a.dat", "aaa");
  Publish(kUpdateGameVersion, "b/c.dat", "ccc");
  test_support::MakeFile(fs::path(launcher_.path()) / "update/a.dat", "aaa");
  test_support::MakeFile(fs::path(launcher_.path()) / "update/b/c.dat", "ccc");
  data_.SetState(new DownloadFilesState(kGameTrack));
  EXPECT_EQ(static_cast<DownloadFilesState*>(data_.CurrentState())->doneCount, 2);
  data_.UpdateState();  // the first heartbeat moves on
  EXPECT_EQ(data_.CurrentState()->GetType(), kApplyUpdateState);
  ASSERT_TRUE(RunUntilType(kEnterGameState));
  EXPECT_TRUE(publisher_.Requests().empty());
  EXPECT_EQ(test_support::ReadFile(gameFolder_ / "b/c.dat"), "ccc");
}

// A game of many small files in many folders: the pump handles several
// finished files in one run, and still every file is fetched, verified,
// counted and placed exactly once.
TEST_F(DownloadFilesTest, ManySmallFilesAreEachFetchedAndPlacedOnce) {
  std::map<std::string, std::string> game;
  for (int i = 0; i < 400; ++i) {
    const std::string key = "d" + std::to_string(i % 20) + "/f" + std::to_string(i) + ".bin";
    game[key] = transfer_test::MakeBytes(1024 + static_cast<size_t>(i % 7) * 1000, static_cast<uint32_t>(i + 1));
    Publish(kUpdateGameVersion, key, game[key]);
  }
  data_.SetState(new DownloadFilesState(kGameTrack));
  ASSERT_TRUE(RunUntilType(kEnterGameState));
  for (const auto& [key, bytes] : game) {
    EXPECT_EQ(publisher_.CountRequests("/files/" + key), 1u) << key;
    EXPECT_EQ(test_support::ReadFile(gameFolder_ / key), bytes) << key;
    EXPECT_FALSE(fs::exists(fs::path(launcher_.path()) / "update" / key)) << key;
  }
  EXPECT_EQ(publisher_.Requests().size(), game.size());
}

// A crash between two placements left a.dat in place and its staged copy
// gone; c.dat has the right size but old bytes and is fetched.
TEST_F(DownloadFilesTest, AFileAnInterruptedApplyPlacedIsNotFetchedAgain) {
  Publish(kUpdateGameVersion, "a.dat", "new a");
  Publish(kUpdateGameVersion, "b.dat", "new b");
  Publish(kUpdateGameVersion, "c.dat", "new c");
  test_support::MakeFile(gameFolder_ / "a.dat", "new a");
  test_support::MakeFile(gameFolder_ / "c.dat", "old c");
  test_support::MakeFile(fs::path(launcher_.path()) / "update/b.dat", "new b");
  test_support::MakeFile(fs::path(launcher_.path()) / "update/applying_game", "");
  test_support::MakeFile(gameFolder_ / "tmp_version_map.txt", "{\"version\":\"2\"}");
  ASSERT_TRUE(ApplyWasInterrupted(kGameTrack));

  data_.SetState(new DownloadFilesState(kGameTrack));
  EXPECT_EQ(static_cast<DownloadFilesState*>(data_.CurrentState())->doneCount, 2);
  ASSERT_TRUE(RunUntilType(kEnterGameState));
  EXPECT_EQ(publisher_.CountRequests("/files/a.dat"), 0u);
  EXPECT_EQ(publisher_.CountRequests("/files/c.dat"), 1u);
  for (const char* name : {"a.dat", "b.dat", "c.dat"}) {
    EXPECT_EQ(test_support::ReadFile(gameFolder_ / name), std::string("new ") + name[0]);
  }
  EXPECT_EQ(test_support::ReadFile(gameFolder_ / "version_map.txt"), "{\"version\":\"2\"}");
  EXPECT_FALSE(ApplyWasInterrupted(kGameTrack));
}

// Files an earlier run left whole are checked before anything is fetched,
// and the download page's bar fills as they are found.
TEST_F(DownloadFilesTest, TheCheckOfStagedFilesShowsItsProgressAsItGoes) {
  uint32_t now = 1000;
  platform::SetTickSourceForTesting([&now] { return now += 300; });
  for (const char* name : {"a.dat", "b.dat", "c.dat", "d.dat"}) {
    Publish(kUpdateGameVersion, name, std::string(100, name[0]));
    test_support::MakeFile(fs::path(launcher_.path()) / "update" / name, std::string(100, name[0]));
  }
  data_.SetState(new DownloadFilesState(kGameTrack));
  platform::SetTickSourceForTesting(nullptr);
  std::vector<ui::LPARAM> shown;
  for (const auto& notice : notices_) {
    if (notice.message != WM_DOWNLOAD_PROGRESS) continue;
    EXPECT_EQ(notice.wParam, 400u);
    shown.push_back(notice.lParam);
  }
  ASSERT_GE(shown.size(), 3u) << "one notice while checking, at least";
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  EXPECT_LT(shown.front(), 400);
  EXPECT_EQ(shown.back(), 400);
  EXPECT_TRUE(publisher_.Requests().empty());
}

// The launcher is asked to end while it checks what an earlier run staged:
// the check gives up (in the scan for such files, or between two files),
// nothing is fetched, and every staged file stays for the next start, which
// finds them all.
TEST_F(DownloadFilesTest, AStopDuringTheCheckOfStagedFilesFetchesNothingAndKeepsThem) {
  const fs::path staged = fs::path(launcher_.path()) / "update";
  for (const char* point : {"recheck", "candidate"}) {
    SCOPED_TRACE(point);
    publisher_.ClearRequests();
    for (const char* name : {"a.dat", "b.dat", "c.dat", "d.dat"}) {
      Publish(kUpdateGameVersion, name, std::string("new ") + name);
      test_support::MakeFile(staged / name, std::string("new ") + name);
    }
    test_support::MakeFile(staged / "e.dat", "partial");
    Publish(kUpdateGameVersion, "e.dat", "the whole of e");
    platform::ArmStopPoint(point, [] { SetShutdownRequested(true); });
    data_.SetState(new DownloadFilesState(kGameTrack));
    EXPECT_LT(static_cast<DownloadFilesState*>(data_.CurrentState())->doneCount, 4);
    EXPECT_EQ(DownloadManager::GetInstance().PendingCount(), 0u) << "nothing queued after a stop";
    data_.ClearState();  // the worker's shutdown
    SetShutdownRequested(false);
    platform::ArmStopPoint("", {});
    for (const char* name : {"a.dat", "b.dat", "c.dat", "d.dat"}) {
      EXPECT_EQ(test_support::ReadFile(staged / name), std::string("new ") + name);
    }
    EXPECT_EQ(test_support::ReadFile(staged / "e.dat"), "partial") << "left for the next start";

    test_support::MakeFile(gameFolder_ / "tmp_version_map.txt", "{\"version\":\"2\"}");
    data_.SetState(new DownloadFilesState(kGameTrack));
    EXPECT_EQ(static_cast<DownloadFilesState*>(data_.CurrentState())->doneCount, 4);
    ASSERT_TRUE(RunUntilType(kEnterGameState));
    EXPECT_EQ(publisher_.Requests().size(), 1u);
    EXPECT_EQ(publisher_.CountRequests("/files/e.dat"), 1u);
    EXPECT_EQ(test_support::ReadFile(gameFolder_ / "e.dat"), "the whole of e");
  }
}

// The scan for what an earlier run left looks at the disk a few times per
// key, seconds on a large game with a cold cache: a stop ends it before the
// next key.
TEST_F(DownloadFilesTest, AStopEndsTheScanForEarlierFilesBeforeTheNextKey) {
  for (int i = 0; i < 20; ++i) {
    const std::string key = "data/f" + std::to_string(i) + ".dat";
    Publish(kUpdateGameVersion, key, key);
    test_support::MakeFile(fs::path(launcher_.path()) / "update" / key, key);
  }
  int looked = 0;  // keys looked at from the stop on
  std::function<void()> lookedAtOne = [&] {
    ++looked;
    SetShutdownRequested(true);
    platform::ArmStopPoint("candidate", lookedAtOne);
  };
  platform::ArmStopPoint("candidate", lookedAtOne);
  const EarlierFiles earlier =
      FindEarlierFiles(kGameTrack, data_.versionMaps[kUpdateGameVersion], [](const std::string&, uint32_t) {});
  platform::ArmStopPoint("", {});
  SetShutdownRequested(false);
  EXPECT_TRUE(earlier.stopped);
  EXPECT_TRUE(earlier.staged.empty());
  EXPECT_EQ(looked, 1);
}

// The commonest patch changes one large file: a stop while its staged copy
// is hashed ends the check at once, and the check reports that it stopped
// rather than that the file is missing: nothing is fetched and the staged
// file stays for the next start, which applies it without a download.
TEST_F(DownloadFilesTest, AStopInsideTheOnlyStagedFileFetchesNothingAndKeepsIt) {
  const std::string large = transfer_test::MakeBytes(3u << 20, 7);
  Publish(kUpdateGameVersion, "KELD_Data/sharedassets0.assets", large);
  const fs::path staged = fs::path(launcher_.path()) / "update/KELD_Data/sharedassets0.assets";
  test_support::MakeFile(staged, large);

  platform::ArmStopPoint("hash", [] { SetShutdownRequested(true); });
  const EarlierFiles earlier =
      FindEarlierFiles(kGameTrack, data_.versionMaps[kUpdateGameVersion], [](const std::string&, uint32_t) {});
  EXPECT_TRUE(earlier.stopped);
  EXPECT_TRUE(earlier.staged.empty());
  SetShutdownRequested(false);

  platform::ArmStopPoint("hash", [] { SetShutdownRequested(true); });
  data_.SetState(new DownloadFilesState(kGameTrack));
  EXPECT_EQ(static_cast<DownloadFilesState*>(data_.CurrentState())->doneCount, 0);
  EXPECT_EQ(DownloadManager::GetInstance().PendingCount(), 0u) << "nothing queued after a stop";
  EXPECT_EQ(DownloadManager::GetInstance().ActiveCount(), 0u);
  data_.ClearState();  // the worker's shutdown
  SetShutdownRequested(false);
  platform::ArmStopPoint("", {});
  EXPECT_EQ(transfer_test::Md5Of(test_support::ReadFile(staged)), transfer_test::Md5Of(large));

  data_.SetState(new DownloadFilesState(kGameTrack));
  ASSERT_TRUE(RunUntilType(kEnterGameState));
  EXPECT_TRUE(publisher_.Requests().empty());
  EXPECT_EQ(transfer_test::Md5Of(test_support::ReadFile(gameFolder_ / "KELD_Data/sharedassets0.assets")),
            transfer_test::Md5Of(large));
}

// A stop that comes once the check has found everything it could: the files
// left to fetch are not queued.
TEST_F(DownloadFilesTest, AStopAfterTheCheckQueuesNothing) {
  Publish(kUpdateGameVersion, "a.dat", "aaa");
  Publish(kUpdateGameVersion, "b.dat", "bbb");
  test_support::MakeFile(fs::path(launcher_.path()) / "update/a.dat", "aaa");
  platform::ArmStopPoint("recheck", [] { SetShutdownRequested(true); });  // a.dat, the only one
  data_.SetState(new DownloadFilesState(kGameTrack));
  EXPECT_EQ(static_cast<DownloadFilesState*>(data_.CurrentState())->doneCount, 1);
  EXPECT_EQ(DownloadManager::GetInstance().PendingCount(), 0u);
  EXPECT_EQ(DownloadManager::GetInstance().ActiveCount(), 0u);
  data_.ClearState();
  SetShutdownRequested(false);
  platform::ArmStopPoint("", {});
  EXPECT_TRUE(publisher_.Requests().empty());
  EXPECT_EQ(test_support::ReadFile(fs::path(launcher_.path()) / "update/a.dat"), "aaa");
}

TEST_F(DownloadFilesTest, AWrongMd5FailsTheGameRunWithTheExactTexts) {
  Publish(kUpdateGameVersion, "a.dat", "aaa");
  Publish(kUpdateGameVersion, "z.dat", "zzz");
  data_.versionMaps[kUpdateGameVersion]["z.dat"].md5 = InfoOf("other").md5;
  data_.SetState(new DownloadFilesState(kGameTrack));
  ASSERT_TRUE(RunUntilType(kExceptionState));
  const auto* failed = static_cast<const ExceptionState*>(data_.CurrentState());
  EXPECT_EQ(failed->errorReason, " md5 error");
  EXPECT_EQ(failed->errorDetail, "z.dat");
  EXPECT_FALSE(fs::exists(gameFolder_ / "a.dat")) << "nothing is applied after a failed download";
}

// A server that states no size sends the file in chunks and runs on past
// it: the run holds the file to the size its map states, and ends in the
// error of a body past the size, not in an MD5 error after the whole body.
TEST_F(DownloadFilesTest, AFileWhoseServerStatesNoSizeIsHeldToItsMapSize) {
  const std::string bytes = "the published bytes";
  using Answer = test_support::ClosingServer::Answer;
  test_support::ClosingServer server([&bytes](const std::string&) -> Answer {
    const std::string body = bytes + std::string(1000, 'x');
    std::ostringstream chunk;
    chunk << std::hex << body.size() << "\r\n" << body << "\r\n0\r\n\r\n";
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk.str();
  });
  ASSERT_FALSE(server.Url().empty());
  DownloadManager::GetInstance().downloadUrls = {server.Url()};
  data_.versionMaps[kUpdateGameVersion]["a.dat"] = InfoOf(bytes);
  data_.SetState(new DownloadFilesState(kGameTrack));
  ASSERT_TRUE(RunUntilType(kExceptionState));
  const auto* failed = static_cast<const ExceptionState*>(data_.CurrentState());
  EXPECT_EQ(failed->errorReason, "23,200");
  EXPECT_EQ(failed->errorDetail, "a.dat");
  EXPECT_EQ(server.Requests(), 3);
}

TEST_F(DownloadFilesTest, UnsafeKeysWriteNothingOutsideTheFolders) {
  Publish(kUpdateGameVersion, "a.dat", "aaa");
  data_.versionMaps[kUpdateGameVersion]["../../escape.dat"] = InfoOf("x");
  data_.SetState(new DownloadFilesState(kGameTrack));
  ASSERT_TRUE(RunUntilType(kExceptionState));
  const auto* failed = static_cast<const ExceptionState*>(data_.CurrentState());
  EXPECT_EQ(failed->errorDetail, "../../escape.dat");
  EXPECT_FALSE(fs::exists(fs::path(launcher_.path()).parent_path() / "escape.dat"));
  EXPECT_FALSE(fs::exists(gameFolder_.parent_path().parent_path() / "escape.dat"));
}

TEST_F(DownloadFilesTest, AFailedLauncherRunLeavesNoTransferForTheNextRun) {
  // The launcher run: one file is missing on the server, another is slow.
  Publish(kUpdateLauncherVersion, "slow.dat", "slow bytes");
  publisher::Fault slow;
  slow.delayMs = 20000;
  publisher_.SetFault("/files/slow.dat", slow);
  data_.versionMaps[kUpdateLauncherVersion]["missing.dat"] = InfoOf("never");
  data_.SetState(new DownloadFilesState(kLauncherTrack));
  ASSERT_TRUE(RunUntilType(kEnterGameState));  // the launcher track fails silently
  EXPECT_EQ(DownloadManager::GetInstance().PendingCount(), 0u);
  EXPECT_EQ(DownloadManager::GetInstance().ActiveCount(), 0u);

  // The game run counts only its own files and applies them whole.
  Publish(kUpdateGameVersion, "g1.dat", "game one");
  Publish(kUpdateGameVersion, "slow.dat", "game slow");
  publisher_.ClearFaults();
  data_.SetState(new DownloadFilesState(kGameTrack));
  ASSERT_TRUE(RunUntilType(kEnterGameState));
  EXPECT_EQ(test_support::ReadFile(gameFolder_ / "g1.dat"), "game one");
  EXPECT_EQ(test_support::ReadFile(gameFolder_ / "slow.dat"), "game slow");
  EXPECT_FALSE(fs::exists(fs::path(launcher_.path()) / "slow.dat"));
}

// A launcher update waits for the hand-over while a later launcher run
// downloads a newer executable over the staged one; that run fails part way
// (a dropped connection) or is ended by the shutdown. The hand-over at exit
// must never put a partial executable in place.
TEST_F(DownloadFilesTest, AnUnfinishedRunLeavesNoPartialFileForTheHandOver) {
  const fs::path launcher = launcher_.path();
  const std::string staged(4096, 's');
  const std::string newer(256 * 1024, 'n');
  for (const bool shutdown : {false, true}) {
    SCOPED_TRACE(shutdown ? "shutdown" : "dropped connection");
    test_support::MakeFile(launcher / "launcher.exe", "running launcher");
    test_support::MakeFile(launcher / "update/launcher.exe", staged);
    data_.launcherReplaced = true;
    Publish(kUpdateLauncherVersion, "launcher.exe", newer);
    publisher::Fault fault;
    if (shutdown) {
      fault.stallAfterBytes = 64 * 1024;
      fault.stallMs = 20000;
    } else {
      fault.resetAfterBytes = 64 * 1024;
    }
    publisher_.SetFault("/files/launcher.exe", fault);
    data_.SetState(new DownloadFilesState(kLauncherTrack));
    if (shutdown) {
      ASSERT_TRUE(RunUntil([] { return DownloadManager::GetInstance().downloadedBytes >= 64 * 1024; }));
      DownloadManager::GetInstance().Stop();  // the worker's shutdown
      data_.ClearState();
      DownloadManager::GetInstance().Init();
    } else {
      ASSERT_TRUE(RunUntilType(kEnterGameState));
    }
    publisher_.ClearFaults();

    HandOverOptions options;
    options.settleMs = 0;
    RunHandOver("./update/launcher.exe", "./launcher.exe", "", options, launcher.string());
    const std::string placed = test_support::ReadFile(launcher / "launcher.exe");
    EXPECT_TRUE(placed == "running launcher" || placed == staged || placed == newer)
        << "a partial executable of " << placed.size() << " bytes was put in place";
  }
}

// A "\" in a remote key is a separator: the file is downloaded to the place
// the apply copies it from, whatever was staged there before.
TEST_F(DownloadFilesTest, AKeyWithABackslashIsAppliedFromWhereItWasDownloaded) {
  const fs::path launcher = launcher_.path();
  test_support::MakeFile(launcher / "update/KELD_Data/level1", "stale level");
  Publish(kUpdateGameVersion, "KELD_Data\\level1", "level one");
  data_.SetState(new DownloadFilesState(kGameTrack));
  ASSERT_TRUE(RunUntil([&] { return CurrentType() >= kEnterGameState; }));
  EXPECT_EQ(CurrentType(), kEnterGameState);
  EXPECT_EQ(test_support::ReadFile(gameFolder_ / "KELD_Data/level1"), "level one");
}

}  // namespace
