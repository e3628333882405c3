// A launcher update that is cut short by a crash at a named point (in the
// launcher or in its hand-over), then a normal start against the same
// publisher: the update completes, and nothing partial or temporary stays
// behind. The launcher is the headless one (the real entry, threads, engine
// and hand-over); it ends its runs through the exit, whose hand-over puts
// the pending files in place. A second table does the same for the game's
// update, where a failure would end in the update error. Then a disk that
// takes no more bytes while either track downloads. Last, sessions in which
// a fault of the self-update (a failed apply, a failed font copy) must
// leave nothing wrong for a later run, and the version shown.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/util/json_util.h"
#include "tests/support/child_process.h"
#include "tests/support/file_tree.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_for.h"
#include "tests/update/launcher_process.h"
#include "tests/update/transfer_fixture.h"
#include "tools/publisher/publisher.h"

namespace fs = std::filesystem;

namespace {

using test_support::ChildProcess;
using test_support::MakeFile;
using test_support::ReadFile;

using launcher_process::kGameRunEnded;
using launcher_process::kIdle;
using launcher_process::kRestartQuestion;

// The worker's report of the state it leaves as the launcher ends: a step
// that a stop ended stays current, its result neither done nor failed.
constexpr char kWorkerEnded[] = "launcher: worker ended in ";

// The published files besides the executable: a browser-runtime library
// larger than one copy chunk, a small one two folders deep, two plain files
// the apply copies (the first of several chunks), a font.
const std::vector<std::string> kPublishedFiles = {"cef/libcef.so", "cef/locales/vi.pak",
                                                  "data/big.bin", "data/notes.txt", "LomaN.ttf"};

struct CrashRow {
  const char* label;
  const char* point;     // "": no crash, only a stop
  bool inHandOver;       // the point lies in the hand-over the exit starts
  const char* leftover;  // what the crash leaves for the next start ("" none named)
  // Files fetched before the crash (or the stop), which no later start may
  // fetch again.
  std::vector<const char*> fetchedOnce = {};
  // A start after the crash that is asked to end (SIGTERM) at this point,
  // in the middle of a long step; it must end at once, report no failure
  // and lose nothing.
  const char* stopAt = nullptr;
  // The step that stop leaves current, as the worker reports it.
  const char* stoppedIn = nullptr;
};

void PrintTo(const CrashRow& row, std::ostream* out) { *out << row.label; }

bool IsTempName(const std::string& name) {
  return name.size() > 1 && name[0] == '.' && name.find(".tmp") != std::string::npos;
}

class LauncherProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(publisher_.Start());
    launcherBuild_ = launcher_process::InstallHeadlessLauncher(launcher_, publisher_.HttpUrl());
    MakeFile((content_ / "launcher.exe").string(), NewBuild());
    MakeFile((content_ / "cef/libcef.so").string(), transfer_test::MakeBytes(300 << 10, 1));
    MakeFile((content_ / "cef/locales/vi.pak").string(), "vi pak");
    MakeFile((content_ / "data/big.bin").string(), transfer_test::MakeBytes(200 << 10, 2));
    MakeFile((content_ / "data/notes.txt").string(), "notes");
    MakeFile((content_ / "LomaN.ttf").string(), "loma font bytes");
    publisher_.PublishFolder("/cdn/", content_.string(), "1.0.30", "launcher_version_map.txt");
    publisher::DirectoryConfig directory;
    directory.launcherDlcAddr = {publisher_.HttpUrl() + "cdn/"};
    directory.gameDlcAddr = {publisher_.HttpUrl() + "cdn/"};
    publisher_.SetDirectory(directory);
  }

  std::string NewBuild() const { return launcherBuild_ + "\nNEW LAUNCHER BUILD\n"; }

  std::unique_ptr<ChildProcess> Start(const std::string& crashPoint = "",
                                      const std::string& stopPoint = "") {
    std::vector<std::string> environment = launcher_process::LauncherEnvironment(root_);
    if (!crashPoint.empty()) environment.push_back("LAUNCHER_CRASH_AT=" + crashPoint);
    if (!stopPoint.empty()) environment.push_back("LAUNCHER_STOP_AT=" + stopPoint);
    environment.insert(environment.end(), extraEnvironment_.begin(), extraEnvironment_.end());
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{(launcher_ / "launcher.exe").string()}, environment);
  }

  // Until the update run is idle, then the exit, which starts the hand-over
  // of whatever is pending. The output pipe ends only when the hand-over
  // (which shares it) has ended too, so Wait covers both.
  int RunToTheEnd(ChildProcess& launcher, const char* idle = kIdle) {
    EXPECT_TRUE(launcher.WaitForOutput(idle)) << launcher.output();
    launcher.Kill(SIGTERM);
    return launcher.Wait();
  }

  // A start asked to end at stopPoint: it ends at once, without an error,
  // with the step the stop came in left current and its result neither done
  // nor failed (stoppedIn: "state <type> track <track> result 0"). Only the
  // worker's own report shows that: the main window, closing, may miss the
  // notice of a failure state that the next heartbeat would make current.
  void StartAndStop(const char* stopPoint, const char* stoppedIn, const char* runEnded) {
    auto stopped = Start("", stopPoint);
    // Far below the step's own length on a game of any size, with room for
    // a slow, loaded sanitizer build.
    const bool ended = test_support::WaitFor([&] { return stopped->Exited(); }, std::chrono::seconds(15));
    EXPECT_TRUE(ended) << "the stop was not seen";
    if (!ended) stopped->Kill(SIGKILL);
    EXPECT_EQ(stopped->Wait(), 0) << stopped->output();
    const std::string& output = stopped->output();
    EXPECT_EQ(output.find(runEnded), std::string::npos)
        << "the stop came before the run ended: " << output;
    EXPECT_EQ(output.find("state 7"), std::string::npos) << "a stop is no failure: " << output;
    EXPECT_NE(output.find(std::string(kWorkerEnded) + stoppedIn + "\n"), std::string::npos)
        << "a stop is no failure, nor done: " << output;
  }

  // The launcher update is complete (its hand-over included): the new
  // executable, runnable, every published file in place, the font
  // installed, the map promoted, nothing staged or temporary left.
  void ExpectUpdateComplete() const {
    // Compared by MD5: a mismatch of megabytes would drown the report.
    auto md5Of = [](const fs::path& path) { return transfer_test::Md5Of(ReadFile(path.string())); };
    EXPECT_EQ(md5Of(launcher_ / "launcher.exe"), transfer_test::Md5Of(NewBuild()));
    struct stat info {};
    ASSERT_EQ(::stat((launcher_ / "launcher.exe").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    for (const std::string& name : kPublishedFiles) {
      EXPECT_EQ(md5Of(launcher_ / name), md5Of(content_ / name)) << name;
    }
    EXPECT_EQ(ReadFile((root_ / "data/fonts/LomaN.ttf").string()), "loma font bytes");
    EXPECT_EQ(ReadFile((launcher_ / "launcher_version_map.txt").string()),
              ReadFile((content_ / "launcher_version_map.txt").string()));
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    EXPECT_EQ(test_support::EmptyFoldersUnder((launcher_ / "update").string()),
              std::vector<std::string>{});
  }

  // Files in the update folder, where downloads land.
  std::vector<std::string> StagedFiles() const {
    std::vector<std::string> found;
    if (!fs::exists(launcher_ / "update")) return found;
    for (const auto& entry : fs::recursive_directory_iterator(launcher_ / "update")) {
      if (entry.is_regular_file()) found.push_back(fs::relative(entry.path(), launcher_).string());
    }
    return found;
  }

  // Files below the launcher folder that are staged, partial or temporary.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(launcher_)) {
      if (!entry.is_regular_file()) continue;
      const fs::path relative = fs::relative(entry.path(), launcher_);
      const bool staged = *relative.begin() == "update";
      if (staged || IsTempName(entry.path().filename().string()) ||
          relative == "launcher_temp.exe" || relative == "tmp_launcher_version_map.txt") {
        found.push_back(relative.string());
      }
    }
    return found;
  }

  test_support::TempFolder temp_;
  fs::path root_{temp_.path()};
  fs::path launcher_{root_ / "Vandrel Launcher"};
  fs::path content_{root_ / "content"};
  std::string launcherBuild_;
  std::vector<std::string> extraEnvironment_;
  publisher::Publisher publisher_{publisher::Options{0, 0, false}};
};

class CrashRecoveryTest : public LauncherProcessTest, public ::testing::WithParamInterface<CrashRow> {};

TEST_P(CrashRecoveryTest, TheNextStartCompletesTheUpdateAndLeavesNothingBehind) {
  const CrashRow& row = GetParam();
  if (*row.point != '\0') {
    auto crashed = Start(row.point);
    if (row.inHandOver) {
      EXPECT_EQ(RunToTheEnd(*crashed), 0) << crashed->output();
    } else {
      EXPECT_EQ(crashed->Wait(), 128 + SIGKILL) << crashed->output();
    }
    ASSERT_NE(crashed->output().find(std::string("crash point: ") + row.point), std::string::npos)
        << crashed->output();
  }
  if (row.stopAt) StartAndStop(row.stopAt, row.stoppedIn, kIdle);
  if (*row.leftover != '\0') {
    ASSERT_TRUE(fs::exists(launcher_ / row.leftover)) << "what the crash left: " << row.leftover;
  }

  auto next = Start();
  EXPECT_EQ(RunToTheEnd(*next), 0) << next->output();
  ExpectUpdateComplete();
  for (const char* name : row.fetchedOnce) {
    EXPECT_EQ(publisher_.CountRequests(std::string("/cdn/") + name), 1u) << name;
  }
}

// An end request while a download stalls (the server sent part of a file,
// then nothing) ends the launcher through its normal exit, without waiting
// for the stall limit or the server.
TEST_F(CrashRecoveryTest, TerminationDuringAStalledDownloadEndsTheLauncherAtOnce) {
  publisher::Fault stall;
  stall.stallAfterBytes = 64 << 10;
  stall.stallMs = 30000;
  publisher_.SetFault("/cdn/data/big.bin", stall);
  auto launcher = Start();
  const fs::path staged = launcher_ / "update/data/big.bin";
  ASSERT_TRUE(test_support::WaitFor([&] {
    std::error_code error;
    return fs::file_size(staged, error) >= (64u << 10) && !error;
  })) << launcher->output();
  const auto asked = std::chrono::steady_clock::now();
  launcher->Kill(SIGTERM);
  // Far below the stall, with room for a slow, loaded sanitizer build.
  EXPECT_TRUE(test_support::WaitFor([&] { return launcher->Exited(); }, std::chrono::seconds(15)));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - asked);
  RecordProperty("ms_to_exit", static_cast<int>(ms.count()));
  EXPECT_EQ(launcher->Wait(), 0) << launcher->output();
  publisher_.ClearFaults();
}

const CrashRow kCrashRows[] = {
    {"DuringADownload", "download", false, ""},
    {"DuringTheCopyOfALargeFile", "copy", false, "data/.big.bin.tmp"},
    {"AfterTheApplyBeforeTheHandOver", "applied", false, "update/cef_update.txt"},
    {"DuringTheHandOversWait", "handover-wait", true, "launcher_temp.exe"},
    {"AfterTheExecutableWasReplaced", "replaced", true, "update/launcher.exe"},
    {"DuringTheBrowserFileCopy", "browser-file", true, "update/cef_update.txt"},
    {"BetweenTwoPlacements", "placed", false, "update/data/notes.txt", {"data/big.bin"}},
    // A start after that crash is stopped while it checks the staged files:
    // they all stay, and the next start fetches none of them again.
    {"StopDuringTheRecheck", "placed", false, "update/data/notes.txt",
     {"data/big.bin", "data/notes.txt", "cef/libcef.so", "LomaN.ttf"}, "recheck",
     "state 4 track 0 result 0"},
    // A stop inside the copy of a file larger than one chunk: the copy is
    // abandoned, the apply's mark and the staged file stay.
    {"StopDuringACopy", "", false, "update/applying_launcher", {"data/big.bin"}, "copy",
     "state 5 track 0 result 0"},
    // A start after a crash inside a copy is stopped while its apply clears
    // what interrupted writes left: the rest stays for the next start.
    {"StopWhileClearingInterruptedWrites", "copy", false, "data/.big.bin.tmp",
     {"data/big.bin", "data/notes.txt"}, "leftovers", "state 5 track 0 result 0"},
};

INSTANTIATE_TEST_SUITE_P(Rows, CrashRecoveryTest, ::testing::ValuesIn(kCrashRows),
                         [](const auto& info) { return std::string(info.param.label); });

// A launcher apply that cannot finish: its map cannot be promoted (that one
// file read-only, or the disk full there), its second pending list cannot be
// written, or a crash comes between its lists and its map. The lists it
// wrote name files that no finished apply recorded. Two starts with the
// fault kept: no restart question, no font installed, the executable, the
// browser files and the map as they were, and the staged files reused, not
// fetched again. Then, with the fault gone, one start completes the update.
struct FailedApplyRow {
  const char* label;
  const char* crashPoint;  // the first start crashes here; "": it has the fault
  enum Fault { kMapNotPromoted, kFontListBlocked } fault;
};

void PrintTo(const FailedApplyRow& row, std::ostream* out) { *out << row.label; }

class FailedApplyTest : public LauncherProcessTest,
                        public ::testing::WithParamInterface<FailedApplyRow> {
 protected:
  void SetUp() override {
    LauncherProcessTest::SetUp();
    // The installed launcher's own map, which the failed applies must leave.
    installedMap_ = R"({"version":"1.0.29","list":{"launcher.exe":{"md5":")" +
                    transfer_test::Md5Of(launcherBuild_) + R"(","size":)" +
                    std::to_string(launcherBuild_.size()) + "}}}";
    MakeFile((launcher_ / "launcher_version_map.txt").string(), installedMap_);
  }

  // A start with the fault, run to its end (and the exit's hand-over, if any).
  void StartWithTheFault(const char* crashPoint) {
    const FailedApplyRow& row = GetParam();
    if (*crashPoint != '\0') {
      auto crashed = Start(crashPoint);
      EXPECT_EQ(crashed->Wait(), 128 + SIGKILL) << crashed->output();
      ASSERT_NE(crashed->output().find(std::string("crash point: ") + crashPoint),
                std::string::npos)
          << crashed->output();
      return;
    }
    if (row.fault == FailedApplyRow::kMapNotPromoted) {
      extraEnvironment_ = {"LAUNCHER_FAIL_AT=promote-map"};
    }
    auto launcher = Start();
    EXPECT_EQ(RunToTheEnd(*launcher), 0) << launcher->output();
    extraEnvironment_.clear();
    EXPECT_EQ(launcher->output().find(kRestartQuestion), std::string::npos) << launcher->output();
  }

  void ExpectNothingHandedOver() {
    EXPECT_EQ(ReadFile((launcher_ / "launcher.exe").string()), launcherBuild_);
    EXPECT_EQ(ReadFile((launcher_ / "launcher_version_map.txt").string()), installedMap_);
    for (const char* name : {"cef/libcef.so", "cef/locales/vi.pak", "LomaN.ttf"}) {
      EXPECT_FALSE(fs::exists(launcher_ / name)) << name;
    }
    EXPECT_FALSE(fs::exists(root_ / "data/fonts/LomaN.ttf")) << "a font was installed";
    // Staged (or, for the plain files, placed) by the first start, reused since.
    for (const char* name : {"launcher.exe", "cef/libcef.so", "cef/locales/vi.pak", "LomaN.ttf",
                             "data/big.bin", "data/notes.txt"}) {
      EXPECT_EQ(publisher_.CountRequests(std::string("/cdn/") + name), 1u) << name;
    }
  }

  std::string installedMap_;
};

TEST_P(FailedApplyTest, NothingIsHandedOverWhileTheFaultLastsAndOneStartCompletesAfter) {
  const FailedApplyRow& row = GetParam();
  {
    std::optional<test_support::BlockedFile> blocked;
    if (row.fault == FailedApplyRow::kFontListBlocked) {
      blocked.emplace((launcher_ / "update/font_update.txt").string());
    }
    StartWithTheFault(row.crashPoint);
    StartWithTheFault("");
    ExpectNothingHandedOver();
    if (blocked) {
      EXPECT_TRUE(blocked->Intact());
    }
  }

  auto next = Start();
  EXPECT_TRUE(next->WaitForOutput(kRestartQuestion)) << next->output();
  EXPECT_EQ(RunToTheEnd(*next), 0) << next->output();
  ExpectUpdateComplete();
  for (const std::string& name : kPublishedFiles) {
    EXPECT_EQ(publisher_.CountRequests("/cdn/" + name), 1u) << name;
  }
  EXPECT_EQ(publisher_.CountRequests("/cdn/launcher.exe"), 1u);
}

const FailedApplyRow kFailedApplyRows[] = {
    {"MapCannotBePromoted", "", FailedApplyRow::kMapNotPromoted},
    {"SecondListCannotBeWritten", "", FailedApplyRow::kFontListBlocked},
    // The crash leaves the lists and the old map; the next start then meets
    // a map that cannot be promoted.
    {"CrashBetweenTheListsAndTheMap", "lists-written", FailedApplyRow::kMapNotPromoted},
};

INSTANTIATE_TEST_SUITE_P(Rows, FailedApplyTest, ::testing::ValuesIn(kFailedApplyRows),
                         [](const auto& info) { return std::string(info.param.label); });

// The game's update, cut short by a crash and then by a stop. On this track
// a stop that reported a failure would end the run in the update error
// (state 7), whose box ends the launcher, and the update would look failed.
struct GameStopRow {
  const char* label;
  // Version 1 of the game is installed (its map in place) before version 2
  // changes these files; empty: the crash cuts the first installation short.
  std::vector<std::string> changed;
  const char* crashPoint;  // in the run that installs version 2
  const char* stopAt;      // in the next start
  const char* stoppedIn;   // the step that stop leaves current
};

void PrintTo(const GameStopRow& row, std::ostream* out) { *out << row.label; }

// The game's files: the large one (several hashing and copy chunks) sorts
// first, so it is the first one placed.
const std::vector<std::string> kGameFiles = {"Data/big.assets", "KELD.exe", "KELD_Data/level0",
                                             "a/b/c.dat"};

// The game published at "/game/" (the launcher up to date), and a launcher
// that starts the game's update once its own run is idle.
class GameProcessTest : public LauncherProcessTest {
 protected:
  void SetUp() override {
    LauncherProcessTest::SetUp();
    // The launcher is up to date; only the game changes.
    fs::remove_all(content_);
    MakeFile((content_ / "launcher.exe").string(), launcherBuild_);
    publisher_.PublishFolder("/cdn/", content_.string(), "1.0.30", "launcher_version_map.txt");
    publisher::DirectoryConfig directory;
    directory.launcherDlcAddr = {publisher_.HttpUrl() + "cdn/"};
    directory.gameDlcAddr = {publisher_.HttpUrl() + "game/"};
    publisher_.SetDirectory(directory);
    extraEnvironment_ = {"LAUNCHER_GAME_UPDATE=1"};
  }

  // Publishes the game with each file's bytes of the given version; from
  // version 2 on, only the changed files differ from version 1.
  void PublishGame(int version, const std::vector<std::string>& changedFiles = {}) {
    for (size_t i = 0; i < kGameFiles.size(); ++i) {
      const std::string& name = kGameFiles[i];
      const bool changed =
          version == 2 &&
          std::find(changedFiles.begin(), changedFiles.end(), name) != changedFiles.end();
      const uint32_t seed = static_cast<uint32_t>(i + (changed ? 100 : 0));
      MakeFile((gameContent_ / name).string(),
               i == 0 ? transfer_test::MakeBytes(600 << 10, seed) : name + " " + std::to_string(seed));
    }
    publisher_.PublishFolder("/game/", gameContent_.string(), std::to_string(version));
  }

  // Files below the game folder or staged for it that a finished update
  // leaves no more.
  std::vector<std::string> GameLeftovers() const {
    std::vector<std::string> found;
    for (const fs::path& folder : {game_, launcher_ / "update"}) {
      for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() &&
            (folder != game_ || IsTempName(name) || name == "tmp_version_map.txt")) {
          found.push_back(fs::relative(entry.path(), launcher_).string());
        }
      }
    }
    return found;
  }

  // Every game file byte-identical to the published one, the map in
  // place, nothing staged or temporary left, and no folder left empty in
  // the update folder.
  void ExpectGameInstalled() const {
    for (const std::string& name : kGameFiles) {
      EXPECT_EQ(transfer_test::Md5Of(ReadFile((game_ / name).string())),
                transfer_test::Md5Of(ReadFile((gameContent_ / name).string())))
          << name;
    }
    EXPECT_EQ(ReadFile((game_ / "version_map.txt").string()),
              ReadFile((gameContent_ / "version_map.txt").string()));
    EXPECT_EQ(GameLeftovers(), std::vector<std::string>{});
    EXPECT_EQ(test_support::EmptyFoldersUnder((launcher_ / "update").string()),
              std::vector<std::string>{});
  }

  fs::path gameContent_{root_ / "game content"};
  fs::path game_{launcher_ / "ZVK"};  // the default game folder
};

class GameStopTest : public GameProcessTest, public ::testing::WithParamInterface<GameStopRow> {};

TEST_P(GameStopTest, AStopIsNoFailureAndTheNextStartCompletesTheUpdate) {
  const GameStopRow& row = GetParam();
  const std::string idle = std::string(kGameRunEnded) + " 6";
  PublishGame(1);
  if (!row.changed.empty()) {
    auto install = Start();
    ASSERT_EQ(RunToTheEnd(*install, idle.c_str()), 0) << install->output();
    PublishGame(2, row.changed);
  }
  publisher_.ClearRequests();

  auto crashed = Start(row.crashPoint);
  EXPECT_EQ(crashed->Wait(), 128 + SIGKILL) << crashed->output();
  ASSERT_NE(crashed->output().find(std::string("crash point: ") + row.crashPoint), std::string::npos)
      << crashed->output();
  StartAndStop(row.stopAt, row.stoppedIn, kGameRunEnded);

  auto next = Start();
  EXPECT_EQ(RunToTheEnd(*next, idle.c_str()), 0) << next->output();
  // A first installation cut short too: its repair finds the file placed
  // before the crash in place, and the run that finishes the apply still
  // removes the folder that file was staged in.
  ExpectGameInstalled();
  for (const std::string& name : kGameFiles) {
    // Fetched by the run the crash cut short, never again.
    const bool inTheUpdate = row.changed.empty() ||
                             std::find(row.changed.begin(), row.changed.end(), name) != row.changed.end();
    EXPECT_EQ(publisher_.CountRequests("/game/" + name), inTheUpdate ? 1u : 0u) << name;
  }
}

const GameStopRow kGameStopRows[] = {
    // The commonest patch changes one large file; the crash came once it was
    // placed, so the next start re-checks that one file, and is stopped
    // inside it.
    {"StopInsideTheRecheckOfOneLargeFile", {"Data/big.assets"}, "placed", "hash",
     "state 4 track 1 result 0"},
    // The recovering apply keeps the file placed before the crash and is
    // stopped after its own first placement, with the others left.
    {"StopAfterAPlacementWithPlacedFilesLeft", kGameFiles, "placed", "placed",
     "state 5 track 1 result 0"},
    // A first installation cut short has no map yet: the next start's
    // repair hashes what was placed (the large file and the pending map),
    // and is stopped inside the large file; its directory answer stands.
    {"StopInsideTheRepairOfALargeFile", {}, "placed", "hash", "state 1 track 1 result 1"},
};

INSTANTIATE_TEST_SUITE_P(Rows, GameStopTest, ::testing::ValuesIn(kGameStopRows),
                         [](const auto& info) { return std::string(info.param.label); });

// A full disk (or a quota, a read-only mount, an I/O error) in the update
// folder while a run downloads: the write, or the close, of a download's
// file fails. No server can mend that, so such a file is asked for once,
// neither again from the same server nor from the next one, and its run
// fails at once as a failed download does; the transfer beside it, whose
// writes fail too, is not fetched again either. Nothing partial stays
// staged. Two starts with the fault kept, then one without it. The fault is
// every download's write failing at the file layer.
constexpr char kFullDisk[] = "LAUNCHER_FAIL_AT=write-file";

// Each of names asked for at most once under base, and none of them under
// the second server; how many were asked for.
size_t ExpectAskedAtMostOnce(const publisher::Publisher& publisher, const std::string& base,
                             const std::vector<std::string>& names) {
  size_t asked = 0;
  for (const std::string& name : names) {
    const size_t count = publisher.CountRequests(base + name);
    EXPECT_LE(count, 1u) << name;
    EXPECT_EQ(publisher.CountRequests("/mirror/" + name), 0u) << name;
    asked += count;
  }
  return asked;
}

class GameFullDiskTest : public GameProcessTest {};

TEST_F(GameFullDiskTest, AFailedWriteEndsTheRunInTheUpdateErrorNamingTheFile) {
  PublishGame(1);
  publisher_.PublishFolder("/mirror/", gameContent_.string(), "1");
  publisher::DirectoryConfig directory;
  directory.launcherDlcAddr = {publisher_.HttpUrl() + "cdn/"};
  directory.gameDlcAddr = {publisher_.HttpUrl() + "game/", publisher_.HttpUrl() + "mirror/"};
  publisher_.SetDirectory(directory);
  // The update error's box: the reason (libcurl's write error on a
  // status-200 answer), then the file in brackets.
  constexpr char kWriteError[] = "launcher: box STRING_ERROR_UPDATE:23,200(";

  extraEnvironment_.push_back(kFullDisk);
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start) + " with the fault");
    publisher_.ClearRequests();
    auto launcher = Start();
    EXPECT_EQ(RunToTheEnd(*launcher, kWriteError), 0) << launcher->output();
    const std::string& output = launcher->output();
    const size_t at = output.find(kWriteError);
    ASSERT_NE(at, std::string::npos) << output;
    const size_t nameAt = at + std::strlen(kWriteError);
    const std::string failed = output.substr(nameAt, output.find(")\n", nameAt) - nameAt);
    EXPECT_NE(std::find(kGameFiles.begin(), kGameFiles.end(), failed), kGameFiles.end()) << output;
    EXPECT_EQ(publisher_.CountRequests("/game/" + failed), 1u) << failed;
    ExpectAskedAtMostOnce(publisher_, "/game/", kGameFiles);
    EXPECT_EQ(StagedFiles(), std::vector<std::string>{});
  }

  extraEnvironment_.pop_back();
  publisher_.ClearRequests();
  auto next = Start();
  EXPECT_EQ(RunToTheEnd(*next, (std::string(kGameRunEnded) + " 6").c_str()), 0) << next->output();
  ExpectGameInstalled();
  for (const std::string& name : kGameFiles) {
    EXPECT_EQ(publisher_.CountRequests("/game/" + name), 1u) << name;
  }
}

class LauncherFullDiskTest : public LauncherProcessTest {};

TEST_F(LauncherFullDiskTest, AFailedWriteEndsTheRunQuietly) {
  publisher_.PublishFolder("/mirror/", content_.string(), "1.0.30", "launcher_version_map.txt");
  publisher::DirectoryConfig directory;
  directory.launcherDlcAddr = {publisher_.HttpUrl() + "cdn/", publisher_.HttpUrl() + "mirror/"};
  directory.gameDlcAddr = {publisher_.HttpUrl() + "cdn/"};
  publisher_.SetDirectory(directory);
  std::vector<std::string> published = kPublishedFiles;
  published.push_back("launcher.exe");

  extraEnvironment_ = {kFullDisk};
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start) + " with the fault");
    publisher_.ClearRequests();
    auto launcher = Start();
    EXPECT_EQ(RunToTheEnd(*launcher), 0) << launcher->output();
    // Neither an error nor the restart question.
    EXPECT_EQ(launcher->output().find("launcher: box"), std::string::npos) << launcher->output();
    EXPECT_GE(ExpectAskedAtMostOnce(publisher_, "/cdn/", published), 1u) << "the fault was met";
    EXPECT_EQ(StagedFiles(), std::vector<std::string>{});
    EXPECT_EQ(ReadFile((launcher_ / "launcher.exe").string()), launcherBuild_);
  }

  extraEnvironment_.clear();
  publisher_.ClearRequests();
  auto next = Start();
  EXPECT_EQ(RunToTheEnd(*next), 0) << next->output();
  ExpectUpdateComplete();
  for (const std::string& name : published) {
    EXPECT_EQ(publisher_.CountRequests("/cdn/" + name), 1u) << name;
  }
}

// Sessions of the launcher whose own update meets a fault that a later
// step of the same session, or a later start, leaves behind. The launcher
// folder holds the current build (unchanged by every publish here), and
// each test publishes exactly the launcher files it names.
class SelfUpdateSessionTest : public LauncherProcessTest {
 protected:
  using Files = std::vector<std::pair<std::string, std::string>>;

  // Publishes the current build and these files under /cdn/.
  void Publish(const Files& files, const std::string& version) {
    fs::remove_all(content_);
    MakeFile((content_ / "launcher.exe").string(), launcherBuild_);
    for (const auto& [name, bytes] : files) MakeFile((content_ / name).string(), bytes);
    publisher_.PublishFolder("/cdn/", content_.string(), version, "launcher_version_map.txt");
  }

  // An installed launcher whose map is the publish's map of these files.
  void Install(const Files& files, const std::string& version) {
    Publish(files, version);
    for (const auto& [name, bytes] : files) MakeFile((launcher_ / name).string(), bytes);
    MakeFile((launcher_ / "launcher_version_map.txt").string(),
             ReadFile((content_ / "launcher_version_map.txt").string()));
  }

  std::string Staged(const std::string& name) const { return (launcher_ / "update" / name).string(); }
  std::string InstalledFont(const std::string& name) const {
    return (root_ / "data/fonts" / name).string();
  }

};

// An apply that failed (its map not promoted) leaves lists naming a font and
// a browser file it never applied. A later apply in the same session, of a
// publish that no longer has them, succeeds: nothing of the failed one is
// pending, so no restart question comes, the exit removes no installed font
// and hands nothing over, and the font an earlier update installed stays
// through that exit and the next start.
TEST_F(SelfUpdateSessionTest, ALaterApplyInTheSessionLeavesNothingOfAFailedOnePending) {
  Install({{"LomaN.ttf", "loma 1"}}, "1.0.29");
  MakeFile(InstalledFont("LomaN.ttf"), "loma 1");
  Publish({{"LomaN.ttf", "loma 2"}, {"cef/locales/vi.pak", "vi pak"}, {"data/notes.txt", "notes 1"}},
          "1.0.30");
  const fs::path again = root_ / "publish again";
  extraEnvironment_ = {"LAUNCHER_FAIL_AT=promote-map", "LAUNCHER_AGAIN_WHEN=" + again.string()};
  auto launcher = Start();
  ASSERT_TRUE(launcher->WaitForOutput(kIdle)) << launcher->output();
  ASSERT_TRUE(fs::exists(launcher_ / "update/font_update.txt")) << "the failed apply's list";

  Publish({{"LomaN.ttf", "loma 1"}, {"data/notes.txt", "notes 2"}}, "1.0.31");
  MakeFile(again.string(), "");
  EXPECT_TRUE(launcher->WaitForOutput("launcher: run again ended")) << launcher->output();
  EXPECT_EQ(ReadFile((launcher_ / "data/notes.txt").string()), "notes 2");
  EXPECT_EQ(ReadFile((launcher_ / "launcher_version_map.txt").string()),
            ReadFile((content_ / "launcher_version_map.txt").string()));
  launcher->Kill(SIGTERM);
  EXPECT_EQ(launcher->Wait(), 0) << launcher->output();
  EXPECT_EQ(launcher->output().find(kRestartQuestion), std::string::npos) << launcher->output();
  EXPECT_EQ(ReadFile(InstalledFont("LomaN.ttf")), "loma 1") << "removed at exit";
  EXPECT_FALSE(fs::exists(launcher_ / "update/font_update.txt"));
  EXPECT_FALSE(fs::exists(launcher_ / "update/cef_update.txt"));
  EXPECT_FALSE(fs::exists(launcher_ / "cef/locales/vi.pak")) << "handed over";

  extraEnvironment_.clear();
  auto next = Start();
  EXPECT_EQ(RunToTheEnd(*next), 0) << next->output();
  EXPECT_EQ(next->output().find(kRestartQuestion), std::string::npos) << next->output();
  EXPECT_EQ(ReadFile(InstalledFont("LomaN.ttf")), "loma 1");
  EXPECT_EQ(ReadFile((launcher_ / "LomaN.ttf").string()), "loma 1");
}

// A font whose copy into the launcher folder fails (the folder refuses it,
// a full disk) while its copy into the font folder succeeds stays listed,
// its staged file kept: the exit's hand-over and a start with the fault
// kept leave it so, and the first start without the fault finishes it.
TEST_F(SelfUpdateSessionTest, AFontStaysListedUntilBothItsCopiesAreInPlace) {
  Install({}, "1.0.29");
  Publish({{"LomaN.ttf", "loma font bytes"}}, "1.0.30");
  // Only the copy into the launcher folder fails; the one into the font
  // folder goes through.
  extraEnvironment_ = {"LAUNCHER_FAIL_AT=copy-file=" + (launcher_ / "LomaN.ttf").string()};
  for (const char* run : {"the update and its hand-over", "a start with the fault kept"}) {
    SCOPED_TRACE(run);
    auto launcher = Start();
    EXPECT_EQ(RunToTheEnd(*launcher), 0) << launcher->output();
    std::vector<std::string> listed;
    EXPECT_TRUE(ReadJsonStringList((launcher_ / "update/font_update.txt").string(), listed));
    EXPECT_EQ(listed, std::vector<std::string>{"LomaN.ttf"});
    EXPECT_EQ(ReadFile(Staged("LomaN.ttf")), "loma font bytes");
    EXPECT_FALSE(fs::exists(launcher_ / "LomaN.ttf"));
    EXPECT_EQ(ReadFile(InstalledFont("LomaN.ttf")), "loma font bytes") << "the first copy";
  }

  extraEnvironment_.clear();
  auto next = Start();
  EXPECT_EQ(RunToTheEnd(*next), 0) << next->output();
  EXPECT_EQ(ReadFile((launcher_ / "LomaN.ttf").string()), "loma font bytes");
  EXPECT_EQ(ReadFile(InstalledFont("LomaN.ttf")), "loma font bytes");
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  EXPECT_EQ(publisher_.CountRequests("/cdn/LomaN.ttf"), 1u);
}

// A first start whose launcher already is what is published promotes the
// published map without any download: the version page shows its version
// from then on, not the built-in one.
TEST_F(SelfUpdateSessionTest, AMapPromotedWithoutADownloadGivesTheVersionShown) {
  Publish({}, "1.0.30");
  auto launcher = Start();
  EXPECT_TRUE(launcher->WaitForOutput(std::string(kIdle) + "\nlauncher: version ")) << launcher->output();
  launcher->Kill(SIGTERM);
  EXPECT_EQ(launcher->Wait(), 0) << launcher->output();
  const std::string& output = launcher->output();
  EXPECT_NE(output.find(std::string(kIdle) + "\nlauncher: version 1.0.30\n"), std::string::npos)
      << output;
  EXPECT_EQ(output.find(std::string(kIdle) + "\nlauncher: version 1.0.29\n"), std::string::npos)
      << output;
  EXPECT_EQ(ReadFile((launcher_ / "launcher_version_map.txt").string()),
            ReadFile((content_ / "launcher_version_map.txt").string()));
  EXPECT_EQ(publisher_.CountRequests("/cdn/launcher.exe"), 0u);
}

}  // namespace
