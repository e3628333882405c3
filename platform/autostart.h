// The XDG autostart entry that makes the desktop start the launcher at login
// (the auto-start registry value is mirrored here).
#pragma once

#include <string>

namespace platform {

// UserConfigHome()/autostart/ZVKLauncher.desktop
std::string AutostartEntryPath();
// The desktop-entry Exec value that runs executable as one argument.
std::string AutostartExecValue(const std::string& executable);
// The name of the application icon in the user's icon theme.
inline constexpr char kAutostartIconName[] = "zvklauncher";
// UserDataHome()/icons/hicolor/<size>x<size>/apps/zvklauncher.png
std::string AutostartIconPath(int size);
// Writes the entry atomically; true when it is in place (also when its
// folder could not be flushed). The application icon linked into the
// executable is written into the user's icon theme first, and the entry
// names it (Icon=) when at least one size is there.
bool WriteAutostartEntry(const std::string& executable);
// True when no entry exists afterwards.
bool RemoveAutostartEntry();

}  // namespace platform
