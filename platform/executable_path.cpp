/*
 * Finds the running executable through the /proc/self/exe link and takes its folder from the text
 * before the last slash.
 */
#include "platform/executable_path.h"

#include <unistd.h>

#include <vector>

namespace platform {

std::string GetExecutablePath() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    // readlink neither terminates nor reports a cut; a result that fills the buffer may be cut, so
    // the buffer doubles (256, then 512) and the read repeats.
    if (static_cast<size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

std::string GetCurrentModuleDirectory() {
  const std::string path = GetExecutablePath();
  const size_t slash = path.rfind('/');
  if (path.empty() || slash == std::string::npos) return "./";
  return path.substr(0, slash + 1);
}

bool ChangeCurrentDirectory(const std::string& folder) { return chdir(folder.c_str()) == 0; }

}  // namespace platform
