// Published files that a name or a copied folder could make the update lose,
// through the headless launcher against the local publisher: a file named
// "version" (a file like any other in a map's "list", the version text in
// the flat form), on both tracks, and a game executable that lost its run
// bits.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/file_tree.h"
#include "tests/support/wait_for.h"
#include "tests/update/launcher_process.h"
#include "tests/update/transfer_fixture.h"

namespace fs = std::filesystem;

namespace {

using test_support::ChildProcess;
using test_support::MakeFile;
using test_support::ReadFile;

using launcher_process::kGameRunEnded;
using launcher_process::kIdle;
constexpr char kCannotRunBox[] = "launcher: box STRING_ERROR_GAME_CANNOT_RUN";

// A flat map: the root's members are the entries, "version" the version
// text.
std::string FlatMap(const std::string& version, const fs::path& folder,
                    const std::vector<std::string>& names) {
  std::string text = R"({"version":{"md5":")" + version + R"(","size":0})";
  for (const std::string& name : names) {
    const std::string bytes = ReadFile((folder / name).string());
    text += R"(,")" + name + R"(":{"md5":")" + transfer_test::Md5Of(bytes) + R"(","size":)" +
            std::to_string(bytes.size()) + "}";
  }
  return text + "}";
}

class PublishedFilesTest : public launcher_process::PublishedLauncherTest {
 protected:
  // One start, with the game's run when asked, until the output says its
  // run has ended; whileIdle then looks at it, before the exit. Its output.
  std::string RunOnce(const std::vector<std::string>& extra, const char* ended,
                      const std::function<void(ChildProcess&)>& whileIdle = {}) {
    std::vector<std::string> environment = launcher_process::LauncherEnvironment(root_);
    environment.insert(environment.end(), extra.begin(), extra.end());
    ChildProcess launcher({(launcher_ / "launcher.exe").string()}, environment);
    EXPECT_TRUE(launcher.WaitForOutput(ended)) << launcher.output();
    if (whileIdle) whileIdle(launcher);
    launcher.Kill(SIGTERM);
    EXPECT_EQ(launcher.Wait(), 0) << launcher.output();
    return launcher.output();
  }
  std::string RunLauncher() { return RunOnce({}, kIdle); }
  std::string RunGame(const std::vector<std::string>& extra = {},
                      const std::function<void(ChildProcess&)>& whileIdle = {}) {
    std::vector<std::string> environment = {"LAUNCHER_GAME_UPDATE=1"};
    environment.insert(environment.end(), extra.begin(), extra.end());
    const std::string output = RunOnce(environment, kGameRunEnded, whileIdle);
    EXPECT_NE(output.find(std::string(kGameRunEnded) + " 6"), std::string::npos)
        << "the game's run failed: " << output;
    return output;
  }
};

// A file named "version" at the root of a track's folder, published in the
// map's "list": installed byte for byte, fetched again once it is gone and
// the map with it (the files are then hashed), and fetched when an update
// changes it. A flat map's "version", the version text, is never fetched.
struct VersionFileRow {
  const char* label;
  bool gameTrack;
};

void PrintTo(const VersionFileRow& row, std::ostream* out) { *out << row.label; }

class VersionFileTest : public PublishedFilesTest,
                        public ::testing::WithParamInterface<VersionFileRow> {
 protected:
  bool Game() const { return GetParam().gameTrack; }
  fs::path Folder() const { return Game() ? game_ : launcher_; }
  fs::path Content() const { return Game() ? gameContent_ : launcherContent_; }
  std::string Base() const { return Game() ? "/game/" : "/cdn/"; }
  std::string MapName() const { return Game() ? "version_map.txt" : launcher_process::kLauncherMap; }
  void Publish() { Game() ? PublishGame() : PublishLauncher(); }
  void Run() { Game() ? (void)RunGame() : (void)RunLauncher(); }
  size_t Fetches(const std::string& name) const { return publisher_.CountRequests(Base() + name); }

  void ExpectPublishedMapInPlace() const {
    EXPECT_EQ(ReadFile((Folder() / MapName()).string()),
              ReadFile((Content() / MapName()).string()));
  }
};

TEST_P(VersionFileTest, AFileNamedVersionIsInstalledRepairedAndUpdated) {
  MakeFile((Content() / "version").string(), "the file named version, first build");
  MakeFile((Content() / "data/notes.txt").string(), "notes");
  Publish();
  Run();
  EXPECT_EQ(ReadFile((Folder() / "version").string()), "the file named version, first build");
  EXPECT_EQ(Fetches("version"), 1u);
  ExpectPublishedMapInPlace();

  fs::remove(Folder() / "version");
  fs::remove(Folder() / MapName());
  publisher_.ClearRequests();
  Run();
  EXPECT_EQ(ReadFile((Folder() / "version").string()), "the file named version, first build");
  EXPECT_EQ(Fetches("version"), 1u);
  ExpectPublishedMapInPlace();

  MakeFile((Content() / "version").string(), "the file named version, second build");
  fs::remove(Content() / MapName());
  Publish();
  publisher_.ClearRequests();
  Run();
  EXPECT_EQ(ReadFile((Folder() / "version").string()), "the file named version, second build");
  EXPECT_EQ(Fetches("version"), 1u);
  EXPECT_EQ(Fetches("data/notes.txt"), 0u);
  ExpectPublishedMapInPlace();
}

TEST_P(VersionFileTest, TheVersionTextOfAFlatMapIsNeverFetched) {
  MakeFile((Content() / "data/notes.txt").string(), "notes");
  Publish();
  Run();
  MakeFile((Content() / "data/notes.txt").string(), "notes, second build");
  std::vector<std::string> listed = {"data/notes.txt"};
  if (!Game()) listed.push_back("launcher.exe");
  const std::string flat = FlatMap("1020304_1_3", Content(), listed);
  MakeFile((Content() / MapName()).string(), flat);
  publisher_.ClearRequests();
  Run();
  EXPECT_EQ(Fetches("version"), 0u);
  EXPECT_EQ(Fetches("data/notes.txt"), 1u);
  EXPECT_EQ(ReadFile((Folder() / "data/notes.txt").string()), "notes, second build");
  EXPECT_FALSE(fs::exists(Folder() / "version"));
  EXPECT_EQ(ReadFile((Folder() / MapName()).string()), flat) << "the run completed";
}

const VersionFileRow kVersionFileRows[] = {{"GameTrack", true}, {"LauncherTrack", false}};

INSTANTIATE_TEST_SUITE_P(Rows, VersionFileTest, ::testing::ValuesIn(kVersionFileRows),
                         [](const auto& info) { return std::string(info.param.label); });

// KELD.exe as published but without its run bits, as a copy from a drive or
// an archive that keeps no modes leaves it: the play request's run gives it
// its bits without fetching it, and the game starts. While its folder
// refuses the change, or ignores it (a mount with fixed modes), or its
// mount runs no files ("noexec"), that run ends in the box that says the
// game cannot be started from the folder, starts nothing and leaves no
// pending map; the next run without the fault plays. A new KELD.exe for a
// mount that ignores modes (where a file made there cannot be made
// runnable) is not fetched at all: its run ends so before any byte. With
// the game's map trusted, and with the map gone (a repair: every file
// hashed).
struct RunBitsRow {
  const char* label;
  bool mapRemoved;
};

void PrintTo(const RunBitsRow& row, std::ostream* out) { *out << row.label; }

class RunBitsTest : public PublishedFilesTest, public ::testing::WithParamInterface<RunBitsRow> {
 protected:
  void SetUp() override {
    PublishedFilesTest::SetUp();
    MakeFile((gameContent_ / "KELD.exe").string(), ReadFile(RECORD_STUB));
    MakeFile((gameContent_ / "KELD_Data/level0").string(), "level zero");
    PublishGame();
  }

  fs::path Record() const { return game_ / "KELD.exe.record"; }
  mode_t ExecutableMode() const {
    struct stat info {};
    EXPECT_EQ(::stat((game_ / "KELD.exe").c_str(), &info), 0);
    return info.st_mode & 07777;
  }
  // The next run finds the game's map, or not, and no record of a start.
  void BeforeTheNextRun() {
    if (GetParam().mapRemoved) fs::remove(game_ / "version_map.txt");
    fs::remove(Record());
    publisher_.ClearRequests();
  }
  // The copied folder: the executable readable, not runnable.
  void LoseTheRunBits() {
    fs::permissions(game_ / "KELD.exe", fs::perms(0644));
    BeforeTheNextRun();
  }
  // A run with the play request that starts the game.
  std::string Play(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> environment = {"LAUNCHER_PLAY=1"};
    environment.insert(environment.end(), extra.begin(), extra.end());
    return RunGame(environment, [&](ChildProcess&) {
      EXPECT_TRUE(test_support::WaitFor([&] { return fs::exists(Record()); }))
          << "the game did not start";
    });
  }
  // A run with the play request while the fault holds: it ends in the box
  // that says the game cannot be started from the folder, without an update
  // error; the game does not start, and no pending map is left to offer a
  // CONTINUE at the next start.
  void PlayInTheCannotRunBox(const char* fault) {
    const std::string output =
        RunGame({"LAUNCHER_PLAY=1", std::string("LAUNCHER_FAIL_AT=") + fault},
                [](ChildProcess& launcher) { EXPECT_TRUE(launcher.WaitForOutput(kCannotRunBox)); });
    EXPECT_EQ(output.find("state 7"), std::string::npos) << "no update error: " << output;
    EXPECT_FALSE(fs::exists(Record())) << "the game started";
    EXPECT_FALSE(fs::exists(game_ / "tmp_version_map.txt"));
  }
};

TEST_P(RunBitsTest, TheExecutableGetsItsRunBitsWithoutAFetchAndTheGameStarts) {
  Play();

  LoseTheRunBits();
  const std::string output = Play();
  EXPECT_EQ(output.find(kCannotRunBox), std::string::npos) << output;
  EXPECT_EQ(ExecutableMode(), 0755);
  EXPECT_EQ(publisher_.CountRequests("/game/KELD.exe"), 0u);
  EXPECT_EQ(publisher_.CountRequests("/game/KELD_Data/level0"), 0u);
}

TEST_P(RunBitsTest, AFolderThatRefusesOrIgnoresTheRunBitsEndsTheRunInItsBoxUntilItTakesThem) {
  Play();

  for (const char* fault : {"set-run-bits", "ignore-modes"}) {
    SCOPED_TRACE(fault);
    LoseTheRunBits();
    for (int start = 0; start < 2; ++start) {
      PlayInTheCannotRunBox(fault);
      EXPECT_EQ(ExecutableMode(), 0644);
    }

    Play();
    EXPECT_EQ(ExecutableMode(), 0755);
    EXPECT_EQ(publisher_.CountRequests("/game/KELD.exe"), 0u);
  }
}

TEST_P(RunBitsTest, AMountThatRunsNoFilesEndsEveryPlayInTheBoxUntilItRunsThem) {
  Play();

  BeforeTheNextRun();
  for (int start = 0; start < 2; ++start) PlayInTheCannotRunBox("noexec");
  EXPECT_EQ(ExecutableMode(), 0755);
  EXPECT_EQ(publisher_.CountRequests("/game/KELD.exe"), 0u);

  Play();
}

TEST_P(RunBitsTest, ANewExecutableForAMountThatIgnoresModesIsRefusedBeforeAnyByte) {
  Play();

  // A new build of the game's executable: the stub with bytes after its end.
  MakeFile((gameContent_ / "KELD.exe").string(), ReadFile(RECORD_STUB) + "second build");
  fs::remove(gameContent_ / "version_map.txt");
  PublishGame();
  BeforeTheNextRun();
  PlayInTheCannotRunBox("ignore-modes");
  EXPECT_EQ(publisher_.CountRequests("/game/KELD.exe"), 0u) << "nothing fetched that could never run";
  EXPECT_TRUE(ReadFile((game_ / "KELD.exe").string()) == ReadFile(RECORD_STUB)) << "the old build stays";

  publisher_.ClearRequests();
  Play();
  EXPECT_EQ(ExecutableMode(), 0755);
  EXPECT_EQ(publisher_.CountRequests("/game/KELD.exe"), 1u);
  EXPECT_TRUE(ReadFile((game_ / "KELD.exe").string()) == ReadFile(RECORD_STUB) + "second build");
}

const RunBitsRow kRunBitsRows[] = {{"MapTrusted", false}, {"MapRemoved", true}};

INSTANTIATE_TEST_SUITE_P(Rows, RunBitsTest, ::testing::ValuesIn(kRunBitsRows),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
