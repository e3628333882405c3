// Where the running executable lives, and the process's current folder.
#pragma once

#include <string>

namespace platform {

// The full path of the running executable (/proc/self/exe); empty when it
// cannot be read.
std::string GetExecutablePath();
// The folder of the running executable, ending in "/"; "./" when unknown.
std::string GetCurrentModuleDirectory();
// Makes folder the current directory; false when that failed.
bool ChangeCurrentDirectory(const std::string& folder);

}  // namespace platform
