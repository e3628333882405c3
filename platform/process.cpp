#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/crash_point.h"

extern char** environ;

namespace platform {

namespace {

// Why a start failed, from the error of the spawn (which reports the
// child's failed exec). ENOENT names a program that is not there, except
// for a program file that exists: then its "#!" line names an interpreter
// that is missing (or the working folder is gone), and the program is
// there but cannot be run.
SpawnFailure FailureOf(int error, const std::string& program) {
  struct stat info {};
  const bool named = program.find('/') != std::string::npos;
  if (error == ENOENT && (!named || ::stat(program.c_str(), &info) != 0)) return SpawnFailure::kNotFound;
  return SpawnFailure::kCannotRun;
}

// Returns the child's pid, or -1 with the failure.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& workingDir,
            SpawnFailure& failure) {
  failure = SpawnFailure::kNotFound;
  if (argv.empty() || argv[0].empty()) return -1;
  // A mount mounted "noexec" refuses the exec of a program that is there.
  struct stat info {};
  if (FailurePoint("noexec", argv[0]) && ::stat(argv[0].c_str(), &info) == 0) {
    failure = SpawnFailure::kCannotRun;
    return -1;
  }
  failure = SpawnFailure::kCannotRun;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  bool ready = posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
  if (ready && !workingDir.empty()) {
    ready = posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str()) == 0;
  }
  // The child starts with no signal blocked and every signal at its default,
  // whatever this process set up for itself.
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  ready = ready && posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
          posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
          posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
  pid_t pid = -1;
  if (ready) {
    // posix_spawnp searches PATH only for a name without "/".
    const int error = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    if (error != 0) {
      pid = -1;
      failure = FailureOf(error, argv[0]);
    }
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int WaitForExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

bool SpawnDetached(const std::vector<std::string>& argv, const std::string& workingDir,
                   SpawnFailure* failure) {
  SpawnFailure why = SpawnFailure::kNone;
  const pid_t pid = Spawn(argv, workingDir, why);
  if (failure != nullptr) *failure = pid < 0 ? why : SpawnFailure::kNone;
  if (pid < 0) return false;
  try {
    std::thread([pid] { WaitForExit(pid); }).detach();
  } catch (const std::system_error&) {
    // Without a waiter the child stays a zombie until this process ends;
    // it runs all the same.
  }
  return true;
}

int SpawnAndWait(const std::vector<std::string>& argv, const std::string& workingDir) {
  SpawnFailure failure = SpawnFailure::kNone;
  const pid_t pid = Spawn(argv, workingDir, failure);
  return pid < 0 ? -1 : WaitForExit(pid);
}

bool IsWebUrl(const std::string& url) {
  auto startsWithNoCase = [&url](const std::string& prefix) {
    if (url.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  size_t hostStart = 0;
  if (startsWithNoCase("https://")) {
    hostStart = 8;
  } else if (startsWithNoCase("http://")) {
    hostStart = 7;
  } else {
    return false;
  }
  if (hostStart >= url.size() || url[hostStart] == '/' || url[hostStart] == '?' ||
      url[hostStart] == '#') {
    return false;
  }
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  return true;
}

bool OpenUrlInBrowser(const std::string& url) {
  if (!IsWebUrl(url)) return false;
  return SpawnDetached({"xdg-open", url});
}

}  // namespace platform
