#include "platform/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/crash_point.h"
#include "platform/process.h"
#include "tests/support/descriptors.h"
#include "tests/support/failure_point.h"
#include "tests/support/file_tree.h"
#include "tests/support/temp_folder.h"

namespace {

using test_support::ReadFile;
using test_support::TempFolder;
using test_support::WriteFile;

std::vector<std::string> Names(const std::string& folder) {
  std::vector<platform::DirectoryEntry> entries;
  EXPECT_TRUE(platform::ListDirectory(folder, entries));
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

TEST(AtomicWrite, CreatesAndReplacesKeepingTheMode) {
  TempFolder dir;
  std::string target = dir / "file.json";
  ASSERT_TRUE(platform::WriteFileAtomic(target, "first\n"));
  EXPECT_EQ(ReadFile(target), "first\n");
  EXPECT_EQ(ModeOf(target), 0644u);

  ASSERT_EQ(chmod(target.c_str(), 0755), 0);
  ASSERT_TRUE(platform::WriteFileAtomic(target, std::string("a\0b\r\n", 5)));
  EXPECT_EQ(ReadFile(target), std::string("a\0b\r\n", 5));
  EXPECT_EQ(ModeOf(target), 0755u);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"file.json"});  // no temporary left
}

TEST(AtomicWrite, AnAbandonedWriteLeavesTheOldFile) {
  TempFolder dir;
  std::string target = dir / "setting.json";
  ASSERT_TRUE(WriteFile(target, "old"));
  {
    platform::AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(target));
    ASSERT_TRUE(writer.Write("new but incomplete", 18));
  }  // destroyed without Commit, as after a failed write
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"setting.json"});
}

TEST(AtomicWrite, TheNextWriteTakesOverWhatACrashedWriteLeft) {
  TempFolder dir;
  const std::string target = dir / "registry.json";
  ASSERT_TRUE(WriteFile(target, "old"));
  ASSERT_TRUE(WriteFile(dir / ".registry.json.tmp", std::string(100000, 'x')));
  ASSERT_TRUE(platform::WriteFileAtomic(target, "new"));
  EXPECT_EQ(ReadFile(target), "new");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"registry.json"});
}

TEST(AtomicWrite, TwoWritersOfOneTargetBothFinish) {
  TempFolder dir;
  const std::string target = dir / "list.txt";
  platform::AtomicFileWriter first, second;
  ASSERT_TRUE(first.Open(target));
  ASSERT_TRUE(second.Open(target));  // the first holds the usual name
  ASSERT_TRUE(first.Write("first", 5));
  ASSERT_TRUE(second.Write("second", 6));
  // A sweep meanwhile leaves both alone.
  platform::RemoveInterruptedWrites(dir.path(), {"list.txt"});
  ASSERT_TRUE(first.Commit());
  ASSERT_TRUE(second.Commit());
  EXPECT_EQ(ReadFile(target), "second");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"list.txt"});
}

TEST(AtomicWrite, ACrashInsideACopyLeavesTheOldFileAndTheNextCopyCleansUp) {
  TempFolder dir;
  const std::string source = dir / "big.bin";
  const std::string target = dir / "placed.bin";
  ASSERT_TRUE(WriteFile(source, std::string(300000, 'n')));
  ASSERT_TRUE(WriteFile(target, "old"));
  // Forked, so the child copies in this very folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        platform::ArmCrashPoint("copy");
        platform::CopyFileAtomic(source, target);
      },
      ::testing::KilledBySignal(SIGKILL), "crash point: copy");
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{".placed.bin.tmp", "big.bin", "placed.bin"}))
      << "what the crash left";
  ASSERT_TRUE(platform::CopyFileAtomic(source, target));
  EXPECT_EQ(ReadFile(target), std::string(300000, 'n'));
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"big.bin", "placed.bin"}));
}

TEST(CrashPoint, ArmedForALaterPassEndsTheProcessAtThatPass) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        platform::ArmCrashPoint("placed", 3);
        for (int pass = 1; pass <= 5; ++pass) {
          std::fprintf(stderr, "pass %d\n", pass);
          platform::CrashPoint("copy");  // another point counts no pass
          platform::CrashPoint("placed");
        }
      },
      ::testing::KilledBySignal(SIGKILL), "pass 2\npass 3\ncrash point: placed\n$");
}

TEST(RemoveInterruptedWrites, RemovesWhatCrashedWritesOfTheNamedFilesLeftAndNothingElse) {
  TempFolder dir;
  for (const char* name : {".a.json.tmp", ".b.bin.tmpAb12Cd", ".other.dat.tmp", "a.json",
                           ".hidden", "a.json.tmp", ".b.bin.tmpAB", ".tmp", "..tmp"}) {
    ASSERT_TRUE(WriteFile(dir / name, "x"));
  }
  platform::AtomicFileWriter live;
  ASSERT_TRUE(live.Open(dir / "live.json"));
  platform::RemoveInterruptedWrites(dir.path(), {"a.json", "b.bin", "live.json"});
  EXPECT_EQ(Names(dir.path()),
            (std::vector<std::string>{"..tmp", ".b.bin.tmpAB", ".hidden", ".live.json.tmp",
                                      ".other.dat.tmp", ".tmp", "a.json", "a.json.tmp"}))
      << "another program's files and a live writer's stay";
  ASSERT_TRUE(live.Write("{}", 2));
  EXPECT_TRUE(live.Commit()) << "a live writer's file is left to it";
}

TEST(AtomicWrite, FailsInAMissingFolder) {
  TempFolder dir;
  EXPECT_FALSE(platform::WriteFileAtomic(dir / "missing/file", "x"));
  EXPECT_FALSE(platform::WriteFileAtomic(dir.path() + "/", "x"));
}

// A rename whose folder cannot be flushed is no success, yet the new file
// is in place: the outcome tells that from a write that never got there.
TEST(AtomicWrite, TellsAFileInPlaceButNotFlushedFromNone) {
  TempFolder dir;
  const std::string target = dir / "EnvConfig.json";
  EXPECT_EQ(platform::PlaceFileAtomic(target, "durable"), platform::WriteOutcome::kDurable);
  {
    test_support::ScopedFailurePoint flushFails("sync-folder");
    EXPECT_EQ(platform::PlaceFileAtomic(target, "in place"), platform::WriteOutcome::kInPlaceNotFlushed);
    EXPECT_EQ(ReadFile(target), "in place");
    EXPECT_FALSE(platform::WriteFileAtomic(target, "again"));
    EXPECT_EQ(ReadFile(target), "again");
    EXPECT_EQ(platform::PlaceFileAtomic(dir / "missing/file", "x"), platform::WriteOutcome::kNotWritten);
  }
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"EnvConfig.json"});
}

TEST(ReadWholeFile, RefusesAFolderAndKeepsTheOutput) {
  TempFolder dir;
  std::string data = "untouched";
  EXPECT_FALSE(platform::ReadWholeFile(dir.path(), data));
  EXPECT_FALSE(platform::ReadWholeFile(dir / "missing", data));
  EXPECT_EQ(data, "untouched");
  ASSERT_TRUE(WriteFile(dir / "f", ""));
  EXPECT_TRUE(platform::ReadWholeFile(dir / "f", data));
  EXPECT_EQ(data, "");
}

TEST(ListDirectory, SortsAndNeverCallsALinkToAFolderAFolder) {
  TempFolder dir;
  ASSERT_TRUE(WriteFile(dir / "b.txt", "b"));
  ASSERT_TRUE(platform::MakeDirectory(dir / "a"));
  ASSERT_EQ(symlink((dir / "b.txt").c_str(), (dir / "c-file-link").c_str()), 0);
  ASSERT_EQ(symlink(dir.path().c_str(), (dir / "d-folder-link").c_str()), 0);
  ASSERT_EQ(symlink((dir / "gone").c_str(), (dir / "e-broken").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "f-pipe").c_str(), 0600), 0);

  std::vector<platform::DirectoryEntry> entries;
  ASSERT_TRUE(platform::ListDirectory(dir.path(), entries));
  using K = platform::EntryKind;
  const std::pair<const char*, K> expected[] = {{"a", K::kDirectory},      {"b.txt", K::kFile},
                                                {"c-file-link", K::kFile}, {"d-folder-link", K::kOther},
                                                {"e-broken", K::kOther},   {"f-pipe", K::kOther}};
  ASSERT_EQ(entries.size(), std::size(expected));
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, expected[i].first);
    EXPECT_EQ(entries[i].kind, expected[i].second) << entries[i].name;
  }
  EXPECT_FALSE(platform::ListDirectory(dir / "missing", entries));
}

// Every way the launcher opens a file or a socket leaves it close-on-exec: a
// process another part of the program starts inherits none of them.
TEST(CloseOnExec, EveryOpeningHelper) {
  TempFolder folder;
  ASSERT_TRUE(WriteFile(folder / "in", "bytes"));
  platform::OutputFile output;
  ASSERT_TRUE(output.Create(folder / "out"));
  platform::InputFile input;
  ASSERT_TRUE(input.Open(folder / "in"));
  std::FILE* stream = platform::OpenReadStream(folder / "in");
  ASSERT_NE(stream, nullptr);
  const auto files = test_support::DescriptorsUnder(folder.path());
  std::fclose(stream);
  EXPECT_EQ(files.size(), 3u);
  for (const auto& open : files) EXPECT_TRUE(open.closeOnExec) << open.target;

  auto closeOnExec = [](int fd) { return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; };
  const int socket = platform::OpenSocket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(socket, 0);
  EXPECT_TRUE(closeOnExec(socket));
  ::close(socket);
  // What a library opens on its own is made so afterwards.
  int pair[2] = {-1, -1};
  platform::MarkOpenedCloseOnExec([&] { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0); });
  EXPECT_TRUE(closeOnExec(pair[0]));
  EXPECT_TRUE(closeOnExec(pair[1]));
  ::close(pair[0]);
  ::close(pair[1]);
}

// Writes go straight to the file; one that cannot be placed fails at once.
TEST(OutputFile, WritesThroughAndReportsAFullDisk) {
  TempFolder folder;
  ASSERT_TRUE(WriteFile(folder / "f", "old and longer"));
  platform::OutputFile file;
  ASSERT_TRUE(file.Create(folder / "f"));  // truncated
  ASSERT_TRUE(file.Write("new", 3));
  EXPECT_EQ(ReadFile(folder / "f"), "new");
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.Write("x", 1));
  EXPECT_FALSE(file.Create(folder.path()));  // a folder
  EXPECT_FALSE(file.Create(folder / "missing/f"));
  ASSERT_TRUE(file.Create("/dev/full"));
  EXPECT_FALSE(file.Write("x", 1));
}

// A file continued keeps the bytes asked for and nothing after them; one
// that holds fewer, or none, is not continued.
TEST(OutputFile, ContinuesAfterTheBytesKept) {
  TempFolder folder;
  ASSERT_TRUE(WriteFile(folder / "f", "kept, then stale"));
  platform::OutputFile file;
  ASSERT_TRUE(file.Continue(folder / "f", 4));
  ASSERT_TRUE(file.Write(" and more", 9));
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(ReadFile(folder / "f"), "kept and more");
  EXPECT_FALSE(file.Continue(folder / "f", 14));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadFile(folder / "f"), "kept and more");
  EXPECT_FALSE(file.Continue(folder / "missing", 0));
  EXPECT_FALSE(file.Continue(folder.path(), 0));  // a folder
}

TEST(MakeDirectories, CreatesEveryLevel) {
  TempFolder dir;
  EXPECT_TRUE(platform::MakeDirectories(dir / "x/y/z"));
  EXPECT_TRUE(platform::IsDirectory(dir / "x/y/z"));
  ASSERT_TRUE(WriteFile(dir / "file", ""));
  EXPECT_FALSE(platform::MakeDirectories(dir / "file/sub"));
  EXPECT_FALSE(platform::MakeDirectories(""));
}

// The folders on the way up from each taken file go while they are empty,
// deepest first; the top, folders that still hold something, folders off
// those ways and anything a path could name outside the top all stay.
TEST(RemoveEmptiedFolders, RemovesOnlyTheEmptiedFoldersOnTheWayUpToTheTop) {
  TempFolder dir;
  const std::string top = dir / "update";
  for (const char* folder : {"update/untouched", "outside", "elsewhere", "escape"}) {
    ASSERT_TRUE(platform::MakeDirectories(dir / folder));
  }
  for (const char* file : {"update/kept/other.dat", "update/mixed/held/y.dat", "update/top.dat"}) {
    ASSERT_TRUE(platform::MakeDirectories(dir / std::filesystem::path(file).parent_path().string()));
    ASSERT_TRUE(WriteFile(dir / file, "stays"));
  }
  ASSERT_TRUE(platform::MakeDirectories(dir / "update/deep/er/est"));
  ASSERT_TRUE(platform::MakeDirectories(dir / "update/mixed/gone"));
  ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "update/link").c_str()), 0);

  platform::RemoveEmptiedFolders(top, {
                                          top + "/deep/er/est/x.dat",
                                          top + "/kept/one.dat",
                                          top + "/mixed/gone/x.dat",
                                          top + "/link/x.dat",       // a link is not a folder
                                          top + "/../escape/x.dat",  // not below the top
                                          top + "/./untouched/x.dat",
                                          dir / "elsewhere/x.dat",
                                          top + "/top.dat",
                                      });
  EXPECT_EQ(test_support::EntriesUnder(dir.path()),
            (std::vector<std::string>{"elsewhere", "escape", "outside", "update", "update/kept",
                                      "update/kept/other.dat", "update/link", "update/mixed",
                                      "update/mixed/held", "update/mixed/held/y.dat",
                                      "update/top.dat", "update/untouched"}));

  // An emptied top stays itself.
  std::filesystem::remove_all(top);
  ASSERT_TRUE(platform::MakeDirectories(dir / "update/a/b"));
  platform::RemoveEmptiedFolders(top + "/", {top + "/a/b/x.dat"});
  EXPECT_EQ(Names(top), std::vector<std::string>{});
}

// Root writes everywhere chmod can forbid, so the refusals come from paths
// no one can write: below a regular file, and in the kernel's own folders.
TEST(CanWriteInFolder, CreatesWhatIsMissingAndLeavesOnlyTheFolder) {
  TempFolder dir;
  ASSERT_TRUE(WriteFile(dir / "file", "x"));
  ASSERT_TRUE(platform::MakeDirectories(dir / "full"));
  ASSERT_TRUE(WriteFile(dir / "full/kept.dat", "kept"));
  struct Case {
    std::string path;
    bool writable;
  };
  const Case cases[] = {
      {dir / "new/levels/Vandrel", true},
      {dir / "full", true},
      {dir / "file", false},
      {dir / "file/Vandrel", false},
      {dir / "file/Vandrel/deeper", false},
      {"/proc", false},
      {"/proc/launcher/Vandrel", false},
      {"/sys", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::CanWriteInFolder(c.path), c.writable);
  }
  EXPECT_EQ(Names(dir / "new/levels/Vandrel"), std::vector<std::string>{}) << "the check's file is gone";
  EXPECT_EQ(Names(dir / "full"), std::vector<std::string>{"kept.dat"});
  EXPECT_EQ(ReadFile(dir / "full/kept.dat"), "kept");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"file", "full", "new"}));
  EXPECT_EQ(ReadFile(dir / "file"), "x");
}

// By the mode alone, as root may run anything with one run bit: a file
// lacks them until its owner and whoever may read it may run it.
TEST(RunBits, AreAddedWhereverTheFileIsReadableAndKeepTheOtherBits) {
  TempFolder dir;
  struct Case {
    mode_t mode;
    bool lacks;
    mode_t mended;
  };
  const Case cases[] = {
      {0644, true, 0755}, {0600, true, 0700}, {0640, true, 0750}, {04644, true, 04755},
      {0755, false, 0755}, {0700, false, 0700}, {0711, false, 0711}, {0744, true, 0755},
  };
  const std::string file = dir / "KELD.exe";
  ASSERT_TRUE(WriteFile(file, "game"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    EXPECT_EQ(platform::LacksRunBits(file), c.lacks);
    EXPECT_TRUE(platform::AddRunBits(file));
    EXPECT_EQ(ModeOf(file), c.mended);
    EXPECT_FALSE(platform::LacksRunBits(file));
  }
  EXPECT_EQ(ReadFile(file), "game");
  EXPECT_FALSE(platform::LacksRunBits(dir / "missing"));
  EXPECT_FALSE(platform::LacksRunBits(dir.path())) << "a folder is no file";
  EXPECT_FALSE(platform::AddRunBits(dir / "missing"));

  // Refused, or answered with success by a mount that changes nothing.
  for (const char* fault : {"set-run-bits", "ignore-modes"}) {
    SCOPED_TRACE(fault);
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    {
      test_support::ScopedFailurePoint failed(fault);
      EXPECT_FALSE(platform::AddRunBits(file));
    }
    EXPECT_EQ(ModeOf(file), 0644u);
    EXPECT_TRUE(platform::LacksRunBits(file));
  }
}

// Whether a file runs is the system's answer, not its mode bits: one its
// owner may run (0744 on a mount with fixed modes) runs without a change;
// one with every bit on a "noexec" mount does not; one without bits runs
// once it has them, unless the mount refuses or ignores the change.
TEST(RunnableFiles, AreWhatTheSystemRunsAfterTheBitsWereGivenWhereNeeded) {
  TempFolder dir;
  const std::string file = dir / "KELD.exe";
  ASSERT_TRUE(WriteFile(file, "game"));
  struct Case {
    mode_t mode;
    const char* fault;
    bool runnable;
    mode_t after;
  };
  const Case cases[] = {
      {0744, "", true, 0744},
      {0744, "ignore-modes", true, 0744},
      {0700, "no-mode-changes", true, 0700},
      {0644, "", true, 0755},
      {0644, "ignore-modes", false, 0644},
      {0644, "set-run-bits", false, 0644},
      {0644, "no-mode-changes", false, 0644},
      {0755, "noexec", false, 0755},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.fault);
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    test_support::ScopedFailurePoint fault(c.fault);
    EXPECT_EQ(platform::MakeFileRunnable(file), c.runnable);
    EXPECT_EQ(platform::CanRunFile(file), c.runnable);
    EXPECT_EQ(ModeOf(file), c.after);
  }
  EXPECT_FALSE(platform::MakeFileRunnable(dir / "missing"));
  EXPECT_FALSE(platform::MakeFileRunnable(dir.path())) << "a folder is no file";
}

// A file system without mode changes at all (fchmod answers ENOSYS) still
// takes files: a written, copied or renamed file is placed with the mode it
// has there.
TEST(AtomicWrite, AFileSystemWithoutModeChangesTakesTheFilesAllTheSame) {
  TempFolder dir;
  ASSERT_TRUE(WriteFile(dir / "source.bin", "bytes"));
  ASSERT_TRUE(WriteFile(dir / "staged.bin", "staged"));
  test_support::ScopedFailurePoint noModes("no-mode-changes");
  EXPECT_TRUE(platform::WriteFileAtomic(dir / "tmp_version_map.txt", "{}", 0644));
  EXPECT_EQ(ReadFile(dir / "tmp_version_map.txt"), "{}");
  EXPECT_TRUE(platform::CopyFileAtomic(dir / "source.bin", dir / "copy.bin"));
  EXPECT_EQ(ReadFile(dir / "copy.bin"), "bytes");
  EXPECT_EQ(platform::RenameFlushedFile(dir / "staged.bin", dir / "placed.bin"), platform::MoveResult::kMoved);
  EXPECT_EQ(ReadFile(dir / "placed.bin"), "staged");
}

// The folder check tells a folder that takes files from one that takes
// them but could never run a program placed there, and leaves nothing
// behind either way: its file goes, and so do the levels it created for a
// refused folder.
TEST(CheckFolder, TellsAFolderThatRunsNoFilesAndLeavesNothingBehind) {
  TempFolder dir;
  using platform::FolderUse;
  struct Case {
    const char* fault;
    bool runFiles;
    FolderUse use;
  } cases[] = {
      {"", true, FolderUse::kTakesFiles},
      {"noexec", false, FolderUse::kTakesFiles},
      {"noexec", true, FolderUse::kRunsNoFiles},
      {"no-mode-changes", true, FolderUse::kRunsNoFiles},
      {"write-in-folder", true, FolderUse::kTakesNoFiles},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + (c.runFiles ? " run" : ""));
    {
      test_support::ScopedFailurePoint fault(c.fault);
      EXPECT_EQ(platform::CheckFolder(dir / "new/Vandrel", c.runFiles), c.use);
    }
    if (c.use == FolderUse::kTakesFiles) {
      EXPECT_EQ(Names(dir / "new/Vandrel"), std::vector<std::string>{});
      std::filesystem::remove_all(dir / "new");
    }
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{});
  }
  EXPECT_EQ(platform::CheckFolder("", true), FolderUse::kTakesNoFiles);
}

// A real "noexec" mount, where this machine lets the test mount one (root
// with mount rights; skipped elsewhere): the folder check, the runnable
// check and the start all refuse a program there whatever its bits.
TEST(CheckFolder, ARealNoexecMountRunsNothing) {
  TempFolder dir;
  const std::string mountPoint = dir / "noexec";
  ASSERT_TRUE(platform::MakeDirectories(mountPoint));
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_NOEXEC | MS_NOSUID | MS_NODEV, "size=1m") != 0) {
    GTEST_SKIP() << "no mount rights here";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{mountPoint};
  EXPECT_EQ(platform::CheckFolder(mountPoint + "/Vandrel", true), platform::FolderUse::kRunsNoFiles);
  EXPECT_EQ(platform::CheckFolder(mountPoint + "/Vandrel", false), platform::FolderUse::kTakesFiles);
  const std::string game = mountPoint + "/Vandrel/KELD.exe";
  ASSERT_TRUE(WriteFile(game, "#!/bin/sh\nexit 0\n"));
  ASSERT_EQ(chmod(game.c_str(), 0755), 0);
  EXPECT_FALSE(platform::MakeFileRunnable(game));
  platform::SpawnFailure failure = platform::SpawnFailure::kNone;
  EXPECT_FALSE(platform::SpawnDetached({game}, mountPoint, &failure));
  EXPECT_EQ(failure, platform::SpawnFailure::kCannotRun);
}

TEST(DiskSpace, UsesTheNearestExistingAncestor) {
  TempFolder dir;
  struct statvfs info {};
  ASSERT_EQ(statvfs(dir.path().c_str(), &info), 0);
  uint64_t total = 0, available = 0;
  ASSERT_TRUE(platform::GetDiskSpace(dir / "not/yet/there", total, available));
  EXPECT_EQ(total, uint64_t(info.f_blocks) * info.f_frsize);
  EXPECT_GT(total, 0u);
  EXPECT_LE(available, total);
  EXPECT_FALSE(platform::GetDiskSpace("relative/path", total, available));
}

}  // namespace
