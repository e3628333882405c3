// Starting other programs: posix_spawn with an argument vector, never a
// shell. Children inherit no descriptors beyond stdin, stdout and stderr,
// and every child is reaped.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Why a program did not start.
enum class SpawnFailure {
  kNone,
  kNotFound,  // no such program: the file named is not there (or none in PATH)
  // It is there, but the system will not run it: no run permission, a
  // "noexec" mount, no format it knows, a "#!" line naming a missing
  // interpreter, a working folder that is gone, no room for a process.
  kCannotRun,
};

// Starts argv[0] (searched in PATH only when it holds no "/") with argv as
// its arguments, in workingDir (the current folder when empty), and does not
// wait for it; a background waiter reaps it. False when it could not start,
// with the reason in failure when given.
bool SpawnDetached(const std::vector<std::string>& argv, const std::string& workingDir = {},
                   SpawnFailure* failure = nullptr);

// Starts the program like SpawnDetached and waits for it. Returns its exit
// code, 128 + the signal number when a signal ended it, -1 when it could not
// start.
int SpawnAndWait(const std::vector<std::string>& argv, const std::string& workingDir = {});

// True for an absolute http or https URL with a host and no blanks or
// control characters: the only addresses handed to the desktop's browser.
bool IsWebUrl(const std::string& url);

// Opens an absolute http/https URL in the user's browser (xdg-open, the URL
// as one argument). Anything else is dropped; false then.
bool OpenUrlInBrowser(const std::string& url);

}  // namespace platform
