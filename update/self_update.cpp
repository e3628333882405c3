#include "update/self_update.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/util/json_util.h"
#include "app/util/safe_path.h"
#include "platform/executable_path.h"
#include "platform/files.h"
#include "platform/process.h"
#include "update/file_placement.h"

namespace {

std::atomic<bool> g_hand_over_started{false};

std::string InFolder(const std::string& folder, const std::string& name) {
  return folder + "/" + name;
}

void Sleep(const HandOverOptions& options, int ms) {
  if (ms <= 0) return;
  if (options.sleep) {
    options.sleep(ms);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

void WaitForOldLauncher(const HandOverOptions& options) {
  Sleep(options, options.settleMs);
  if (!options.oldLauncherRunning) return;
  const int step = options.lockPollMs > 0 ? options.lockPollMs : 100;
  for (int waited = 0; waited < options.lockWaitLimitMs && options.oldLauncherRunning();
       waited += step) {
    Sleep(options, step);
  }
}

}  // namespace

std::vector<std::string> HandOverCommandLine(const std::string& restartTarget,
                                             bool launcherReplaced) {
  const std::string source = launcherReplaced ? std::string("./update/") + kLauncherExeName : "";
  const std::string target = launcherReplaced ? std::string("./") + kLauncherExeName : "";
  return {std::string("./") + kLauncherTempExeName, "replace", source, target, restartTarget};
}

bool StartSelfUpdate(const std::string& restartTarget, bool launcherReplaced,
                     const std::string& launcherFolder) {
  if (g_hand_over_started.exchange(true)) return false;
  // A copy that cannot be made (an earlier hand-over still runs from it)
  // leaves the existing one, which is started all the same.
  platform::CopyFileAtomic(InFolder(launcherFolder, kLauncherExeName),
                           InFolder(launcherFolder, kLauncherTempExeName));
  return platform::SpawnDetached(HandOverCommandLine(restartTarget, launcherReplaced),
                                        launcherFolder);
}

bool HandOverStarted() { return g_hand_over_started.load(); }

void ResetHandOverForTesting() { g_hand_over_started.store(false); }

bool ApplyCefUpdate(const std::string& launcherFolder) {
  const std::string updateFolder = InFolder(launcherFolder, "update");
  const std::string listPath = InFolder(updateFolder, kCefListName);
  std::vector<std::string> names;
  if (!ReadJsonStringList(listPath, names)) return true;
  std::vector<std::string> failed;
  for (const std::string& name : names) {
    if (!IsSafeRelativePath(name)) continue;  // never placed, never kept
    if (!PlaceFile(updateFolder, launcherFolder, name, name)) {
      failed.push_back(name);
      continue;
    }
    platform::RemoveFile(InFolder(updateFolder, name));
  }
  if (failed.empty()) {
    platform::RemoveFile(listPath);
    return true;
  }
  WriteJsonStringList(listPath, failed);
  return false;
}

void RunHandOver(const std::string& source, const std::string& target,
                 const std::string& restartTarget, const HandOverOptions& options,
                 const std::string& launcherFolder) {
  WaitForOldLauncher(options);
  if (!source.empty() && !target.empty()) {
    const auto at = [&](const std::string& path) {
      return std::filesystem::path(path).is_absolute() ? path : InFolder(launcherFolder, path);
    };
    if (platform::CopyFileAtomic(at(source), at(target))) platform::RemoveFile(at(source));
  }
  ApplyCefUpdate(launcherFolder);
  if (options.applyFontUpdate) options.applyFontUpdate();
  if (!restartTarget.empty()) {
    // Started as RunProcess starts a program: a relative name is taken from
    // the launcher folder, never looked up in PATH (which starts with the
    // updated "cef" folder).
    std::filesystem::path program = restartTarget;
    if (program.is_relative()) {
      std::error_code error;
      program = std::filesystem::absolute(launcherFolder, error) / program;
    }
    platform::SpawnDetached({program.lexically_normal().string()}, launcherFolder);
  }
}

void SelfDelete() {
  const std::string self = platform::GetExecutablePath();
  if (std::filesystem::path(self).filename() == kLauncherTempExeName) platform::RemoveFile(self);
  std::_Exit(0);
}

void RunReplaceMode(const std::string& source, const std::string& target,
                    const std::string& restartTarget, const HandOverOptions& options) {
  RunHandOver(source, target, restartTarget, options);
  SelfDelete();
}
