/*
 * Tests the process helpers: SpawnAndWait runs a program with its arguments passed unsplit,
 * optionally in a given folder, and returns the exit code, 128 plus the signal number for a killed
 * child, or -1 when the start fails. SpawnDetached starts without waiting, can report why a start
 * failed, and its children are still reaped. The child must inherit no stray descriptors and no
 * blocked signals, and IsWebUrl accepts only absolute http or https URLs. Output files go to a
 * per-test TempFolder.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/failure_point.h"
#include "tests/support/temp_folder.h"

namespace {

using test_support::ReadFile;
using test_support::TempFolder;

TEST(Process, ArgumentsArriveUnsplitAndEmptyOnesAreKept) {
  TempFolder temp;
  const std::string out = temp / "args.txt";
  // printf repeats its format for each argument: one line per argument.
  ASSERT_EQ(platform::SpawnAndWait({"/bin/sh", "-c", "printf '[%s]\\n' \"$@\" > \"$0\"", out, "",
                                    "a b", "", "'; rm -rf /'", ""}),
            0);
  // The quoted rm command arrives as one literal argument, showing that no shell splits or
  // interprets the list.
  EXPECT_EQ(ReadFile(out), "[]\n[a b]\n[]\n['; rm -rf /']\n[]\n");
}

TEST(Process, ChildRunsInTheGivenFolder) {
  TempFolder temp;
  ASSERT_EQ(platform::SpawnAndWait({"/bin/sh", "-c", "pwd > here.txt"}, temp.path()), 0);
  // Compared with the canonical path, as the temporary folder may be reached through symbolic
  // links.
  EXPECT_EQ(ReadFile(temp / "here.txt"),
            std::filesystem::canonical(temp.path()).string() + "\n");
}

TEST(Process, ExitCodesAndFailuresToStart) {
  EXPECT_EQ(platform::SpawnAndWait({"/bin/sh", "-c", "exit 7"}), 7);
  // kill -9 sends signal 9 to the shell itself, so the result is 128 + 9 = 137.
  EXPECT_EQ(platform::SpawnAndWait({"/bin/sh", "-c", "kill -9 $$"}), 128 + 9);
  // A missing program, an empty argument list and a missing working folder all give -1.
  EXPECT_EQ(platform::SpawnAndWait({"/nonexistent/program"}), -1);
  EXPECT_EQ(platform::SpawnAndWait({}), -1);
  EXPECT_EQ(platform::SpawnAndWait({"/bin/true"}, "/nonexistent/folder"), -1);
  EXPECT_FALSE(platform::SpawnDetached({"/nonexistent/program"}));
}

// Why a start failed: a program that is not there, or one the system will
// not run. A "#!" line naming a missing interpreter fails with the same
// error as a missing program, yet the program is there.
TEST(Process, TellsAMissingProgramFromOneTheSystemWillNotRun) {
  TempFolder temp;
  auto program = [&](const char* name, const std::string& bytes, mode_t mode) {
    const std::string path = temp / name;
    EXPECT_TRUE(test_support::WriteFile(path, bytes));
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    return path;
  };
  using platform::SpawnFailure;
  struct Case {
    std::string path;
    const char* fault;
    SpawnFailure failure;
  } cases[] = {
      {program("runs", "#!/bin/sh\nexit 0\n", 0755), "", SpawnFailure::kNone},
      {temp / "missing", "", SpawnFailure::kNotFound},
      {"no-such-program-of-the-launcher", "", SpawnFailure::kNotFound},
      {program("no-run-bits", "#!/bin/sh\nexit 0\n", 0644), "", SpawnFailure::kCannotRun},
      {program("no-format", "neither a program nor a script\n", 0755), "", SpawnFailure::kCannotRun},
      {program("bad-interpreter", "#!/nonexistent/interpreter\n", 0755), "", SpawnFailure::kCannotRun},
      {temp / "runs", "noexec", SpawnFailure::kCannotRun},
      {temp / "missing", "noexec", SpawnFailure::kNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.fault);
    test_support::ScopedFailurePoint fault(c.fault);
    // Starts at kNotFound so that a successful start must overwrite it with kNone.
    SpawnFailure failure = SpawnFailure::kNotFound;
    // With the "noexec" failure point armed, an existing program reports kCannotRun while a
    // missing one still reports kNotFound.
    EXPECT_EQ(platform::SpawnDetached({c.path}, temp.path(), &failure), c.failure == SpawnFailure::kNone);
    EXPECT_EQ(failure, c.failure);
  }
}

TEST(Process, ChildInheritsNoDescriptorsOfOurs) {
  TempFolder temp;
  // A descriptor opened without close-on-exec, as a careless library would.
  const int opened = open((temp / "leak").c_str(), O_CREAT | O_RDWR, 0600);
  ASSERT_GE(opened, 0);
  // F_DUPFD gives the lowest free descriptor at or above 100 without close-on-exec, so the leak
  // sits at a number the child would not otherwise have open.
  const int leaky = fcntl(opened, F_DUPFD, 100);
  close(opened);
  ASSERT_GE(leaky, 100);
  const std::string out = temp / "fds.txt";
  ASSERT_EQ(platform::SpawnAndWait({"/bin/sh", "-c", "ls /proc/self/fd > \"$0\"", out}), 0);
  close(leaky);
  const std::string listing = ReadFile(out);
  // Searching for "\n<n>\n" matches the number only as a whole line of the listing.
  EXPECT_EQ(listing.find("\n" + std::to_string(leaky) + "\n"), std::string::npos) << listing;
}

TEST(Process, ChildStartsWithNoSignalBlocked) {
  TempFolder temp;
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  // SIGTERM is blocked in the calling thread; a mask set there passes into a child unless the
  // spawn resets it.
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
  const std::string out = temp / "status.txt";
  const int result =
      platform::SpawnAndWait({"/bin/sh", "-c", "grep SigBlk /proc/self/status > \"$0\"", out});
  // Put back before the assertion, so a failure does not leave SIGTERM blocked for later tests.
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(ReadFile(out), "SigBlk:\t0000000000000000\n");
}

TEST(Process, DetachedChildrenAreReaped) {
  TempFolder temp;
  const std::string marker = temp / "ran";
  // Writing to ".tmp" and then renaming makes the marker appear only once it holds the whole pid.
  ASSERT_TRUE(platform::SpawnDetached({"/bin/sh", "-c", "echo $$ > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"",
                                       marker}));
  while (!std::filesystem::exists(marker)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // $$ is the shell's own pid, the process that must be reaped.
  const std::string proc = "/proc/" + std::to_string(std::stoi(ReadFile(marker)));
  // Once reaped the pid's /proc entry disappears; a zombie keeps it.
  while (std::filesystem::exists(proc)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  SUCCEED();
}

TEST(Process, OnlyAbsoluteWebUrlsAreOpened) {
  struct Case {
    const char* url;
    bool web;
  };
  // The scheme is matched without regard to case, a host is required, and spaces, control
  // characters, option-like text and other schemes are refused.
  const Case cases[] = {
      {"https://example.com/news?id=1", true},
      {"HTTP://example.com", true},
      {"http://example.com", true},
      {"https://", false},
      {"https:///path", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"example.com", false},
      {"-e http://example.com", false},
      {"--help", false},
      {"https://exa mple.com", false},
      {"https://example.com/\n", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::IsWebUrl(c.url), c.web) << c.url;
  EXPECT_FALSE(platform::OpenUrlInBrowser("file:///etc/passwd"));
}

}  // namespace
