#include "platform/autostart.h"

#include <cerrno>
#include <unistd.h>

#include "platform/files.h"
#include "platform/xdg_dirs.h"

namespace platform {

namespace {
std::string AutostartDir() { return UserConfigHome() + "/autostart"; }
}  // namespace

std::string AutostartEntryPath() { return AutostartDir() + "/ZVKLauncher.desktop"; }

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
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=ZVKLauncher\n"
      "Exec=" + AutostartExecValue(executable) + "\n"
      "X-GNOME-Autostart-enabled=true\n";
  return MakeDirectories(AutostartDir(), 0700) && WriteFileAtomic(AutostartEntryPath(), entry);
}

bool RemoveAutostartEntry() {
  return ::unlink(AutostartEntryPath().c_str()) == 0 || errno == ENOENT;
}

}  // namespace platform
