// Process-wide signal dispositions.
#pragma once

namespace platform {

// A peer that closes a socket mid-write must end that write with an error,
// not the process: SIGPIPE is ignored for the whole process.
void IgnoreBrokenPipe();

}  // namespace platform
