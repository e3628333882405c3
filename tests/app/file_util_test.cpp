/*
 * Tests for the launcher's path and file helpers, each run against its own temporary folders: path
 * normalising and splitting, string splitting, date and time text, the fixed working folders,
 * recursive file listing, whole-file reads and writes, folder creation, free disk space and
 * starting a program. Each test builds its own inputs, so the tests need no order among
 * themselves. The RunProcess test writes and marks executable a shell script, then relies on
 * WaitForFile to see the output that script leaves behind.
 */
#include "app/util/file_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/util/process_util.h"
#include "app/util/text_util.h"
#include "platform/executable_path.h"
#include "platform/files.h"
#include "tests/support/temp_folder.h"

namespace {

using test_support::ReadFile;
using test_support::TempFolder;
using test_support::WriteFile;

TEST(PathTexts, NormaliseAndSplit) {
  struct Case {
    const char* path;
    const char* withSeparator;     // NormalizeDirPathA and NormalizeDirPath(on)
    const char* withoutSeparator;  // NormalizeDirPath(off)
  };
  // Backslashes become slashes in both forms. With the separator on, a path that already ends in
  // one or more slashes is kept as it is, and an empty path becomes "./". With it off, every
  // trailing slash is stripped, so "///" and "/" end up empty while "." stays as it is.
  const Case cases[] = {
      {"C:/Games/x", "C:/Games/x/", "C:/Games/x"},
      {"a\\b\\", "a/b/", "a/b"},
      {"dir//", "dir//", "dir"},
      {"///", "///", ""},
      {"", "./", ""},
      {"/", "/", ""},
      {".", "./", "."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NormalizeDirPathA(c.path), c.withSeparator) << c.path;
    EXPECT_EQ(NormalizeDirPath(c.path, true), c.withSeparator) << c.path;
    EXPECT_EQ(NormalizeDirPath(c.path, false), c.withoutSeparator) << c.path;
  }

  struct Split {
    const char* path;
    bool ok;
    const char* folder;
    const char* name;
  };
  // Splitting happens at the last separator of either kind after backslashes become slashes, so
  // "dir/x\\y" gives "dir/x" and "y". A path with no separator, or whose only separator is its
  // first character, fails and leaves both outputs at their "-" sentinels. "a/" succeeds with an
  // empty name.
  const Split splits[] = {
      {"a/b/c.txt", true, "a/b", "c.txt"}, {"a\\b\\c.txt", true, "a/b", "c.txt"},
      {"a/", true, "a", ""},               {"dir/x\\y", true, "dir/x", "y"},
      {"/c.txt", false, "-", "-"},         {"c.txt", false, "-", "-"},
      {"", false, "-", "-"},
  };
  for (const auto& s : splits) {
    std::string folder = "-", name = "-";
    EXPECT_EQ(SplitPathA(s.path, folder, name), s.ok) << s.path;
    EXPECT_EQ(folder, s.folder) << s.path;
    EXPECT_EQ(name, s.name) << s.path;
  }
}

TEST(PathTexts, SplitString) {
  // The pieces replace whatever the vector held, as the "stale" entry shows. A trailing empty
  // piece is dropped ("a_" gives one piece), while leading and inner empty pieces are kept. So "_"
  // yields one empty piece and "" yields none.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"a_b_c", {"a", "b", "c"}}, {"a__b", {"a", "", "b"}}, {"a_", {"a"}},
      {"_a", {"", "a"}},          {"_", {""}},              {"abc", {"abc"}},
      {"", {}},
  };
  for (const auto& [text, expected] : cases) {
    std::vector<std::string> pieces = {"stale"};
    EXPECT_EQ(SplitString(text, "_", pieces), expected.size()) << text;
    EXPECT_EQ(pieces, expected) << text;
  }
  std::vector<std::string> pieces;
  // An empty delimiter splits nothing and returns zero.
  EXPECT_EQ(SplitString("a_b", "", pieces), 0u);
}

TEST(PathTexts, DateAndTime) {
  std::string date, time;
  FormatDateTimeStrings({2024, 3, 5, 7, 8, 9}, date, time);
  EXPECT_EQ(date, "2024-03-05");
  EXPECT_EQ(time, "07:08:09");
  // The year is padded to four characters with a space rather than a zero, while month, day and
  // clock fields are zero-padded to two: 999 becomes " 999".
  FormatDateTimeStrings({999, 12, 31, 23, 59, 0}, date, time);
  EXPECT_EQ(date, " 999-12-31");
  EXPECT_EQ(time, "23:59:00");
  // The current time gives the same fixed widths: ten characters for the date and eight for the
  // time.
  EXPECT_TRUE(GetDateTimeStrings(date, time));
  EXPECT_EQ(date.size(), 10u);
  EXPECT_EQ(time.size(), 8u);
}

TEST(WorkingFolders, AreRelativeToTheLauncher) {
  EXPECT_EQ(GetSaveDir(), "./save");
  EXPECT_EQ(GetUpdateDir(), "./update");
  EXPECT_EQ(GetExceptionDir(), "./exception");
  // "ZVK" is appended directly, so the module folder is expected to end with its separator.
  EXPECT_EQ(GetDefaultGameDir(), platform::GetCurrentModuleDirectory() + "ZVK");
}

TEST(ListFilesRecursive, OwnFilesFirstExclusionsAtEveryDepth) {
  TempFolder dir;
  std::string root = dir / "game";
  for (const char* folder : {"game/save", "game/sub/save", "game/sub/deep", "game/Save"}) {
    ASSERT_TRUE(platform::MakeDirectories(dir / folder));
  }
  for (const char* file : {"game/b.bin", "game/a.bin", "game/save/x", "game/sub/save/y",
                           "game/sub/deep/z", "game/sub/c", "game/Save/w"}) {
    ASSERT_TRUE(WriteFile(dir / file, "."));
  }
  // A link back up would loop for ever if it were followed.
  ASSERT_EQ(symlink(root.c_str(), (dir / "game/sub/loop").c_str()), 0);

  std::vector<std::string> files = {"p1", "p2", "p3"};
  // The five files found are appended after the three entries already there, and the return value
  // 8 matches the list's final size. Exclusions are compared case-sensitively, so "Save" is
  // listed, and they apply at every depth, so "sub/save" is skipped. The symlink "sub/loop" adds
  // nothing. The expected order puts a folder's own files, sorted, before the contents of its
  // subfolders, which are visited in byte order ("Save" before "sub").
  EXPECT_EQ(ListFilesRecursive(root, files, {"save", "update"}), 8);
  const std::vector<std::string> expected = {"p1", "p2", "p3", root + "/a.bin", root + "/b.bin",
                                             root + "/Save/w", root + "/sub/c",
                                             root + "/sub/deep/z"};
  EXPECT_EQ(files, expected);

  std::vector<std::string> untouched = {"keep"};
  // A missing root returns -1 and appends nothing.
  EXPECT_EQ(ListFilesRecursive(dir / "missing", untouched, {}), -1);
  EXPECT_EQ(untouched, std::vector<std::string>{"keep"});
}

TEST(Files, ReadWriteAndCreate) {
  TempFolder dir;
  std::string data = "untouched";
  // Neither a missing file nor a folder can be read, and a failed read leaves the output string as
  // it was.
  EXPECT_FALSE(ReadWholeFile(dir / "missing", data));
  EXPECT_FALSE(ReadWholeFile(dir.path(), data));
  EXPECT_EQ(data, "untouched");

  // The bytes include carriage returns, which must survive the round trip unchanged.
  const std::string bytes = "\xEF\xBB\xBF{\r\n}\n";
  EXPECT_TRUE(WriteBinaryFile(dir / "f.json", bytes));
  ASSERT_TRUE(ReadWholeFile(dir / "f.json", data));
  EXPECT_EQ(data, bytes);
  // Writing does not create missing parent folders.
  EXPECT_FALSE(WriteBinaryFile(dir / "no/folder/f.json", bytes));
  EXPECT_FALSE(platform::IsDirectory(dir / "no"));

  EXPECT_FALSE(CreateDirectories(""));
  // Backslashes count as separators when creating folders. Creating a folder that already exists
  // succeeds, while an empty path fails.
  EXPECT_TRUE(CreateDirectories(dir / "a\\b/c"));
  EXPECT_TRUE(IsDirectory(dir / "a/b/c"));
  EXPECT_TRUE(CreateDirectories(dir / "a/b/c"));
  // A path that runs through an existing regular file fails, and the file is not turned into a
  // folder.
  EXPECT_FALSE(CreateDirectories(dir / "f.json/sub"));
  EXPECT_FALSE(IsDirectory(dir / "f.json"));
}

TEST(Files, ReadStreamReportsAReadError) {
  std::istringstream good("bytes");
  std::string data = "old";
  // A successful read replaces the previous contents instead of appending to them.
  EXPECT_TRUE(ReadStream(good, data));
  EXPECT_EQ(data, "bytes");

  std::ifstream folder("/", std::ios::binary);  // opens, but reading fails
  ASSERT_TRUE(folder.is_open());
  // A stream that opened but cannot be read makes ReadStream report failure.
  EXPECT_FALSE(ReadStream(folder, data));
}

TEST(Files, DiskFreeBytes) {
  TempFolder dir;
  uint64_t total = 7, available = 7;
  // An empty path and a backslash network share both fail without touching the outputs, which keep
  // their starting value of 7.
  EXPECT_FALSE(GetDiskFreeBytes("", total, available));
  EXPECT_FALSE(GetDiskFreeBytes("\\\\server\\share", total, available));
  EXPECT_EQ(total, 7u);
  // A folder that does not exist yet still yields figures, as does a relative path, and available
  // never exceeds total.
  EXPECT_TRUE(GetDiskFreeBytes(dir / "not/created/yet", total, available));
  EXPECT_GT(total, 0u);
  EXPECT_LE(available, total);
  EXPECT_TRUE(GetDiskFreeBytes("relative/folder", total, available));
}

// Waits for a file the started program writes; the wait is bounded but no
// duration is asserted.
std::string WaitForFile(const std::string& path) {
  // Polls up to 1000 times at 10 ms intervals, about ten seconds in all, and returns as soon as
  // the text ends with a newline. The script renames out.tmp to out.txt only after writing it, so
  // out.txt appears complete. After the last attempt, whatever is there is returned so the
  // comparison can show it.
  for (int i = 0; i < 1000; ++i) {
    std::string text = ReadFile(path);
    if (!text.empty() && text.back() == '\n') return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ReadFile(path);
}

TEST(RunProcess, PassesEachArgumentWholeWithoutAShell) {
  TempFolder dir;
  ASSERT_TRUE(platform::MakeDirectories(dir / "game folder"));
  std::string program = dir / "game folder/KELD run.sh";
  // The script prints each argument in brackets, then its working folder, into out.tmp, and only
  // then renames the file to out.txt.
  ASSERT_TRUE(WriteFile(program,
                        "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > out.tmp\n"
                        "pwd >> out.tmp\nmv out.tmp out.txt\n"));
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  // Spaces, "$(...)" and ";" reach the script as three whole arguments, and the third parameter
  // sets its working folder. Because nothing parses them as shell text, the file x is never
  // created.
  RunProcess(program, {"a b", "$(touch x)", "c;d"}, dir / "game folder");
  EXPECT_EQ(WaitForFile(dir / "game folder/out.txt"),
            "[a b][$(touch x)][c;d]" + dir.path() + "/game folder\n");
  EXPECT_FALSE(platform::CanOpenFileForReading(dir / "game folder/x"));
  // An empty program name is only checked to return.
  RunProcess("", {"ignored"}, dir.path());
}

}  // namespace
