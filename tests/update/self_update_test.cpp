#include "update/self_update.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "app/util/json_util.h"
#include "app/util/md5.h"
#include "tests/support/failure_point.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_for.h"

namespace fs = std::filesystem;

namespace {

using test_support::TempFolder;
using test_support::WaitFor;

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(test_support::WriteFile(path.string(), bytes));
}
std::string ReadFile(const fs::path& path) {
  return fs::exists(path) ? test_support::ReadFile(path.string()) : "<missing>";
}

const std::string kNewLauncherMark = "\nNEW LAUNCHER BUILD\n";

std::string Md5Text(const std::string& bytes) {
  Md5 md5;
  md5.Update(bytes.data(), bytes.size());
  md5.Final();
  return md5.HexDigest();
}

// The launcher map a finished apply promoted into folder, naming each key
// with the MD5 of the given bytes.
void WriteAppliedMap(const fs::path& folder, const std::map<std::string, std::string>& files) {
  std::string list;
  for (const auto& [key, bytes] : files) {
    list += std::string(list.empty() ? "" : ",") + "\"" + key + "\":{\"md5\":\"" + Md5Text(bytes) +
            "\",\"size\":" + std::to_string(bytes.size()) + "}";
  }
  WriteFile(folder / "launcher_version_map.txt", R"({"version":"2","list":{)" + list + "}}");
}

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// A launcher folder whose launcher.exe is the recording stub; the update
// folder holds a newer build (the stub with a mark appended, as a download
// lands: not runnable).
class HandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHandOverForTesting();
    fs::create_directories(folder_.path());
    fs::copy_file(RECORD_STUB, folder_ / "launcher.exe");
    fs::permissions(folder_ / "launcher.exe", fs::perms(0755));
    WriteFile(folder_.path() / "update" / "launcher.exe", ReadFile(RECORD_STUB) + kNewLauncherMark);
    fs::permissions(folder_.path() / "update" / "launcher.exe", fs::perms(0644));
    WriteFile(folder_.path() / "update" / "cef" / "libcef.so", "cef library");
    WriteFile(folder_.path() / "update" / "cef" / "locales" / "vi.pak", "vi pak");
    ASSERT_TRUE(WriteJsonStringList(folder_ / "update/cef_update.txt",
                                 {"cef/libcef.so", "cef/locales/vi.pak"}));
    appliedFiles_ = {{"launcher.exe", ReadFile(RECORD_STUB) + kNewLauncherMark},
                     {"cef/libcef.so", "cef library"},
                     {"cef/locales/vi.pak", "vi pak"}};
    WriteAppliedMap(folder_.path(), appliedFiles_);
    lockPath_ = folder_ / "instance.lock";
    ::setenv("STUB_LOCK_PATH", lockPath_.c_str(), 1);
    ::setenv("STUB_SETTLE_MS", "0", 1);
    waitMark_ = root_.path() + "/lock-looks.txt";
    ::setenv("STUB_WAIT_MARK", waitMark_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("STUB_LOCK_PATH");
    ::unsetenv("STUB_WAIT_MARK");
    ResetHandOverForTesting();
  }

  TempFolder root_;
  // A launcher folder whose path has blanks.
  struct Folder {
    fs::path base;
    const fs::path& path() const { return base; }
    std::string operator/(const std::string& name) const { return (base / name).string(); }
  } folder_{fs::path(root_.path()) / "Vandrel Launcher"};
  std::string lockPath_;
  std::string waitMark_;
  // What the applied map names: the staged files, as a finished apply left them.
  std::map<std::string, std::string> appliedFiles_;
};

TEST_F(HandOverTest, ConfirmedRestartReplacesTheLauncherPlacesFilesAndRestarts) {
  // The old launcher still holds its single-instance lock.
  const int lock = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

  ASSERT_TRUE(StartSelfUpdate("./launcher.exe", true, folder_.path().string()));
  EXPECT_FALSE(StartSelfUpdate("", true, folder_.path().string())) << "one hand-over per exit";
  ASSERT_TRUE(fs::exists(folder_.path() / "launcher_temp.exe"));

  // While the lock is held nothing is replaced: the copy has looked at the
  // lock twice (so it went round its waiting loop) and still left all alone.
  ASSERT_TRUE(WaitFor([&] {
    const std::string looks = ReadFile(waitMark_);
    return looks != "<missing>" && std::count(looks.begin(), looks.end(), '\n') >= 2;
  }));
  EXPECT_EQ(ReadFile(folder_.path() / "launcher.exe"), ReadFile(RECORD_STUB));
  EXPECT_TRUE(fs::exists(folder_.path() / "update/cef_update.txt"));

  ::close(lock);  // the old launcher ends
  const fs::path record = folder_.path() / "launcher.exe.record";
  ASSERT_TRUE(WaitFor([&] {
    return fs::exists(record) && !fs::exists(folder_.path() / "launcher_temp.exe");
  }));

  EXPECT_EQ(ReadFile(folder_.path() / "launcher.exe"), ReadFile(RECORD_STUB) + kNewLauncherMark);
  EXPECT_EQ(ModeOf(folder_.path() / "launcher.exe"), 0755u);
  EXPECT_FALSE(fs::exists(folder_.path() / "update/launcher.exe"));
  EXPECT_EQ(ReadFile(folder_.path() / "cef/libcef.so"), "cef library");
  EXPECT_EQ(ReadFile(folder_.path() / "cef/locales/vi.pak"), "vi pak");
  EXPECT_FALSE(fs::exists(folder_.path() / "update/cef")) << "its folders go with the files";
  EXPECT_FALSE(fs::exists(folder_.path() / "update/cef_update.txt"));
  // Restarted with no arguments, in the launcher folder, holding nothing.
  EXPECT_EQ(ReadFile(record), folder_.path().string() + "\nfds:0\n");
}

TEST_F(HandOverTest, ThreeEmptyArgumentsOnlyApplyTheListsAndDeleteTheCopy) {
  EXPECT_EQ(HandOverCommandLine("", false),
            (std::vector<std::string>{"./launcher_temp.exe", "replace", "", "", ""}));
  ASSERT_TRUE(StartSelfUpdate("", false, folder_.path().string()));
  ASSERT_TRUE(WaitFor([&] { return !fs::exists(folder_.path() / "launcher_temp.exe"); }));
  ASSERT_TRUE(WaitFor([&] { return !fs::exists(folder_.path() / "update/cef_update.txt"); }));
  EXPECT_EQ(ReadFile(folder_.path() / "launcher.exe"), ReadFile(RECORD_STUB));
  EXPECT_TRUE(fs::exists(folder_.path() / "update/launcher.exe"));
  EXPECT_EQ(ReadFile(folder_.path() / "cef/libcef.so"), "cef library");
  EXPECT_FALSE(fs::exists(folder_.path() / "launcher.exe.record"));
}

TEST_F(HandOverTest, AMissingSourceKeepsOnlyItsNameInTheList) {
  ASSERT_TRUE(WriteJsonStringList(folder_ / "update/cef_update.txt",
                               {"cef/libcef.so", "cef/gone.bin", "../escape.so", "cef/locales/vi.pak"}));
  WriteFile(folder_.path() / "update" / "../escape.so", "outside");
  appliedFiles_["cef/gone.bin"] = "gone";
  WriteAppliedMap(folder_.path(), appliedFiles_);
  HandOverOptions options;
  options.settleMs = 0;
  int fontsApplied = 0;
  options.applyFontUpdate = [&] { ++fontsApplied; };
  RunHandOver("", "", "", options, folder_.path().string());

  std::vector<std::string> left;
  ASSERT_TRUE(ReadJsonStringList(folder_ / "update/cef_update.txt", left));
  EXPECT_EQ(left, std::vector<std::string>{"cef/gone.bin"});
  EXPECT_EQ(ReadFile(folder_.path() / "cef/libcef.so"), "cef library");
  EXPECT_EQ(ReadFile(folder_.path() / "cef/locales/vi.pak"), "vi pak");
  EXPECT_FALSE(fs::exists(folder_.path().parent_path() / "escape.so"));
  EXPECT_EQ(fontsApplied, 1);
}

// A launcher apply writes its lists before it promotes its map; when the
// promotion fails (or a crash comes between), the lists name files that no
// finished apply recorded, and a later download may replace a staged file
// of an applied one. The hand-over places only what the applied map names
// with the staged file's MD5: the executable, the browser files and the
// fonts alike. What it leaves stays staged for the next run's re-check.
TEST_F(HandOverTest, OnlyFilesTheAppliedMapNamesWithTheirMd5AreHandedOver) {
  WriteFile(folder_.path() / "update" / "LomaN.ttf", "new loma");
  WriteFile(folder_.path() / "update" / "LomaB.ttf", "loma bold");
  ASSERT_TRUE(WriteJsonStringList(folder_ / "update/font_update.txt", {"LomaB.ttf", "LomaN.ttf"}));
  // Applied: the library and the bold font. The executable, the language
  // pack and the regular font were staged by an apply that then failed.
  WriteAppliedMap(folder_.path(), {{"launcher.exe", "the installed launcher's map entry"},
                                   {"cef/libcef.so", "cef library"},
                                   {"cef/locales/vi.pak", "an older vi pak"},
                                   {"LomaB.ttf", "loma bold"}});
  HandOverOptions options;
  options.settleMs = 0;
  std::vector<std::string> fontsListed;
  options.applyFontUpdate = [&] {
    ReadJsonStringList(folder_ / "update/font_update.txt", fontsListed);
  };
  RunHandOver("./update/launcher.exe", "./launcher.exe", "", options, folder_.path().string());

  // Compared as a whole: a mismatch of executables would print megabytes.
  EXPECT_TRUE(ReadFile(folder_.path() / "launcher.exe") == ReadFile(RECORD_STUB))
      << "a new executable the applied map does not name was put in place";
  EXPECT_TRUE(ReadFile(folder_.path() / "update/launcher.exe") ==
              ReadFile(RECORD_STUB) + kNewLauncherMark)
      << "kept staged for the re-check";
  EXPECT_EQ(ReadFile(folder_.path() / "cef/libcef.so"), "cef library");
  EXPECT_FALSE(fs::exists(folder_.path() / "cef/locales/vi.pak"));
  EXPECT_EQ(ReadFile(folder_.path() / "update/cef/locales/vi.pak"), "vi pak");
  EXPECT_FALSE(fs::exists(folder_.path() / "update/cef_update.txt"));
  EXPECT_EQ(fontsListed, std::vector<std::string>{"LomaB.ttf"});
  EXPECT_EQ(ReadFile(folder_.path() / "update/LomaN.ttf"), "new loma");
}

// A list that names an applied file and one of a failed apply, on a full
// disk: it cannot be rewritten with the applied name alone. Nothing acts on
// it then, neither the start (no pending update, no font) nor the hand-over;
// it waits whole, and the first start that can rewrite it hands over the
// applied file alone.
TEST_F(HandOverTest, AListThatCannotBeCleanedIsNotActedOnUntilItCanBe) {
  WriteFile(folder_.path() / "update" / "LomaB.ttf", "loma bold");
  WriteFile(folder_.path() / "update" / "LomaN.ttf", "loma regular of a failed apply");
  ASSERT_TRUE(WriteJsonStringList(folder_ / "update/font_update.txt", {"LomaB.ttf", "LomaN.ttf"}));
  WriteFile(folder_.path() / "update" / "cef" / "locales" / "vi.pak", "vi pak of a failed apply");
  fs::remove(folder_.path() / "update" / "launcher.exe");
  appliedFiles_["LomaB.ttf"] = "loma bold";
  WriteAppliedMap(folder_.path(), appliedFiles_);
  HandOverOptions options;
  options.settleMs = 0;
  std::vector<std::vector<std::string>> fontUpdates;  // the list each font update found
  options.applyFontUpdate = [&] {
    fontUpdates.emplace_back();
    ReadJsonStringList(folder_ / "update/font_update.txt", fontUpdates.back());
  };
  {
    test_support::ScopedFailurePoint fullDisk("write-list");
    const PendingHandOver pending = ResumeInterruptedHandOver(folder_.path().string());
    EXPECT_FALSE(pending.cefUpdatePending);
    EXPECT_FALSE(pending.fontUpdatePending);
    RunHandOver("", "", "", options, folder_.path().string());
    std::vector<std::string> left;
    ASSERT_TRUE(ReadJsonStringList(folder_ / "update/cef_update.txt", left));
    EXPECT_EQ(left, (std::vector<std::string>{"cef/libcef.so", "cef/locales/vi.pak"})) << "kept whole";
    EXPECT_FALSE(fs::exists(folder_.path() / "cef"));
    EXPECT_TRUE(fontUpdates.empty());
  }

  const PendingHandOver pending = ResumeInterruptedHandOver(folder_.path().string());
  EXPECT_TRUE(pending.cefUpdatePending);
  EXPECT_TRUE(pending.fontUpdatePending);
  RunHandOver("", "", "", options, folder_.path().string());
  EXPECT_EQ(ReadFile(folder_.path() / "cef/libcef.so"), "cef library");
  EXPECT_FALSE(fs::exists(folder_.path() / "cef/locales/vi.pak"));
  EXPECT_EQ(ReadFile(folder_.path() / "update/cef/locales/vi.pak"), "vi pak of a failed apply");
  EXPECT_EQ(fontUpdates, std::vector<std::vector<std::string>>{{"LomaB.ttf"}});
  EXPECT_EQ(ReadFile(folder_.path() / "update/LomaN.ttf"), "loma regular of a failed apply");
}

TEST_F(HandOverTest, TheLockWaitIsBounded) {
  HandOverOptions options;
  options.settleMs = 4000;
  options.lockWaitLimitMs = 30000;
  options.lockPollMs = 100;
  int slept = 0;
  int polls = 0;
  options.sleep = [&](int ms) { slept += ms; };
  options.oldLauncherRunning = [&] { ++polls; return true; };  // never released
  RunHandOver("", "", "", options, folder_.path().string());
  EXPECT_EQ(slept, 4000 + 30000);
  EXPECT_EQ(polls, 300);
}

TEST_F(HandOverTest, ARestartTargetWithoutAFolderIsTakenFromTheLauncherFolderNotPath) {
  // A program of the same name earlier in PATH must never run instead.
  const fs::path bin = fs::path(root_.path()) / "bin";
  WriteFile(bin / "launcher.exe", "#!/bin/sh\ntouch \"$PWD/decoy-ran\"\n");
  fs::permissions(bin / "launcher.exe", fs::perms(0755));
  const char* previous = std::getenv("PATH");
  const std::string oldPath = previous ? previous : "";
  ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
  HandOverOptions options;
  options.settleMs = 0;
  RunHandOver("", "", "launcher.exe", options, folder_.path().string());
  ::setenv("PATH", oldPath.c_str(), 1);

  const fs::path record = folder_.path() / "launcher.exe.record";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(record); }));
  EXPECT_EQ(ReadFile(record), folder_.path().string() + "\nfds:0\n");
  EXPECT_FALSE(fs::exists(folder_.path() / "decoy-ran"));
}

// What a start finds of a hand-over that never ran or was killed, or of a
// launcher apply that wrote its lists and then failed (or crashed) before
// its map was promoted: only what the applied map names with the staged
// file's MD5 is pending; everything else staged stays for the re-check.
TEST(ResumeInterruptedHandOver, FinishesWhatIsStagedAndDropsTheRest) {
  const std::string installed = "installed launcher";
  const std::string newer = "newer launcher";
  // The applied map names each listed file with these bytes.
  enum class Listed { kNone, kApplied, kNotInMap, kOtherBytes };
  struct Case {
    const char* name;
    const char* stagedExe;   // update/launcher.exe; null: none
    const char* mapNames;    // the applied map's "launcher.exe" MD5 is of this; null: not named
    bool cefList, cefFileStaged, fontList;
    Listed listed;
    PendingHandOver expected;
    bool stagedExeKept, tempExeKept;
  } cases[] = {
      {"executable the applied map names", "newer launcher", "newer launcher", false, false, false,
       Listed::kNone, {true, false, false}, true, true},
      {"partial download", "newer lau", "newer launcher", false, false, false, Listed::kNone,
       {false, false, false}, true, false},
      {"executable of an older map", "newer launcher", "installed launcher", false, false, false,
       Listed::kNone, {false, false, false}, true, false},
      {"executable already in place", "installed launcher", "installed launcher", false, false,
       false, Listed::kNone, {false, false, false}, false, false},
      {"no applied map", "newer launcher", nullptr, false, false, false, Listed::kNone,
       {false, false, false}, true, false},
      {"browser list with its files", nullptr, nullptr, true, true, false, Listed::kApplied,
       {false, true, false}, false, true},
      {"browser list whose files are gone", nullptr, nullptr, true, false, false, Listed::kApplied,
       {false, false, false}, false, false},
      {"font list with its font", nullptr, nullptr, false, false, true, Listed::kApplied,
       {false, false, true}, false, true},
      {"lists of an apply whose map was not promoted", "newer launcher", nullptr, true, true, true,
       Listed::kNotInMap, {false, false, false}, true, false},
      {"lists whose staged files are not the applied ones", nullptr, nullptr, true, true, true,
       Listed::kOtherBytes, {false, false, false}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path root = folder.path();
    WriteFile(root / "launcher.exe", installed);
    WriteFile(root / "launcher_temp.exe", "copy of a killed hand-over");
    WriteFile(root / ".launcher_version_map.txt.tmp", "half a map");
    WriteFile(root / "update" / ".cef_update.txt.tmpAb12Cd", "half a list");
    if (c.stagedExe) WriteFile(root / "update/launcher.exe", c.stagedExe);
    std::map<std::string, std::string> applied;
    if (c.mapNames) applied["launcher.exe"] = c.mapNames;
    if (c.listed == Listed::kApplied) applied.insert({{"cef/a.pak", "pak"}, {"LomaN.ttf", "font"}});
    if (c.listed == Listed::kOtherBytes) {
      applied.insert({{"cef/a.pak", "older pak"}, {"LomaN.ttf", "older font"}});
    }
    if (!applied.empty()) WriteAppliedMap(root, applied);
    if (c.cefList) {
      ASSERT_TRUE(WriteJsonStringList((root / "update/cef_update.txt").string(), {"cef/a.pak"}));
    }
    if (c.cefFileStaged) WriteFile(root / "update/cef/a.pak", "pak");
    if (c.fontList) {
      ASSERT_TRUE(WriteJsonStringList((root / "update/font_update.txt").string(), {"LomaN.ttf"}));
      WriteFile(root / "update/LomaN.ttf", "font");
    }

    const PendingHandOver pending = ResumeInterruptedHandOver(root.string());
    EXPECT_EQ(pending.launcherReplaced, c.expected.launcherReplaced);
    EXPECT_EQ(pending.cefUpdatePending, c.expected.cefUpdatePending);
    EXPECT_EQ(pending.fontUpdatePending, c.expected.fontUpdatePending);
    EXPECT_EQ(fs::exists(root / "update/launcher.exe"), c.stagedExeKept);
    EXPECT_EQ(fs::exists(root / "launcher_temp.exe"), c.tempExeKept)
        << "a killed hand-over's copy goes when nothing is pending";
    EXPECT_EQ(fs::exists(root / "update/cef_update.txt"), c.expected.cefUpdatePending);
    EXPECT_EQ(fs::exists(root / "update/font_update.txt"), c.expected.fontUpdatePending);
    EXPECT_EQ(fs::exists(root / "update/cef/a.pak"), c.cefFileStaged) << "staged files stay";
    EXPECT_EQ(fs::exists(root / "update/LomaN.ttf"), c.fontList) << "staged files stay";
    EXPECT_EQ(ReadFile(root / "launcher.exe"), installed) << "nothing is installed at start";
    EXPECT_FALSE(fs::exists(root / ".launcher_version_map.txt.tmp"));
    EXPECT_FALSE(fs::exists(root / "update" / ".cef_update.txt.tmpAb12Cd"));
  }
}

}  // namespace
