// The XDG autostart entry that makes the desktop start the launcher at login
// (the auto-start registry value is mirrored here).
#pragma once

#include <string>

namespace platform {

// UserConfigHome()/autostart/ZVKLauncher.desktop
std::string AutostartEntryPath();
// The desktop-entry Exec value that runs executable as one argument.
std::string AutostartExecValue(const std::string& executable);
// Writes the entry atomically; true when it is in place.
bool WriteAutostartEntry(const std::string& executable);
// True when no entry exists afterwards.
bool RemoveAutostartEntry();

}  // namespace platform
