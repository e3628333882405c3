#include "update/apply_update_state.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/launcher_data.h"
#include "app/util/json_util.h"
#include "app/util/md5.h"
#include "tests/support/file_tree.h"
#include "tests/support/temp_folder.h"
#include "tests/update/pass_fixture.h"
#include "platform/crash_point.h"
#include "update/earlier_files.h"
#include "update/state_machine.h"
#include "update/version_map.h"

namespace fs = std::filesystem;

namespace {

using pass_test::InfoOf;

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}
std::vector<std::string> List(const fs::path& path) {
  std::vector<std::string> names;
  if (!ReadJsonStringList(path.string(), names)) names = {"<no list>"};
  return names;
}

// A fresh folder on /dev/shm when that is another file system than near's,
// removed at the end; an empty path otherwise.
class OtherFileSystemFolder {
 public:
  explicit OtherFileSystemFolder(const std::string& near) {
    struct stat shm {};
    struct stat here {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(near.c_str(), &here) != 0 ||
        shm.st_dev == here.st_dev || ::access("/dev/shm", W_OK) != 0) {
      return;
    }
    std::string folder = "/dev/shm/apply-test-XXXXXX";
    if (::mkdtemp(folder.data()) != nullptr) path_ = folder;
  }
  ~OtherFileSystemFolder() {
    std::error_code error;
    if (!path_.empty()) fs::remove_all(path_, error);
  }
  OtherFileSystemFolder(const OtherFileSystemFolder&) = delete;
  OtherFileSystemFolder& operator=(const OtherFileSystemFolder&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A launcher folder (the working folder) and a game folder with blanks in
// its path; the update folder holds one downloaded file per key.
class ApplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(launcher_.path());
    game_ = fs::path(root_.path()) / "My Games" / "Vandrel Online";
    fs::create_directories(game_);
    data_.setting.Update([&](LauncherSetting& s) { s.gamePath = game_.string(); });
    data_.versionMaps.clear();
    data_.launcherReplaced = false;
    data_.cefUpdatePending = false;
    data_.fontUpdatePending = false;
    data_.promptLauncherUpdate = false;
    data_.resourcesChanged = 0;
  }
  void TearDown() override {
    fs::current_path(previous_);
    data_.versionMaps.clear();
  }

  // Stages a downloaded file and lists it in the track's update map.
  void Stage(const char* mapName, const std::string& key, const std::string& bytes) {
    test_support::MakeFile(launcher_.path() + "/update/" + key, bytes);
    data_.versionMaps[mapName][key] = InfoOf(bytes);
  }

  // The launcher run's pending map, as published: it names every file of
  // the update map, and these other files, with their bytes' MD5.
  void StorePendingLauncherMap(const std::vector<std::pair<std::string, std::string>>& others = {}) {
    std::string list;
    auto add = [&](const std::string& key, const FileInfo& info) {
      list += (list.empty() ? "\"" : ",\"") + key + R"(":{"md5":")" + info.md5 + R"(","size":)" +
              std::to_string(info.size) + "}";
    };
    for (const auto& [key, info] : data_.versionMaps[kUpdateLauncherVersion]) add(key, info);
    for (const auto& [key, bytes] : others) add(key, InfoOf(bytes));
    test_support::MakeFile(launcher_ / "tmp_launcher_version_map.txt",
                           R"({"version":"1.0.30","list":{)" + list + "}}");
  }

  int32_t Apply(UpdateTrack track, std::set<std::string> placedAlready = {}) {
    ApplyUpdateState state(track, std::move(placedAlready));
    state.Enter(nullptr);
    reason_ = state.reason;
    detail_ = state.detail;
    return state.result;
  }

  LauncherData& data_ = LauncherData::GetInstance();
  test_support::TempFolder launcher_;
  test_support::TempFolder root_;
  fs::path game_;
  fs::path previous_;
  std::string reason_;
  std::string detail_;
};

TEST(LauncherKeys, ClassificationTable) {
  const std::pair<const char*, LauncherKeyKind> cases[] = {
      {"launcher.exe", LauncherKeyKind::kExecutable},
      {"Launcher.exe", LauncherKeyKind::kCopy},
      {"cef/libcef.so", LauncherKeyKind::kBrowser},
      {"cef_helper.exe", LauncherKeyKind::kBrowser},
      {"cefx/fonts/a.ttf", LauncherKeyKind::kBrowser},  // the first rule wins
      {"fonts/cef.ttf", LauncherKeyKind::kFont},
      {"SourceHanSansCNBold.ttf", LauncherKeyKind::kFont},
      {"Title.TTF", LauncherKeyKind::kCopy},  // case counts
      {"resources.zip", LauncherKeyKind::kCopy},
      {"sub/launcher.exe", LauncherKeyKind::kCopy},
  };
  for (const auto& [key, kind] : cases) EXPECT_EQ(ClassifyLauncherKey(key), kind) << key;
}

TEST_F(ApplyTest, LauncherApplyPlacesCopiesListsTheRestAndPromotesTheMap) {
  Stage(kUpdateLauncherVersion, "launcher.exe", "new launcher");
  Stage(kUpdateLauncherVersion, "cef/libcef.so", "cef");
  Stage(kUpdateLauncherVersion, "Bold.ttf", "font");
  Stage(kUpdateLauncherVersion, "resources.zip", "skin");
  Stage(kUpdateLauncherVersion, "lang/vi.ini", "texts");
  StorePendingLauncherMap();

  EXPECT_EQ(Apply(kLauncherTrack), 1);
  EXPECT_TRUE(data_.launcherReplaced);
  EXPECT_TRUE(data_.promptLauncherUpdate);
  EXPECT_TRUE(data_.cefUpdatePending);
  EXPECT_TRUE(data_.fontUpdatePending);
  EXPECT_EQ(data_.resourcesChanged, 1);
  EXPECT_EQ(data_.versionMaps.count(kUpdateLauncherVersion), 0u);

  EXPECT_EQ(test_support::ReadFile(launcher_ / "resources.zip"), "skin");
  EXPECT_EQ(test_support::ReadFile(launcher_ / "lang/vi.ini"), "texts");
  EXPECT_FALSE(fs::exists(launcher_ / "update/lang/vi.ini"));
  EXPECT_FALSE(fs::exists(launcher_ / "launcher.exe")) << "the hand-over places it";
  EXPECT_EQ(test_support::ReadFile(launcher_ / "update/launcher.exe"), "new launcher");
  EXPECT_EQ(List(launcher_ / "update/cef_update.txt"), std::vector<std::string>{"cef/libcef.so"});
  EXPECT_EQ(List(launcher_ / "update/font_update.txt"), std::vector<std::string>{"Bold.ttf"});
  EXPECT_FALSE(fs::exists(launcher_ / "tmp_launcher_version_map.txt"));
  EXPECT_EQ(data_.launcherVersion.Get(), "1.0.30");
}

TEST_F(ApplyTest, OnlyTheExecutableChangedWritesNoList) {
  test_support::MakeFile(launcher_ / "update/cef_update.txt", "[\"cef/gone.so\"]");  // its file is gone
  Stage(kUpdateLauncherVersion, "launcher.exe", "new launcher");
  test_support::MakeFile(launcher_ / "tmp_launcher_version_map.txt", "{}");
  EXPECT_EQ(Apply(kLauncherTrack), 1);
  EXPECT_TRUE(data_.launcherReplaced);
  EXPECT_FALSE(data_.cefUpdatePending);
  EXPECT_FALSE(fs::exists(launcher_ / "update/cef_update.txt"));
  EXPECT_FALSE(fs::exists(launcher_ / "update/font_update.txt"));
}

// A list left by a hand-over that never ran joins the new one with the
// names the promoted map names with their staged bytes. The names an earlier
// apply of the session listed but never finished (its map not promoted) and
// that the publish no longer has, or has with other bytes, go: they would
// ask for a restart and remove the installed fonts at exit for nothing.
TEST_F(ApplyTest, AListLeftBeforeIsMergedInWithOnlyWhatThePromotedMapNames) {
  test_support::MakeFile(launcher_ / "update/cef/old.pak", "old");
  test_support::MakeFile(launcher_ / "update/cef/unpublished.pak", "gone");
  test_support::MakeFile(launcher_ / "update/Old.ttf", "old font");
  test_support::MakeFile(launcher_ / "update/cef_update.txt",
                         R"(["cef/old.pak", "cef/unpublished.pak", "../../etc/passwd"])");
  test_support::MakeFile(launcher_ / "update/font_update.txt", R"(["Old.ttf"])");
  Stage(kUpdateLauncherVersion, "cef/new.pak", "new");
  StorePendingLauncherMap({{"cef/old.pak", "old"}, {"Old.ttf", "republished font"}});
  EXPECT_EQ(Apply(kLauncherTrack), 1);
  EXPECT_TRUE(data_.cefUpdatePending);
  EXPECT_EQ(List(launcher_ / "update/cef_update.txt"),
            (std::vector<std::string>{"cef/new.pak", "cef/old.pak"}));
  EXPECT_FALSE(data_.fontUpdatePending);
  EXPECT_FALSE(fs::exists(launcher_ / "update/font_update.txt"));
  // Kept for the next run's re-check to reuse.
  EXPECT_TRUE(fs::exists(launcher_ / "update/Old.ttf"));
}

// A launcher apply that fails (a file that cannot be placed) puts back what
// was pending before it (a font list here, the restart question already
// asked): no restart is asked for an update that failed, and the exit hands
// over neither the new executable nor the lists of this run.
TEST_F(ApplyTest, AFailedLauncherApplyReportsTheKeysAndLeavesPendingOnlyWhatWasPendingBefore) {
  test_support::MakeFile(launcher_ / "update/font_update.txt", "[\"Old.ttf\"]");
  test_support::MakeFile(launcher_ / "update/Old.ttf", "old font");
  data_.fontUpdatePending = true;
  data_.promptLauncherUpdate = false;
  Stage(kUpdateLauncherVersion, "a.dat", "a");
  Stage(kUpdateLauncherVersion, "launcher.exe", "new launcher");
  Stage(kUpdateLauncherVersion, "cef/libcef.so", "cef");
  Stage(kUpdateLauncherVersion, "Bold.ttf", "font");
  Stage(kUpdateLauncherVersion, "resources.zip", "skin");
  data_.versionMaps[kUpdateLauncherVersion]["z/missing.dat"] = FileInfo{};
  data_.versionMaps[kUpdateLauncherVersion]["../outside.dat"] = FileInfo{};
  fs::create_directories(launcher_ / "resources.zip/busy");  // cannot be replaced
  test_support::MakeFile(launcher_ / "tmp_launcher_version_map.txt", "{}");

  EXPECT_EQ(Apply(kLauncherTrack), -1);
  EXPECT_EQ(reason_, "Apply Failed");
  EXPECT_EQ(detail_, " ../outside.dat resources.zip z/missing.dat");
  EXPECT_FALSE(data_.launcherReplaced) << "the hand-over would install the new executable";
  EXPECT_FALSE(data_.promptLauncherUpdate) << "the restart would be asked for";
  EXPECT_FALSE(data_.cefUpdatePending);
  EXPECT_TRUE(data_.fontUpdatePending) << "pending before the apply";
  EXPECT_EQ(data_.resourcesChanged, 0);
  EXPECT_EQ(test_support::ReadFile(launcher_ / "a.dat"), "a");
  EXPECT_FALSE(fs::exists(fs::path(launcher_.path()).parent_path() / "outside.dat"));
  EXPECT_TRUE(fs::exists(launcher_ / "tmp_launcher_version_map.txt")) << "not promoted";
  EXPECT_FALSE(fs::exists(launcher_ / "update/cef_update.txt"));
  EXPECT_EQ(List(launcher_ / "update/font_update.txt"), std::vector<std::string>{"Old.ttf"});
}

TEST_F(ApplyTest, GameApplyPlacesFilesKeepsRunBitsAndCopiesTheUnityResourcesTwice) {
  Stage(kUpdateGameVersion, "KELD.exe", "game");
  fs::permissions(launcher_.path() + "/update/KELD.exe", fs::perms(0644));
  Stage(kUpdateGameVersion, kUnityResourcesKey, "unity");
  Stage(kUpdateGameVersion, "launcher.exe", "not for the game");
  Stage(kUpdateGameVersion, "KELD_Data/level0", "level");
  test_support::MakeFile(game_ / "tmp_version_map.txt", "{\"version\":\"1020304_7_9\"}");

  EXPECT_EQ(Apply(kGameTrack), 1);
  EXPECT_EQ(test_support::ReadFile(game_ / "KELD.exe"), "game");
  EXPECT_EQ(ModeOf(game_ / "KELD.exe") & 0111, 0111u);
  EXPECT_EQ(test_support::ReadFile(game_ / kUnityResourcesKey), "unity");
  EXPECT_EQ(test_support::ReadFile(game_ / kUnityResourcesCopy), "unity");
  EXPECT_EQ(test_support::ReadFile(game_ / "KELD_Data/level0"), "level");
  EXPECT_FALSE(fs::exists(game_ / "launcher.exe"));
  EXPECT_EQ(test_support::ReadFile(launcher_ / "update/launcher.exe"), "not for the game");
  EXPECT_FALSE(fs::exists(launcher_ / "update/KELD.exe"));
  EXPECT_EQ(test_support::ReadFile(game_ / "version_map.txt"), "{\"version\":\"1020304_7_9\"}");
  EXPECT_FALSE(fs::exists(game_ / "tmp_version_map.txt"));
  EXPECT_EQ(data_.gameVersion.Get(), "1020304_7_9");
  EXPECT_EQ(data_.versionMaps.count(kUpdateGameVersion), 0u);
}

ino_t InodeOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(ApplyTest, GameFilesAreRenamedIntoPlaceAndTheUnityResourcesCopiedForTheSecondName) {
  Stage(kUpdateGameVersion, "KELD_Data/level0", "level");
  Stage(kUpdateGameVersion, kUnityResourcesKey, "unity");
  const ino_t level = InodeOf(launcher_ / "update/KELD_Data/level0");
  const ino_t unity = InodeOf(launcher_.path() + "/update/" + kUnityResourcesKey);
  test_support::MakeFile(game_ / "tmp_version_map.txt", "{\"version\":\"2\"}");

  ASSERT_EQ(Apply(kGameTrack), 1);
  EXPECT_EQ(InodeOf(game_ / "KELD_Data/level0"), level) << "moved, not copied";
  EXPECT_EQ(InodeOf(game_ / kUnityResourcesKey), unity);
  EXPECT_NE(InodeOf(game_ / kUnityResourcesCopy), unity) << "a file of its own";
  EXPECT_EQ(test_support::ReadFile(game_ / kUnityResourcesCopy), "unity");
  EXPECT_FALSE(ApplyWasInterrupted(kGameTrack));
  for (const auto& entry : fs::recursive_directory_iterator(launcher_ / "update")) {
    EXPECT_FALSE(entry.is_regular_file()) << "staged file left: " << entry.path();
  }
}

TEST_F(ApplyTest, GameFilesOnAnotherFileSystemAreCopied) {
  const OtherFileSystemFolder other(launcher_.path());
  if (other.path().empty()) GTEST_SKIP() << "no second file system at /dev/shm";
  const fs::path game = other.path() / "Vandrel Online";
  data_.setting.Update([&](LauncherSetting& s) { s.gamePath = game.string(); });
  Stage(kUpdateGameVersion, "KELD.exe", "game");
  Stage(kUpdateGameVersion, "KELD_Data/level0", "level");
  test_support::MakeFile(game / "tmp_version_map.txt", "{}");

  ASSERT_EQ(Apply(kGameTrack), 1);
  EXPECT_EQ(test_support::ReadFile(game / "KELD.exe"), "game");
  EXPECT_EQ(ModeOf(game / "KELD.exe") & 0111, 0111u);
  EXPECT_EQ(test_support::ReadFile(game / "KELD_Data/level0"), "level");
  EXPECT_FALSE(fs::exists(launcher_ / "update/KELD.exe"));
  EXPECT_FALSE(fs::exists(launcher_ / "update/KELD_Data/level0"));
}

// What a crash between two placements leaves: a file in place with its
// staged copy gone, the next one still staged, the pending map unpromoted.
// The next start's check finds which is which; the apply keeps what it found.
TEST_F(ApplyTest, AFileAnInterruptedApplyPlacedCountsAsPlaced) {
  test_support::MakeFile(game_ / "a.dat", "new a");
  data_.versionMaps[kUpdateGameVersion]["a.dat"] = InfoOf("new a");
  test_support::MakeFile(launcher_.path() + "/update/b.dat", "new b");
  data_.versionMaps[kUpdateGameVersion]["b.dat"] = InfoOf("new b");
  // Right size, other bytes, nothing staged: not in place, and so a failure.
  test_support::MakeFile(game_ / "c.dat", "old c");
  data_.versionMaps[kUpdateGameVersion]["c.dat"] = InfoOf("new c");
  test_support::MakeFile(game_ / "tmp_version_map.txt", "{}");
  test_support::MakeFile(launcher_.path() + "/update/applying_game", "");

  std::vector<std::string> found;
  const EarlierFiles earlier =
      FindEarlierFiles(kGameTrack, data_.versionMaps[kUpdateGameVersion],
                       [&](const std::string& key, uint32_t) { found.push_back(key); });
  EXPECT_FALSE(earlier.stopped);
  EXPECT_EQ(earlier.placed, std::set<std::string>{"a.dat"});
  EXPECT_EQ(earlier.staged, std::set<std::string>{"b.dat"});
  EXPECT_EQ(found, (std::vector<std::string>{"a.dat", "b.dat"}));

  EXPECT_EQ(Apply(kGameTrack, earlier.placed), -1);
  EXPECT_EQ(detail_, " c.dat");
  EXPECT_EQ(test_support::ReadFile(game_ / "a.dat"), "new a");
  EXPECT_EQ(test_support::ReadFile(game_ / "b.dat"), "new b");
  EXPECT_TRUE(ApplyWasInterrupted(kGameTrack)) << "the next run looks for placed files";
}

TEST_F(ApplyTest, AnApplyClearsWhatInterruptedWritesOfItsFilesLeft) {
  // Crashed writes: of a file of the run (a random name, as a second writer
  // takes), of the map, and of the unity copy; the game's own temporary
  // file beside them is not the launcher's.
  const fs::path data = game_ / "KELD_Data";
  for (const fs::path& leftover : {data / ".level0.tmpAb12Cd", game_ / ".version_map.txt.tmp",
                                   data / "Resources" / ".unity default resources.tmp",
                                   data / ".autosave.dat.tmp"}) {
    test_support::MakeFile(leftover.string(), "half written");
  }
  Stage(kUpdateGameVersion, "KELD_Data/level0", "level");
  Stage(kUpdateGameVersion, "KELD_Data/Resources/unity_default_resources", "unity");
  test_support::MakeFile((game_ / "tmp_version_map.txt").string(), R"({"version":"2"})");
  ASSERT_EQ(Apply(kGameTrack), 1);
  EXPECT_FALSE(fs::exists(data / ".level0.tmpAb12Cd"));
  EXPECT_FALSE(fs::exists(game_ / ".version_map.txt.tmp"));
  EXPECT_FALSE(fs::exists(data / "Resources" / ".unity default resources.tmp"));
  EXPECT_TRUE(fs::exists(data / ".autosave.dat.tmp")) << "only the launcher's own leftovers go";
}

TEST_F(ApplyTest, AFailedGameCopyKeepsItsSourceAndThePendingMap) {
  Stage(kUpdateGameVersion, "a.dat", "a");
  Stage(kUpdateGameVersion, kUnityResourcesKey, "unity");
  fs::create_directories(game_ / kUnityResourcesCopy / "busy");  // the second copy fails
  data_.versionMaps[kUpdateGameVersion]["b/missing.dat"] = FileInfo{};
  test_support::MakeFile(game_ / "tmp_version_map.txt", "{}");

  EXPECT_EQ(Apply(kGameTrack), -1);
  EXPECT_EQ(reason_, "Apply Failed");
  EXPECT_EQ(detail_, std::string(" ") + kUnityResourcesKey + " b/missing.dat");
  EXPECT_EQ(test_support::ReadFile(game_ / "a.dat"), "a");
  EXPECT_EQ(test_support::ReadFile(launcher_.path() + "/update/" + kUnityResourcesKey), "unity");
  EXPECT_TRUE(fs::exists(game_ / "tmp_version_map.txt"));
  EXPECT_FALSE(fs::exists(game_ / "version_map.txt"));
}

// A flush that fails (an I/O error, a full disk) leaves renames or staged
// bytes that may not survive a crash: the apply fails as a failed placement
// does, the map stays pending and the mark stays for the next start.
TEST_F(ApplyTest, AFailedFlushFailsTheApplyAndPromotesNothing) {
  struct FlushCase {
    const char* point;
    const char* detail;
    bool placed;  // the staged files were renamed into place before the flush failed
  };
  const FlushCase cases[] = {
      // The renames, and the file an interrupted apply placed, are not durable.
      {"sync-folder", " KELD_Data/level0 a.dat placed.dat", true},
      // The staged bytes may not be on disk: nothing is placed from them.
      {"flush-file-system", " KELD_Data/level0 a.dat", false},
  };
  for (const FlushCase& c : cases) {
    SCOPED_TRACE(c.point);
    const fs::path game = game_ / c.point;
    data_.setting.Update([&](LauncherSetting& s) { s.gamePath = game.string(); });
    Stage(kUpdateGameVersion, "a.dat", "a");
    Stage(kUpdateGameVersion, "KELD_Data/level0", "level");
    test_support::MakeFile(game / "placed.dat", "placed before a crash");
    data_.versionMaps[kUpdateGameVersion]["placed.dat"] = InfoOf("placed before a crash");
    test_support::MakeFile(game / "tmp_version_map.txt", "{\"version\":\"2\"}");

    platform::ArmFailurePoint(c.point);
    const int32_t result = Apply(kGameTrack, {"placed.dat"});
    platform::ArmFailurePoint("");
    EXPECT_EQ(result, -1);
    EXPECT_EQ(reason_, "Apply Failed");
    EXPECT_EQ(detail_, c.detail);
    EXPECT_FALSE(fs::exists(game / "version_map.txt")) << "not promoted";
    EXPECT_TRUE(fs::exists(game / "tmp_version_map.txt"));
    EXPECT_TRUE(ApplyWasInterrupted(kGameTrack));
    EXPECT_EQ(fs::exists(game / "a.dat"), c.placed);
    EXPECT_EQ(fs::exists(launcher_ / "update/a.dat"), !c.placed);
    fs::remove(launcher_ / "update/applying_game");
  }
}

// The files are in place but the map cannot be promoted (a full disk, a
// folder in the way): the apply fails as a failed file does, with the map's
// name as detail, so the game track shows the update error instead of an
// up-to-date game on the old map. The launcher track leaves nothing new
// pending. The mark stays: the next start finds the placed files in place
// instead of fetching them again.
TEST_F(ApplyTest, AMapThatCannotBePromotedFailsTheApplyAndKeepsTheMark) {
  struct PromoteCase {
    UpdateTrack track;
    const char* mapName;
    fs::path folder;
    const char* current;
    const char* pending;
    StateType endsIn;
  };
  const PromoteCase cases[] = {
      {kGameTrack, kUpdateGameVersion, game_, "version_map.txt", "tmp_version_map.txt",
       kExceptionState},
      {kLauncherTrack, kUpdateLauncherVersion, fs::path(launcher_.path()), "launcher_version_map.txt",
       "tmp_launcher_version_map.txt", kEnterGameState},
  };
  for (const PromoteCase& c : cases) {
    SCOPED_TRACE(c.current);
    data_.gameVersion.Set("1");
    data_.launcherVersion.Set("1");
    Stage(c.mapName, "data/a.dat", "a");
    if (c.track == kLauncherTrack) {
      Stage(c.mapName, "launcher.exe", "new launcher");
      Stage(c.mapName, "cef/libcef.so", "cef");
    }
    test_support::MakeFile(c.folder / c.pending, "{\"version\":\"2\"}");
    fs::create_directories(c.folder / c.current / "busy");

    data_.SetState(new ApplyUpdateState(c.track));
    const State* apply = data_.CurrentState();
    EXPECT_EQ(apply->result, -1);
    EXPECT_EQ(apply->reason, "Apply Failed");
    EXPECT_EQ(apply->detail, std::string(" ") + c.current);
    data_.UpdateState();
    EXPECT_EQ(data_.CurrentState()->GetType(), c.endsIn);
    data_.ClearState();

    EXPECT_EQ(test_support::ReadFile(c.folder / "data/a.dat"), "a") << "placed";
    EXPECT_TRUE(fs::exists(c.folder / c.pending));
    EXPECT_TRUE(ApplyWasInterrupted(c.track));
    EXPECT_EQ(data_.gameVersion.Get(), "1");
    EXPECT_EQ(data_.launcherVersion.Get(), "1");
    EXPECT_FALSE(data_.launcherReplaced);
    EXPECT_FALSE(data_.cefUpdatePending);
    if (c.track == kLauncherTrack) {
      // Written before the map, it names only what still waits.
      EXPECT_EQ(List(launcher_ / "update/cef_update.txt"), std::vector<std::string>{"cef/libcef.so"});
      EXPECT_TRUE(fs::exists(launcher_ / "update/cef/libcef.so"));
    }
  }
}

// The pending lists are written before the map is promoted: once the map
// names the new files, only the lists lead the hand-over to those that wait.
// A list that cannot be written fails the apply with its name, nothing
// promoted and nothing new pending.
TEST_F(ApplyTest, APendingListThatCannotBeWrittenFailsTheApplyBeforeTheMap) {
  for (const char* list : {"cef_update.txt", "font_update.txt"}) {
    SCOPED_TRACE(list);
    Stage(kUpdateLauncherVersion, "data/a.dat", "a");
    Stage(kUpdateLauncherVersion, "launcher.exe", "new launcher");
    Stage(kUpdateLauncherVersion, "cef/libcef.so", "cef");
    Stage(kUpdateLauncherVersion, "Bold.ttf", "font");
    test_support::MakeFile(launcher_ / "tmp_launcher_version_map.txt", "{\"version\":\"2\"}");
    const test_support::BlockedFile blocked((fs::path(launcher_.path()) / "update" / list).string());

    EXPECT_EQ(Apply(kLauncherTrack), -1);
    EXPECT_EQ(reason_, "Apply Failed");
    EXPECT_EQ(detail_, std::string(" ") + list);
    EXPECT_TRUE(fs::exists(launcher_ / "tmp_launcher_version_map.txt")) << "not promoted";
    EXPECT_FALSE(fs::exists(launcher_ / "launcher_version_map.txt"));
    EXPECT_TRUE(ApplyWasInterrupted(kLauncherTrack));
    EXPECT_FALSE(data_.launcherReplaced);
    EXPECT_FALSE(data_.promptLauncherUpdate);
    EXPECT_FALSE(data_.cefUpdatePending);
    EXPECT_FALSE(data_.fontUpdatePending);
    for (const char* staged : {"launcher.exe", "cef/libcef.so", "Bold.ttf"}) {
      EXPECT_TRUE(fs::exists(fs::path(launcher_.path()) / "update" / staged)) << staged;
    }
  }
}

// After an apply the update folder keeps no folder that the run emptied, also
// when a file failed; whatever still waits there keeps its folders: files a
// pending list names, a file that could not be placed, a partial download
// of a later run, the skin archive's copy, and an empty folder that the run
// never touched.
TEST_F(ApplyTest, AnApplyLeavesNoFolderItEmptiedInTheUpdateFolder) {
  struct TidyCase {
    const char* label;
    UpdateTrack track;
    std::vector<std::string> keys;  // staged, and the run's update map
    const char* blocked;            // a key whose target cannot be replaced, or null
    int32_t result;
    std::vector<std::string> left;  // everything under the update folder afterwards
  };
  const std::vector<std::string> waiting = {"Maps", "Maps/Snow", "Maps/Snow/big.bin", "empty",
                                            "tmp_resources.zip"};
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.end(), waiting.begin(), waiting.end());
    std::sort(more.begin(), more.end());
    return more;
  };
  const TidyCase cases[] = {
      {"game", kGameTrack,
       {"KELD_Data/level0", kUnityResourcesKey, "Maps/Forest/Deep/tile.bin", "launcher.exe"},
       nullptr, 1, with({"launcher.exe"})},
      {"game, a file fails", kGameTrack,
       {"KELD_Data/level0", "Maps/Forest/Deep/tile.bin", "Maps/Forest/Held/b.bin"},
       "Maps/Forest/Held/b.bin", -1,
       with({"Maps/Forest", "Maps/Forest/Held", "Maps/Forest/Held/b.bin", "applying_game"})},
      {"launcher", kLauncherTrack,
       {"lang/vi/texts.ini", "Maps/Forest/Deep/tile.bin", "cef/locales/vi.pak", "Bold.ttf",
        "launcher.exe"},
       nullptr, 1,
       with({"Bold.ttf", "cef", "cef/locales", "cef/locales/vi.pak", "cef_update.txt",
             "font_update.txt", "launcher.exe"})},
  };
  for (const TidyCase& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path update = fs::path(launcher_.path()) / "update";
    fs::remove_all(update);
    const bool game = c.track == kGameTrack;
    const fs::path folder = game ? game_ / c.label : fs::path(launcher_.path());
    if (game) data_.setting.Update([&](LauncherSetting& s) { s.gamePath = folder.string(); });
    for (const std::string& key : c.keys) {
      Stage(game ? kUpdateGameVersion : kUpdateLauncherVersion, key, std::string(c.label) + key);
    }
    if (game) {
      test_support::MakeFile(folder / "tmp_version_map.txt", R"({"version":"2"})");
    } else {
      StorePendingLauncherMap();
    }
    test_support::MakeFile(update / "Maps/Snow/big.bin", "a part of a later run's file");
    test_support::MakeFile(update / "tmp_resources.zip", "skin copy");
    fs::create_directories(update / "empty");
    std::unique_ptr<test_support::BlockedFile> blocked;
    if (c.blocked) blocked = std::make_unique<test_support::BlockedFile>((folder / c.blocked).string());

    EXPECT_EQ(Apply(c.track), c.result) << detail_;
    EXPECT_EQ(test_support::EntriesUnder(update.string()), c.left);
  }
}

// A stop (SIGTERM, the tray's exit) inside the copy of a large file to a
// game folder on another file system: the copy is abandoned at once, the
// apply reports neither success nor failure, and the next start's apply
// finishes the run.
TEST_F(ApplyTest, AStopInsideACopyAcrossFileSystemsLeavesTheRunForTheNextStart) {
  const OtherFileSystemFolder other(launcher_.path());
  if (other.path().empty()) GTEST_SKIP() << "no second file system at /dev/shm";
  const fs::path game = other.path() / "Vandrel Online";
  data_.setting.Update([&](LauncherSetting& s) { s.gamePath = game.string(); });
  const std::vector<std::string> keys = {"a.bin", "b.bin", "c/d.bin"};
  for (const std::string& key : keys) Stage(kUpdateGameVersion, key, std::string(300 << 10, key[0]));
  const VersionMap update = data_.versionMaps[kUpdateGameVersion];
  test_support::MakeFile(game / "tmp_version_map.txt", "{\"version\":\"2\"}");

  platform::ArmStopPoint("copy", [] { SetShutdownRequested(true); });
  const int32_t stopped = Apply(kGameTrack);
  SetShutdownRequested(false);
  platform::ArmStopPoint("", {});
  EXPECT_EQ(stopped, 0) << "neither done nor failed";
  EXPECT_EQ(reason_, "");
  for (const std::string& key : keys) {
    EXPECT_FALSE(fs::exists(game / key)) << key;
    EXPECT_TRUE(fs::exists(launcher_ / ("update/" + key))) << key;
  }
  for (const auto& entry : fs::directory_iterator(game)) {
    EXPECT_EQ(entry.path().filename(), "tmp_version_map.txt") << "an abandoned copy leaves nothing";
  }
  EXPECT_TRUE(ApplyWasInterrupted(kGameTrack));

  data_.versionMaps[kUpdateGameVersion] = update;
  ASSERT_EQ(Apply(kGameTrack), 1);
  for (const std::string& key : keys) {
    EXPECT_EQ(test_support::ReadFile(game / key), std::string(300 << 10, key[0])) << key;
  }
  EXPECT_TRUE(fs::exists(game / "version_map.txt"));
  EXPECT_FALSE(ApplyWasInterrupted(kGameTrack));
}

// A stop while an apply recovers a run that a crash cut short (half of its
// files placed, in several folders): the apply gives up where the stop
// finds it and starts no flush after it, neither of the staged files' file
// system nor of any folder, however many files were placed; its mark stays,
// so the next start re-checks the run and flushes then. That next apply
// completes.
TEST_F(ApplyTest, AStoppedApplyStartsNoFlushAndTheNextOneCompletes) {
  struct StopCase {
    const char* label;
    UpdateTrack track;
    const char* stopPoint;  // where the stop is asked for; "" before the apply
    int stagedLeft;         // of the 8 staged files, those the stop leaves staged
  };
  const StopCase cases[] = {
      {"game, before the apply", kGameTrack, "", 8},
      {"game, after a placement", kGameTrack, "placed", 7},
      {"game, while clearing interrupted writes", kGameTrack, "leftovers", 8},
      {"launcher, before the apply", kLauncherTrack, "", 8},
      {"launcher, while clearing interrupted writes", kLauncherTrack, "leftovers", 8},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.label);
    const bool game = c.track == kGameTrack;
    const fs::path folder = game ? game_ / c.label : fs::path(launcher_.path());
    if (game) data_.setting.Update([&](LauncherSetting& s) { s.gamePath = folder.string(); });
    const char* mapName = game ? kUpdateGameVersion : kUpdateLauncherVersion;
    VersionMap update;
    std::set<std::string> placed;
    // Folders "p0" to "p3" hold the files placed before the crash, "s0" to
    // "s3" those still staged; the apply meets the placed ones first.
    for (const char* kind : {"p", "s"}) {
      for (int f = 0; f < 4; ++f) {
        for (int k = 0; k < 2; ++k) {
          const std::string key = kind + std::to_string(f) + "/k" + std::to_string(k) + ".dat";
          const std::string bytes = std::string(c.label) + " " + key;
          update[key] = InfoOf(bytes);
          if (*kind == 'p') {
            test_support::MakeFile(folder / key, bytes);
            placed.insert(key);
          } else {
            test_support::MakeFile(launcher_ / ("update/" + key), bytes);
          }
        }
      }
    }
    test_support::MakeFile(launcher_ / (game ? "update/applying_game" : "update/applying_launcher"), "");
    const fs::path pendingMap = folder / (game ? "tmp_version_map.txt" : "tmp_launcher_version_map.txt");
    test_support::MakeFile(pendingMap, "{\"version\":\"2\"}");

    // Counted from the moment of the stop on.
    auto stop = [] {
      SetShutdownRequested(true);
      platform::CountFailurePoints(true);
    };
    if (*c.stopPoint == '\0') {
      stop();
    } else {
      platform::ArmStopPoint(c.stopPoint, stop);
    }
    data_.versionMaps[mapName] = update;
    const int32_t stopped = Apply(c.track, placed);
    const int folderSyncs = platform::FailurePointReached("sync-folder");
    const int fileSystemFlushes = platform::FailurePointReached("flush-file-system");
    platform::CountFailurePoints(false);
    SetShutdownRequested(false);
    platform::ArmStopPoint("", {});
    EXPECT_EQ(stopped, 0) << "neither done nor failed";
    EXPECT_EQ(reason_, "");
    EXPECT_EQ(folderSyncs, 0);
    EXPECT_EQ(fileSystemFlushes, 0);
    EXPECT_TRUE(ApplyWasInterrupted(c.track));
    EXPECT_TRUE(fs::exists(pendingMap)) << "not promoted";
    int stagedLeft = 0;
    for (const auto& entry : fs::recursive_directory_iterator(launcher_ / "update")) {
      stagedLeft += entry.path().extension() == ".dat";
    }
    EXPECT_EQ(stagedLeft, c.stagedLeft) << "nothing is placed after the stop";

    // The next start: its check finds what is in place, its apply the rest.
    const EarlierFiles earlier = FindEarlierFiles(c.track, update, [](const std::string&, uint32_t) {});
    ASSERT_FALSE(earlier.stopped);
    data_.versionMaps[mapName] = update;
    ASSERT_EQ(Apply(c.track, earlier.placed), 1) << detail_;
    for (const auto& [key, info] : update) {
      EXPECT_EQ(test_support::ReadFile(folder / key), std::string(c.label) + " " + key);
    }
    EXPECT_FALSE(fs::exists(pendingMap));
    EXPECT_FALSE(ApplyWasInterrupted(c.track));
  }
}

// A stop during the launcher's own apply: nothing new becomes pending, so
// the exit hands over only what was pending before (a browser update here),
// never a new executable whose other files were not placed.
TEST_F(ApplyTest, AStopDuringTheLauncherApplyLeavesWhatWasPendingBefore) {
  data_.cefUpdatePending = true;
  Stage(kUpdateLauncherVersion, "launcher.exe", "new launcher");
  Stage(kUpdateLauncherVersion, "z/big.bin", std::string(300 << 10, 'z'));
  test_support::MakeFile(launcher_ / "tmp_launcher_version_map.txt", "{\"version\":\"1.0.30\"}");

  platform::ArmStopPoint("copy", [] { SetShutdownRequested(true); });
  const int32_t stopped = Apply(kLauncherTrack);
  SetShutdownRequested(false);
  platform::ArmStopPoint("", {});
  EXPECT_EQ(stopped, 0);
  EXPECT_FALSE(data_.launcherReplaced);
  EXPECT_TRUE(data_.cefUpdatePending);
  EXPECT_FALSE(fs::exists(launcher_ / "z/big.bin"));
  EXPECT_TRUE(fs::exists(launcher_ / "update/z/big.bin"));
  EXPECT_TRUE(fs::exists(launcher_ / "tmp_launcher_version_map.txt"));
  EXPECT_TRUE(ApplyWasInterrupted(kLauncherTrack));
}

}  // namespace

