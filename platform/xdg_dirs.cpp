/*
 * Resolves the user's config and data folders from the XDG variables, HOME or the password
 * database, and the launcher's folder below the config one.
 */
#include "platform/xdg_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform {

namespace {

std::string HomeDir() {
  const char* home = std::getenv("HOME");
  // A relative or unset HOME falls back to the passwd entry, then to /tmp.
  if (home && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
      result->pw_dir) {
    return result->pw_dir;
  }
  return "/tmp";
}

std::string BaseDir(const char* variable, const char* fallbackBelowHome) {
  const char* value = std::getenv(variable);
  // For example, with XDG_CONFIG_HOME relative and HOME=/home/u, the result is /home/u/.config.
  if (value && value[0] == '/') return value;
  return HomeDir() + fallbackBelowHome;
}

}  // namespace

std::string UserConfigHome() { return BaseDir("XDG_CONFIG_HOME", "/.config"); }
std::string UserDataHome() { return BaseDir("XDG_DATA_HOME", "/.local/share"); }
std::string LauncherConfigDir() { return UserConfigHome() + "/ZVKLauncher"; }

}  // namespace platform
