#include "platform/autostart.h"

#include <cerrno>
#include <span>
#include <string_view>
#include <unistd.h>

#include "platform/files.h"
#include "platform/resources.h"
#include "platform/xdg_dirs.h"

namespace platform {

namespace {
std::string AutostartDir() { return UserConfigHome() + "/autostart"; }

// Writes every linked size of the application icon into the user's icon
// theme; true when at least one is in place.
bool InstallAppIcon() {
  bool any = false;
  for (int size : kAppIconSizes) {
    const std::span<const unsigned char> png = FindAppIcon(size);
    if (png.empty()) continue;
    const std::string path = AutostartIconPath(size);
    const std::string folder = path.substr(0, path.rfind('/'));
    const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
    if (MakeDirectories(folder) && PlaceFileAtomic(path, bytes, 0644) != WriteOutcome::kNotWritten) {
      any = true;
    }
  }
  return any;
}
}  // namespace

std::string AutostartEntryPath() { return AutostartDir() + "/ZVKLauncher.desktop"; }

std::string AutostartIconPath(int size) {
  const std::string dimension = std::to_string(size) + "x" + std::to_string(size);
  return UserDataHome() + "/icons/hicolor/" + dimension + "/apps/" + kAutostartIconName + ".png";
}

std::string AutostartExecValue(const std::string& executable) {
  // Desktop-entry quoting: the argument in double quotes with ", `, $ and the
  // backslash escaped by a backslash; then the key file's own escaping doubles every
  // backslash, writes line breaks and tabs as \n, \r, \t (a raw line break would
  // end the value), and "%" is written "%%" (field codes).
  std::string quoted = "\"";
  for (char c : executable) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\\') {
      value += "\\\\";
    } else if (c == '\n') {
      value += "\\n";
    } else if (c == '\r') {
      value += "\\r";
    } else if (c == '\t') {
      value += "\\t";
    } else if (c == '%') {
      value += "%%";
    } else {
      value += c;
    }
  }
  return value;
}

bool WriteAutostartEntry(const std::string& executable) {
  // An icon that cannot be written only leaves the entry without one.
  const bool icon = InstallAppIcon();
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=ZVKLauncher\n"
      "Exec=" + AutostartExecValue(executable) + "\n";
  if (icon) entry += std::string("Icon=") + kAutostartIconName + "\n";
  entry += "X-GNOME-Autostart-enabled=true\n";
  // In place is in force: the desktop reads it at the next login, flushed
  // or not.
  return MakeDirectories(AutostartDir(), 0700) &&
         PlaceFileAtomic(AutostartEntryPath(), entry) != WriteOutcome::kNotWritten;
}

bool RemoveAutostartEntry() {
  return ::unlink(AutostartEntryPath().c_str()) == 0 || errno == ENOENT;
}

}  // namespace platform
