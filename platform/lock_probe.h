// Looking at another process's lock without touching it.
#pragma once

#include <string>

namespace platform {

// True while some process holds an flock() lock on path. Only looks (through
// /proc/locks); never takes the lock, so it cannot race the holder's
// successor for it.
bool IsFileLockHeld(const std::string& path);

}  // namespace platform
