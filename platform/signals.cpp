/*
 * Sets SIGPIPE to ignored, so a broken-pipe write returns an error.
 */
#include "platform/signals.h"

#include <csignal>

namespace platform {

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace platform
