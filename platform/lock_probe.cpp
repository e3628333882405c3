/*
 * Tells whether some process holds an flock lock on a file: the file's device and inode are
 * compared with every FLOCK line of /proc/locks.
 */
#include "platform/lock_probe.h"

#include "platform/files.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <sstream>

namespace platform {

bool IsFileLockHeld(const std::string& path) {
  struct stat info {};
  // A missing file, or an unreadable /proc/locks, is reported as not locked.
  if (::stat(path.c_str(), &info) != 0) return false;
  std::string text;
  if (!ReadWholeFile("/proc/locks", text)) return false;
  std::istringstream locks(text);
  std::string line;
  while (std::getline(locks, line)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 00:1a:5678 0 EOF"; waiters ("1: ->
    // FLOCK ...") hold nothing.
    std::istringstream fields(line);
    std::string number, kind, mode, access, pid, device;
    if (!(fields >> number >> kind) || kind != "FLOCK") continue;
    if (!(fields >> mode >> access >> pid >> device)) continue;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    // The field is parsed as hex major, hex minor and decimal inode; a line that does not parse
    // into all three is skipped.
    if (std::sscanf(device.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
    if (inode == info.st_ino && major == ::major(info.st_dev) && minor == ::minor(info.st_dev)) {
      return true;
    }
  }
  return false;
}

}  // namespace platform
