#include "update/self_update.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/util/json_util.h"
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
  EXPECT_FALSE(fs::exists(folder_.path() / "update/cef/libcef.so"));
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

}  // namespace
