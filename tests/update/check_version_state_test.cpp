/*
 * Tests the update engine's version check, the fetch of the remote map, whole passes from the
 * preparation step, and the repair entry. Each test fills the fixture's `data_` with version maps
 * or files, sets a state and drives heartbeats with `UpdateState`. It then checks the state type
 * reached, the update map, the pending and promoted map files on disk, the progress reported, and
 * a failure's reason and detail. Scoped failure points make folder writes or the pending-map store
 * fail. A `WorkerThread` runs steps whose continuation is queued on it.
 */
#include "update/check_version_state.h"

#include <filesystem>

#include "tests/support/failure_point.h"
#include "tests/update/engine_fixture.h"
#include "update/exception_state.h"
#include "update/prepare_state.h"
#include "update/request_remote_state.h"
#include "update/version_map.h"

namespace engine_test {
namespace {

using test_support::MakeFile;
using test_support::ReadFile;

// Two 32-character texts that differ, so an entry built with one never matches an entry built with
// the other.
const std::string kMd5A(32, 'a');
const std::string kMd5B(32, 'b');

class CheckVersionStateTest : public EngineTest {
 protected:
  // Makes a CheckVersionState of the track current with these maps and runs
  // its first heartbeat.
  void Compare(UpdateTrack track, VersionMap local, VersionMap remote) {
    // The maps go in under the track's own names, and before the state is set, since its first
    // heartbeat reads them from `versionMaps`.
    TrackFiles files = FilesOfTrack(track);
    data_.versionMaps[files.localMapName] = std::move(local);
    data_.versionMaps[files.remoteMapName] = std::move(remote);
    data_.SetState(new CheckVersionState(track));
    data_.UpdateState();
  }
};

// Local and remote maps are equal in every row, so each run ends in the game entry. Any pending
// map is removed: it replaces a map that is absent, does not parse or has a non-object root, and a
// valid map stays.
TEST_F(CheckVersionStateTest, PendingMapPromotionTable) {
  const std::string pending = R"({"version":"new","list":{}})";
  const std::string valid = R"({"version":"old","list":{}})";
  struct Case {
    const char* name;
    const char* mapFile;  // null: none
    bool pendingFile;
    std::string expectedMap;  // "" : no map file
  } cases[] = {
      {"fresh installation: the pending map becomes the map", nullptr, true, pending},
      {"a valid map stays", valid.c_str(), true, valid},
      {"a map that does not parse is replaced", "garbage", true, pending},
      {"a map whose root is not an object is replaced", "[]", true, pending},
      {"nothing pending, nothing done", nullptr, false, ""},
  };
  // Each row starts by removing the map file and clearing the state, so no row sees what the row
  // before it left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(game_ / "version_map.txt");
    data_.ClearState();
    if (c.mapFile) MakeFile(game_ / "version_map.txt", c.mapFile);
    if (c.pendingFile) MakeFile(game_ / "tmp_version_map.txt", pending);
    // "before" is a marker: it stays unless a promoted map sets the version.
    data_.gameVersion.Set("before");
    Compare(kGameTrack, {{"a", {kMd5A, 1}}}, {{"a", {kMd5A, 1}}});
    EXPECT_EQ(CurrentType(), kEnterGameState);
    EXPECT_FALSE(std::filesystem::exists(game_ / "tmp_version_map.txt"));
    EXPECT_EQ(ReadFile(game_ / "version_map.txt"), c.expectedMap);
    // The version shown is read from the map whenever one is promoted.
    EXPECT_EQ(data_.gameVersion.Get(), c.expectedMap == pending ? "new" : "before");
  }
}

// Trace: "same" has the same MD5 but sizes 1 and 9, and is not in the update map. "changed"
// differs in MD5, "new" is remote only and "local" is local only. Only "changed" and "new" are
// listed, "changed" with the remote size 2.
TEST_F(CheckVersionStateTest, DifferencesLeadToTheDownloadWithTheUpdateMap) {
  notices_.clear();
  Compare(kLauncherTrack, {{"same", {kMd5A, 1}}, {"changed", {kMd5A, 1}}, {"local", {kMd5A, 1}}},
          {{"same", {kMd5A, 9}}, {"changed", {kMd5B, 2}}, {"new", {kMd5B, 3}}});
  EXPECT_EQ(CurrentType(), kDownloadFilesState);
  EXPECT_EQ(data_.stateSnapshot.load().track, kLauncherTrack);
  const VersionMap& update = data_.versionMaps[kUpdateLauncherVersion];
  ASSERT_EQ(update.size(), 2u);
  EXPECT_EQ(update.at("changed").size, 2u);
  EXPECT_EQ(update.at("new").md5, kMd5B);
  // Once the update map is built, the local and remote maps are erased from `versionMaps`.
  EXPECT_EQ(data_.versionMaps.count(kLocalLauncherVersion), 0u);
  EXPECT_EQ(data_.versionMaps.count(kRemoteLauncherVersion), 0u);
  // The comparison reports progress once, at 100.
  EXPECT_EQ(Progress(), (std::vector<int64_t>{100}));
}

// One unsafe key or malformed MD5 leaves nothing to download. On the game track it fails with that
// reason and the key as detail. On the launcher track the run ends in the game entry, so that
// row's empty reason is never checked.
TEST_F(CheckVersionStateTest, UnsafeOrUncheckedEntriesFailTheRun) {
  struct Case {
    UpdateTrack track;
    std::string key, md5, reason;
  } cases[] = {
      {kGameTrack, "../../outside.txt", kMd5A, "Unsafe Path"},
      {kGameTrack, "data/file.bin", "", "Invalid MD5"},
      {kGameTrack, "data/file.bin", "not-an-md5", "Invalid MD5"},
      {kLauncherTrack, "/etc/passwd", kMd5A, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    data_.ClearState();
    // The valid "fine" entry sits beside the bad one: its presence shows that one bad entry
    // empties the whole update map.
    Compare(c.track, {}, {{"fine", {kMd5A, 1}}, {c.key, {c.md5, 1}}});
    TrackFiles files = FilesOfTrack(c.track);
    EXPECT_TRUE(data_.versionMaps[files.updateMapName].empty()) << "nothing to download";
    if (c.track == kGameTrack) {
      auto* error = dynamic_cast<ExceptionState*>(data_.CurrentState());
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->FailureReason(), c.reason);
      EXPECT_EQ(error->FailureDetail(), c.key);
    } else {
      EXPECT_EQ(CurrentType(), kEnterGameState);
    }
  }
}

// On the launcher track, "resources.zip" listed locally but no longer published is deleted, and
// `resourcesChanged` becomes -1. The check then waits with result 0 through later heartbeats until
// the reload's continuation has run.
TEST_F(CheckVersionStateTest, UnpublishedSkinArchiveIsRemovedAndTheSkinReloaded) {
  WorkerThread worker;
  ASSERT_TRUE(worker.Start());
  MakeFile(launcher_ / "resources.zip", "zip");
  worker.Run([&] {
    Compare(kLauncherTrack, {{"resources.zip", {kMd5A, 1}}, {"a", {kMd5A, 1}}},
            {{"a", {kMd5A, 1}}});
    // Waiting for the reload, whose continuation is queued behind this.
    EXPECT_EQ(CurrentType(), kCheckVersionState);
    EXPECT_EQ(data_.CurrentState()->result, 0);
    data_.UpdateState();
    EXPECT_EQ(CurrentType(), kCheckVersionState);
  });
  // An empty job queued after the first one, so the checks below run only after the reload's
  // continuation.
  worker.Run([] {});
  EXPECT_FALSE(std::filesystem::exists(launcher_ / "resources.zip"));
  EXPECT_EQ(data_.resourcesChanged.load(), -1);
  // The state is read on the worker, after the continuation has moved it on to the game entry.
  worker.Run([&] {
    EXPECT_EQ(CurrentType(), kEnterGameState);
    data_.ClearState();
  });
}

// With no "resources.zip" on disk, nothing is deleted and `resourcesChanged` stays 0. The run goes
// on as usual: to the download when "a" is new, and to the game entry when nothing is published.
TEST_F(CheckVersionStateTest, SkinArchiveAlreadyGoneMeansNoReload) {
  Compare(kLauncherTrack, {{"resources.zip", {kMd5A, 1}}}, {{"a", {kMd5A, 1}}});
  EXPECT_EQ(CurrentType(), kDownloadFilesState);
  EXPECT_EQ(data_.resourcesChanged.load(), 0);
  data_.ClearState();
  Compare(kLauncherTrack, {{"resources.zip", {kMd5A, 1}}}, {});
  EXPECT_EQ(CurrentType(), kEnterGameState);
}

// The game track does not delete files that only the local map lists, "resources.zip" included,
// and asks for no reload.
TEST_F(CheckVersionStateTest, GameTrackLeavesLocalOnlyFilesAlone) {
  MakeFile(game_ / "resources.zip", "kept");
  MakeFile(game_ / "mine.txt", "kept");
  Compare(kGameTrack, {{"resources.zip", {kMd5A, 1}}, {"mine.txt", {kMd5A, 1}}}, {});
  EXPECT_EQ(CurrentType(), kEnterGameState);
  EXPECT_EQ(ReadFile(game_ / "resources.zip"), "kept");
  EXPECT_EQ(data_.resourcesChanged.load(), 0);
}

// A game folder that takes no file (a read-only mount) cannot take an
// update: a game run that would write there ends idle before any download,
// its update map dropped and the game not started. Even an update of the
// launcher's executable alone (never copied there) promotes the game's
// version map there; the launcher track is not concerned.
TEST_F(CheckVersionStateTest, AGameFolderThatCannotTakeTheUpdateEndsTheRunIdle) {
  struct Case {
    const char* name;
    UpdateTrack track;
    VersionMap remote;
    bool refused;
  } cases[] = {
      {"a game file", kGameTrack, {{"launcher.exe", {kMd5B, 1}}, {"data/a.bin", {kMd5B, 1}}}, true},
      {"the launcher's executable alone", kGameTrack, {{"launcher.exe", {kMd5B, 1}}}, true},
      {"the launcher track", kLauncherTrack, {{"a.bin", {kMd5B, 1}}}, false},
  };
  // The failure point lasts for the whole loop, so every row meets a folder that refuses writes.
  test_support::ScopedFailurePoint readOnly("write-in-folder");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data_.ClearState();
    // Set before each run, so a refused run shows itself by clearing it.
    data_.startGameRequested = true;
    Compare(c.track, {}, c.remote);
    EXPECT_EQ(CurrentType(), c.refused ? kEnterGameState : kDownloadFilesState);
    EXPECT_EQ(data_.startGameRequested.load(), !c.refused);
    EXPECT_EQ(data_.versionMaps[FilesOfTrack(c.track).updateMapName].empty(), c.refused);
  }
  data_.startGameRequested = false;
}

// The remote map fetch.
class RequestRemoteStateTest : public EngineTest {
 protected:
  // The base URL points at the publisher's "/cdn/". The result is read straight after `SetState`
  // with no heartbeat, so setting this state already performs the fetch.
  void Fetch(UpdateTrack track) {
    DownloadManager::GetInstance().downloadUrls = {publisher_.HttpUrl() + "cdn/"};
    data_.SetState(new RequestRemoteState(track));
  }
};

// "{}" and "null" are accepted like a full map: the body is stored byte for byte as the pending
// map, and the remote map is loaded. Failures leave neither. Progress is 95 in every row, and the
// next heartbeat leads to the check or to the exception state.
TEST_F(RequestRemoteStateTest, AnswerTable) {
  struct Case {
    const char* name;
    std::string body;  // "": not published
    int32_t result;
    std::string reason;
    bool detailIsBody;
  } cases[] = {
      {"valid map", R"({"version":"1","list":{}})", 1, "", false},
      {"empty object", "{}", 1, "", false},
      {"null: an empty map", "null", 1, "", false},
      {"not json", "{", -1, "Load Failed:", true},
      {"root not an object", "[]", -1, "Load Failed:the root of a version map must be an object",
       true},
      {"missing", "", -1, "Request Failed:404", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are removed so that a row without a body gets a 404 and sees no pending map from
    // the row before.
    std::filesystem::remove(game_ / "tmp_version_map.txt");
    std::filesystem::remove(content_ / "version_map.txt");
    data_.ClearState();
    if (!c.body.empty()) MakeFile(content_ / "version_map.txt", c.body);
    publisher_.Mount("/cdn/", content_.path());
    notices_.clear();
    Fetch(kGameTrack);
    State* state = data_.CurrentState();
    EXPECT_EQ(state->result, c.result);
    if (c.result > 0) {
      EXPECT_EQ(ReadFile(game_ / "tmp_version_map.txt"), c.body);
      EXPECT_EQ(data_.versionMaps.count(kRemoteGameVersion), 1u);
    } else {
      // Only the prefix is compared: for "not json" the text after "Load Failed:" is not fixed
      // here.
      EXPECT_EQ(state->reason.substr(0, c.reason.size()), c.reason);
      EXPECT_EQ(state->detail, c.detailIsBody ? c.body : "version_map.txt/");
      EXPECT_EQ(data_.versionMaps.count(kRemoteGameVersion), 0u);
      EXPECT_FALSE(std::filesystem::exists(game_ / "tmp_version_map.txt"));
    }
    EXPECT_EQ(Progress(), (std::vector<int64_t>{95}));
    data_.UpdateState();
    EXPECT_EQ(CurrentType(), c.result > 0 ? kCheckVersionState : kExceptionState);
  }
}

// A refused map also deletes the pending map an earlier run left. In the flat form, the "version"
// object's md5 is not checked as an entry, while "a.bin" has no md5 and fails as "Invalid MD5".
TEST_F(RequestRemoteStateTest, ARefusedMapLeavesNoPendingMap) {
  const std::string md5(32, 'a');
  struct Case {
    const char* name;
    std::string body;
    std::string reason, key;
  } cases[] = {
      {"unsafe key", R"({"version":"2","list":{"ok.bin":{"md5":")" + md5 +
                         R"(","size":1},"../../out.bin":{"md5":")" + md5 + R"(","size":1}}})",
       "Unsafe Path", "../../out.bin"},
      {"bad md5", R"({"version":"2","list":{"a.bin":{"md5":"ABC","size":1}}})", "Invalid MD5",
       "a.bin"},
      {"flat form, version text kept out of the check",
       R"({"version":{"md5":"1_2_3"},"a.bin":{"size":1}})", "Invalid MD5", "a.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data_.ClearState();
    // A pending map of an earlier, interrupted run must not offer to
    // continue either.
    MakeFile(game_ / "tmp_version_map.txt", R"({"version":"1","list":{}})");
    MakeFile(content_ / "version_map.txt", c.body);
    publisher_.Mount("/cdn/", content_.path());
    Fetch(kGameTrack);
    EXPECT_EQ(data_.CurrentState()->result, -1);
    EXPECT_FALSE(std::filesystem::exists(game_ / "tmp_version_map.txt"));
    EXPECT_FALSE(data_.HasPendingDownload()) << "the game button offers no CONTINUE";
    EXPECT_EQ(data_.versionMaps.count(kRemoteGameVersion), 0u);
    data_.UpdateState();
    auto* error = dynamic_cast<ExceptionState*>(data_.CurrentState());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->FailureReason(), c.reason);
    EXPECT_EQ(error->FailureDetail(), c.key);
  }
}

// A published map that cannot be stored as the pending map (a folder that
// takes no file; here its store is made to fail): nothing of its run is
// fetched, since no apply could promote it. The game run ends idle with the
// invalid-folder box and without the game, the launcher run quietly; a
// pending map of an earlier run is not taken for this one's.
TEST_F(RequestRemoteStateTest, AnUpdateWhosePendingMapCannotBeStoredFetchesNothing) {
  // Both tracks' maps are published, each listing "a.bin" with `kMd5B`, so each run would have one
  // file to fetch.
  for (const char* name : {"version_map.txt", "launcher_version_map.txt"})
    MakeFile(content_ / name, R"({"version":"2","list":{"a.bin":{"md5":")" + kMd5B + R"(","size":1}}})");
  publisher_.Mount("/cdn/", content_.path());
  for (UpdateTrack track : {kGameTrack, kLauncherTrack}) {
    SCOPED_TRACE(track == kGameTrack ? "game" : "launcher");
    const TrackFiles files = FilesOfTrack(track);
    data_.ClearState();
    data_.startGameRequested = true;
    MakeFile(files.tmpMapPath, R"({"version":"1","list":{}})");
    // The failure point is scoped to one loop pass. The fetch still reports 1, but the check then
    // fetches nothing. Only the game run clears `startGameRequested`. The earlier pending map is
    // left byte for byte, then removed before the next track.
    test_support::ScopedFailurePoint storeFails("pending-map");
    Fetch(track);
    EXPECT_EQ(data_.CurrentState()->result, 1);
    data_.UpdateState();
    ASSERT_EQ(CurrentType(), kCheckVersionState);
    data_.UpdateState();
    EXPECT_EQ(CurrentType(), kEnterGameState);
    EXPECT_TRUE(data_.versionMaps[files.updateMapName].empty());
    EXPECT_EQ(DownloadManager::GetInstance().PendingCount() + DownloadManager::GetInstance().ActiveCount(), 0u);
    EXPECT_EQ(data_.startGameRequested.load(), track == kLauncherTrack);
    EXPECT_EQ(ReadFile(files.tmpMapPath), R"({"version":"1","list":{}})");
    std::filesystem::remove(files.tmpMapPath);
  }
  data_.startGameRequested = false;
}

// With no base URL the fetch fails with the message checked here. On the launcher track the next
// heartbeat goes to the game entry, not to the exception state.
TEST_F(RequestRemoteStateTest, NoBaseUrlFailsLikeAFetch) {
  DownloadManager::GetInstance().downloadUrls.clear();
  data_.SetState(new RequestRemoteState(kLauncherTrack));
  EXPECT_EQ(data_.CurrentState()->reason, "Request Failed:DownloadMemory URL is empty");
  data_.UpdateState();
  EXPECT_EQ(CurrentType(), kEnterGameState);
}

// One pass of each track against the publisher, from the preparation to the
// state after the comparison.
TEST_F(EngineTest, GameTrackPassFindsWhatDiffers) {
  // `same.bin` matches and `data/changed.bin` differs. `data/missing.bin` is absent locally, and
  // `save/player.dat` exists only locally, so it is not in the update map.
  MakeFile(content_ / "same.bin", "same");
  MakeFile(content_ / "data/changed.bin", "new bytes");
  MakeFile(content_ / "data/missing.bin", "missing");
  publisher_.PublishFolder("/cdn/", content_.path(), "1020304_7_9");
  PublishContent("");
  MakeFile(game_ / "same.bin", "same");
  MakeFile(game_ / "data/changed.bin", "old bytes");
  MakeFile(game_ / "save/player.dat", "not the publisher's");

  data_.SetState(new PrepareState(kGameTrack));
  // Three heartbeats after `SetState` reach the download. Progress is reported at 45, 90, 95 and
  // 100 along the way.
  for (int beat = 0; beat < 3; ++beat) data_.UpdateState();
  EXPECT_EQ(CurrentType(), kDownloadFilesState);
  EXPECT_EQ(data_.stateSnapshot.load().track, kGameTrack);
  std::vector<std::string> keys;
  for (const auto& entry : data_.versionMaps[kUpdateGameVersion]) keys.push_back(entry.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"data/changed.bin", "data/missing.bin"}));
  EXPECT_EQ(ReadFile(game_ / "tmp_version_map.txt"), ReadFile(content_ / "version_map.txt"));
  EXPECT_EQ(Progress(), (std::vector<int64_t>{45, 90, 95, 100}));
}

TEST_F(EngineTest, GameTrackPassWithNothingToDoPromotesThePendingMap) {
  MakeFile(content_ / "same.bin", "same");
  publisher_.PublishFolder("/cdn/", content_.path(), "1020304_7_9");
  PublishContent("");
  MakeFile(game_ / "same.bin", "same");
  // Cleared first, so the value checked below can only have come from the promoted map.
  data_.gameVersionText.Set("");

  data_.SetState(new PrepareState(kGameTrack));
  for (int beat = 0; beat < 3; ++beat) data_.UpdateState();
  EXPECT_EQ(CurrentType(), kEnterGameState);
  EXPECT_EQ(ReadFile(game_ / "version_map.txt"), ReadFile(content_ / "version_map.txt"));
  EXPECT_FALSE(std::filesystem::exists(game_ / "tmp_version_map.txt"));
  EXPECT_EQ(data_.gameVersionText.Get(), "1.2.3.4.9.7") << "read from the promoted map";
}

// `cef/libcef.so` is identical, so the update map holds only `launcher.exe`, with the published
// file's MD5. The pending map of this track is `tmp_launcher_version_map.txt` in the launcher
// folder.
TEST_F(EngineTest, LauncherTrackPassFindsTheNewExecutable) {
  MakeFile(content_ / "launcher.exe", "launcher 2");
  MakeFile(content_ / "cef/libcef.so", "cef");
  publisher_.PublishFolder("/cdn/", content_.path(), "2.0.0", "launcher_version_map.txt");
  PublishContent("");
  MakeFile(launcher_ / "launcher.exe", "launcher 1");
  MakeFile(launcher_ / "cef/libcef.so", "cef");

  data_.SetState(new PrepareState(kLauncherTrack));
  for (int beat = 0; beat < 3; ++beat) data_.UpdateState();
  EXPECT_EQ(CurrentType(), kDownloadFilesState);
  EXPECT_EQ(data_.stateSnapshot.load().track, kLauncherTrack);
  const VersionMap& update = data_.versionMaps[kUpdateLauncherVersion];
  ASSERT_EQ(update.size(), 1u);
  EXPECT_EQ(update.at("launcher.exe").md5, test_support::Md5sumOf(content_ / "launcher.exe"));
  EXPECT_EQ(ReadFile(launcher_ / "tmp_launcher_version_map.txt"),
            ReadFile(content_ / "launcher_version_map.txt"));
}

}  // namespace
}  // namespace engine_test

namespace engine_test {
namespace {

// `RepairGame` deletes the game's map and clears `startGameRequested`. A game preparation becomes
// current on the worker; with the map gone, it counts 1 file, `a.bin`.
TEST_F(EngineTest, RepairDropsTheMapAndStartsAGameRunThatHashesEverything) {
  PublishContent("");
  MakeFile(game_ / "version_map.txt", R"({"version":"1","list":{}})");
  MakeFile(game_ / "a.bin", "a");
  data_.startGameRequested = true;
  WorkerThread worker;
  ASSERT_TRUE(worker.Start());
  data_.RepairGame();
  // An empty job that lets the repair's work queued on the worker run before the checks.
  worker.Run([] {});
  EXPECT_FALSE(std::filesystem::exists(game_ / "version_map.txt"));
  EXPECT_FALSE(data_.startGameRequested.load());
  worker.Run([&] {
    ASSERT_EQ(CurrentType(), kPrepareState);
    EXPECT_EQ(data_.stateSnapshot.load().track, kGameTrack);
    EXPECT_EQ(static_cast<PrepareState*>(data_.CurrentState())->FileCount(), 1);
    data_.ClearState();
  });
}

}  // namespace
}  // namespace engine_test
