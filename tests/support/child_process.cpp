/*
 * Starts a program with its stdout and stderr joined on one pipe, reads that pipe on demand into
 * output_, and reaps the child with waitpid. ReadMore is the only reader, used by WaitForOutput
 * and by Wait to drain the pipe. Exited and Wait share exited_ and exitCode_, so the child is
 * reaped once. Kill and the destructor act only on a child not yet reaped.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace test_support {

namespace {
constexpr int kSilenceLimitMs = 60000;  // guards against a hung child only
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment) {
  // The given entries go first, and an inherited variable is copied only when no given entry
  // starts with its name and "=". So STUB_SETTLE_MS=5 replaces an inherited STUB_SETTLE_MS instead
  // of appearing twice.
  std::vector<std::string> env = environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    const std::string name(*entry, equals ? equals - *entry : std::strlen(*entry));
    bool overridden = false;
    for (const std::string& own : environment) overridden |= own.rfind(name + "=", 0) == 0;
    if (!overridden) env.emplace_back(*entry);
  }
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  int pipeFds[2];
  // O_CLOEXEC keeps both ends out of other programs this process starts; the dup2 onto 1 and 2
  // gives the child copies without the flag. On failure pid_ stays -1, so started() is false.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed, or reading would never see end of output after the
  // child exits.
  close(pipeFds[1]);
  outputFd_ = pipeFds[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !exited_) {
    Kill(SIGKILL);
    Wait();
  }
  if (outputFd_ >= 0) close(outputFd_);
}

bool ChildProcess::ReadMore() {
  pollfd wait{outputFd_, POLLIN, 0};
  if (poll(&wait, 1, kSilenceLimitMs) <= 0) return false;
  char buffer[4096];
  ssize_t got;
  do {
    got = read(outputFd_, buffer, sizeof(buffer));
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  output_.append(buffer, static_cast<size_t>(got));
  return true;
}

bool ChildProcess::WaitForOutput(const std::string& text, size_t from) {
  if (outputFd_ < 0) return false;
  while (output_.find(text, from) == std::string::npos) {
    if (!ReadMore()) return false;
  }
  return true;
}

int ChildProcess::Wait() {
  if (pid_ <= 0) return -1;
  // Drain the output so a chatty child never blocks on a full pipe, and so
  // output() is whole also after Exited found the child gone.
  while (outputFd_ >= 0 && ReadMore()) {
  }
  if (exited_) return exitCode_;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  exited_ = true;
  // A death by signal maps above 128, e.g. SIGKILL (9) gives 137.
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return exitCode_;
}

bool ChildProcess::Exited() {
  if (pid_ <= 0 || exited_) return true;
  int status = 0;
  pid_t ended;
  while ((ended = waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (ended != pid_) return false;
  exited_ = true;
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

void ChildProcess::Kill(int signal) {
  if (pid_ > 0 && !exited_) kill(pid_, signal);
}

}  // namespace test_support
