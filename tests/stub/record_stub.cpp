// A stand-in program for process tests. Run with "replace" and three paths
// it is the hand-over copy (waits shortened through the environment);
// otherwise it records how it was started, in "<own name>.record" in its
// working folder: the working folder, then each argument on its own line.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/lock_probe.h"
#include "update/self_update.h"

namespace {

int EnvInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value ? std::atoi(value) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "replace") {
    HandOverOptions options;
    options.settleMs = EnvInt("STUB_SETTLE_MS", 0);
    options.lockWaitLimitMs = EnvInt("STUB_LOCK_WAIT_MS", 30000);
    options.lockPollMs = 20;
    if (const char* lock = std::getenv("STUB_LOCK_PATH")) {
      const std::string lockPath = lock;
      // Each look that finds the lock held adds a line to STUB_WAIT_MARK, so
      // a test can see the copy waiting instead of sleeping a guessed time.
      const char* mark = std::getenv("STUB_WAIT_MARK");
      const std::string markPath = mark ? mark : "";
      options.oldLauncherRunning = [lockPath, markPath] {
        const bool held = platform::IsFileLockHeld(lockPath);
        if (held && !markPath.empty()) std::ofstream(markPath, std::ios::app) << "held\n";
        return held;
      };
    }
    RunReplaceMode(argv[2], argv[3], argv[4], options);
  }
  const std::string cwd = std::filesystem::current_path().string();
  const std::string name = std::filesystem::path(argv[0]).filename().string();
  const std::string record = name + ".record";
  // Descriptors this process was given besides the standard three (the
  // listing itself holds one).
  int inherited = -1;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    if (std::atoi(entry.path().filename().c_str()) > 2) ++inherited;
  }
  {
    std::ofstream out(record + ".part", std::ios::binary);
    out << cwd << "\n";
    for (int i = 1; i < argc; ++i) out << argv[i] << "\n";
    out << "fds:" << inherited << "\n";
  }
  std::filesystem::rename(record + ".part", record);
  return 0;
}
