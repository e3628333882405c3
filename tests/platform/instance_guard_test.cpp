/*
 * Tests InstanceGuard: only one guard per name and folder is held at a time, and only the holder
 * listens on the Unix socket "<name>.sock" in that folder, where another guard's show request runs
 * the holder's callback. The tests check that destroying the holder frees the guard, that requests
 * arrive only between StartListening and StopListening, that any payload but "show" (with or
 * without a trailing newline) is dropped, that connections from another uid are dropped, and that
 * InstanceGuardFolder refuses a runtime folder others may write to. Each test uses its own
 * TempFolder.
 */
#include "platform/instance_guard.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "tests/support/temp_folder.h"

namespace {

using test_support::TempFolder;

// Polls every 2 ms with no time limit, so a notice that never comes hangs the test instead of
// failing it.
void WaitUntil(const std::function<bool()>& done) {
  while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Sends raw bytes to the guard's socket, as a foreign client would.
void SendRaw(const std::string& socketPath, const std::string& bytes) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // MSG_NOSIGNAL makes a write to a socket the listener already closed return an error instead of
  // raising SIGPIPE, which would end the test program.
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

TEST(InstanceGuard, SecondHolderIsRefusedUntilTheFirstIsGone) {
  TempFolder temp;
  // Held through a unique_ptr so reset() can destroy the holder halfway through the test.
  auto first = std::make_unique<platform::InstanceGuard>("guard", temp.path());
  platform::InstanceGuard second("guard", temp.path());
  ASSERT_TRUE(first->Acquire());
  EXPECT_FALSE(second.Acquire());
  EXPECT_FALSE(second.StartListening([] {})) << "only the holder listens";
  // Destruction alone must free the guard; no release call is made.
  first.reset();
  EXPECT_TRUE(second.Acquire());
}

TEST(InstanceGuard, ShowReachesTheFirstOnlyWhileItListens) {
  TempFolder temp;
  platform::InstanceGuard first("guard", temp.path());
  platform::InstanceGuard second("guard", temp.path());
  ASSERT_TRUE(first.Acquire());
  // Acquiring does not open the socket; only StartListening does.
  EXPECT_FALSE(second.SendShowRequest()) << "no window yet: nobody listens";

  std::atomic<int> shows{0};
  ASSERT_TRUE(first.StartListening([&shows] { ++shows; }));
  ASSERT_TRUE(second.SendShowRequest());
  WaitUntil([&] { return shows == 1; });

  // After StopListening the connection is refused, so the send fails and the count stays at 1.
  first.StopListening();
  EXPECT_FALSE(second.SendShowRequest());
  EXPECT_EQ(shows, 1);
}

TEST(InstanceGuard, AnythingButShowIsDropped) {
  TempFolder temp;
  platform::InstanceGuard first("guard", temp.path());
  ASSERT_TRUE(first.Acquire());
  std::atomic<int> shows{0};
  ASSERT_TRUE(first.StartListening([&shows] { ++shows; }));
  const std::string socketPath = temp / "guard.sock";
  // Each payload goes over its own connection; "show\nshow" shows that a second line makes the
  // whole request invalid.
  for (const char* bad : {"", "SHOW", "show2", "shows", "start 1", "show\nshow"}) SendRaw(socketPath, bad);
  // Connections are served in order: once the last one counted, every bad
  // one before it was read and dropped.
  SendRaw(socketPath, "show\n");
  WaitUntil([&] { return shows >= 1; });
  EXPECT_EQ(shows, 1);
}

TEST(InstanceGuard, RequestsFromAnotherUserAreDropped) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  TempFolder temp;
  // Lets the other uid pass through the folder to reach the socket.
  chmod(temp.path().c_str(), 0755);
  platform::InstanceGuard first("guard", temp.path());
  ASSERT_TRUE(first.Acquire());
  std::atomic<int> shows{0};
  ASSERT_TRUE(first.StartListening([&shows] { ++shows; }));
  const std::string socketPath = temp / "guard.sock";
  // Let the other user reach the socket at all; the peer check must refuse.
  ASSERT_EQ(chmod(socketPath.c_str(), 0666), 0);

  // The group is changed before the user, as a process that has given up root may no longer change
  // its group.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit codes 2 and 3 tell the parent's assertion which step failed.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) _exit(3);
    // The listener may already have hung up on us: that is the refusal.
    send(fd, "show", 4, MSG_NOSIGNAL);
    // _exit skips the exit handlers and test framework state the child inherited from the parent.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // A valid request from our own uid; served after the child's connection, so a count of exactly 1
  // shows the child's "show" was dropped.
  SendRaw(socketPath, "show");
  WaitUntil([&] { return shows >= 1; });
  EXPECT_EQ(shows, 1);
}

TEST(InstanceGuard, FallbackFolderIsPrivate) {
  TempFolder temp;
  // An empty string stands for unset, so a variable that was set to empty comes back unset.
  const std::string saved = getenv("XDG_RUNTIME_DIR") ? getenv("XDG_RUNTIME_DIR") : "";
  // A runtime folder others may write into is not used.
  chmod(temp.path().c_str(), 0777);
  setenv("XDG_RUNTIME_DIR", temp.path().c_str(), 1);
  const std::string folder = platform::InstanceGuardFolder();
  // Restored before any assertion, since a failing ASSERT returns early and would leave the
  // variable pointing at the temporary folder.
  if (saved.empty()) {
    unsetenv("XDG_RUNTIME_DIR");
  } else {
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  }
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder, temp.path());
  struct stat info {};
  ASSERT_EQ(lstat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // Masking with 077 keeps the group and other permission bits, which must all be clear.
  EXPECT_EQ(info.st_mode & 077, 0u);
  EXPECT_EQ(info.st_uid, getuid());
}

}  // namespace
