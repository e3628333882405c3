#include "update/self_update.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/fonts.h"
#include "app/util/file_util.h"
#include "app/util/json_util.h"
#include "app/util/md5.h"
#include "app/util/safe_path.h"
#include "platform/crash_point.h"
#include "platform/executable_path.h"
#include "platform/files.h"
#include "platform/process.h"
#include "update/file_placement.h"
#include "update/version_map.h"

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
  platform::CrashPoint("handover-wait");
  Sleep(options, options.settleMs);
  if (!options.oldLauncherRunning) return;
  const int step = options.lockPollMs > 0 ? options.lockPollMs : 100;
  for (int waited = 0; waited < options.lockWaitLimitMs && options.oldLauncherRunning();
       waited += step) {
    Sleep(options, step);
  }
}

// True when the list still has files to place; a list whose files are all
// gone (or that cannot be read) is removed.
bool KeepListWithStagedFiles(const std::string& updateFolder, const char* listName) {
  if (!StagedNames(updateFolder, listName).empty()) return true;
  platform::RemoveFile(InFolder(updateFolder, listName));
  return false;
}

// The launcher map in launcherFolder, the one a finished apply promoted;
// empty when there is none or it cannot be read.
VersionMap AppliedLauncherMap(const std::string& launcherFolder) {
  std::string text, error;
  VersionMap applied;
  if (!ReadWholeFile(InFolder(launcherFolder, kLauncherMapFile), text) ||
      !ParseVersionMap(text, applied, error)) {
    applied.clear();
  }
  return applied;
}

// The file's MD5, empty when it cannot be read.
std::string Md5OfFile(const std::string& path) {
  std::string md5;
  uint32_t size = 0;
  return ComputeFileMd5(path, md5, size) ? md5 : std::string();
}

// Only a file that a finished apply recorded is ever handed over: the
// applied map names it with this very MD5. A failed or interrupted apply,
// a partial or corrupt download, a newer download over a staged file: none
// of them has its bytes named there.
bool AppliedMapNames(const VersionMap& applied, const std::string& key, const std::string& md5) {
  const auto entry = applied.find(key);
  return !md5.empty() && entry != applied.end() && entry->second.md5 == md5;
}

// Rewrites the list with only the names the applied map names with their
// staged file's MD5; a name the map names whose file is no longer staged
// stays, its placement failing as before. The staged files of the names
// taken out stay for the next run's re-check to reuse. False when the list
// still names others: it could not be rewritten (a full disk).
bool DropUnappliedNames(const VersionMap& applied, const std::string& updateFolder,
                        const char* listName) {
  const std::string listPath = InFolder(updateFolder, listName);
  std::vector<std::string> names;
  if (!ReadJsonStringList(listPath, names)) return true;
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    if (!IsSafeRelativePath(name)) continue;
    const std::string staged = StagedPath(updateFolder, name);
    std::error_code error;
    const bool stagedThere = std::filesystem::exists(staged, error) || error;
    if (stagedThere ? AppliedMapNames(applied, name, Md5OfFile(staged)) : applied.count(name) != 0)
      kept.push_back(name);
  }
  if (kept.size() == names.size()) return true;
  return kept.empty() ? platform::RemoveFile(listPath) : WriteJsonStringList(listPath, kept);
}

AppliedLists DropUnappliedListNames(const VersionMap& applied, const std::string& launcherFolder) {
  const std::string updateFolder = InFolder(launcherFolder, "update");
  AppliedLists lists;
  lists.cef = DropUnappliedNames(applied, updateFolder, kCefListName);
  lists.font = DropUnappliedNames(applied, updateFolder, kFontUpdateListName);
  return lists;
}

PendingHandOver PendingLists(const VersionMap& applied, const std::string& launcherFolder) {
  const std::string updateFolder = InFolder(launcherFolder, "update");
  const AppliedLists lists = DropUnappliedListNames(applied, launcherFolder);
  PendingHandOver pending;
  pending.cefUpdatePending = lists.cef && KeepListWithStagedFiles(updateFolder, kCefListName);
  pending.fontUpdatePending = lists.font && KeepListWithStagedFiles(updateFolder, kFontUpdateListName);
  return pending;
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
    platform::CrashPoint("browser-file");
    platform::RemoveFile(InFolder(updateFolder, name));
  }
  RemoveEmptiedStagingFolders(updateFolder, {names.begin(), names.end()});
  if (failed.empty()) {
    platform::RemoveFile(listPath);
    return true;
  }
  WriteJsonStringList(listPath, failed);
  return false;
}

AppliedLists DropUnappliedListNames(const std::string& launcherFolder) {
  return DropUnappliedListNames(AppliedLauncherMap(launcherFolder), launcherFolder);
}

PendingHandOver PendingLists(const std::string& launcherFolder) {
  return PendingLists(AppliedLauncherMap(launcherFolder), launcherFolder);
}

PendingHandOver ResumeInterruptedHandOver(const std::string& launcherFolder) {
  const std::string updateFolder = InFolder(launcherFolder, "update");
  const VersionMap applied = AppliedLauncherMap(launcherFolder);
  PendingHandOver pending = PendingLists(applied, launcherFolder);

  // Only the executable the applied launcher map names is ever installed.
  // Any other staged one (of an apply that failed, or a partial download)
  // stays for the re-check to reuse or fetch anew; one already in place goes.
  const std::string staged = InFolder(updateFolder, kLauncherExeName);
  const std::string stagedMd5 = Md5OfFile(staged);
  if (!stagedMd5.empty()) {
    const bool inPlace = Md5OfFile(InFolder(launcherFolder, kLauncherExeName)) == stagedMd5;
    if (inPlace) {
      platform::RemoveFile(staged);
    } else if (AppliedMapNames(applied, kLauncherExeName, stagedMd5)) {
      pending.launcherReplaced = true;
    }
  }

  if (!pending.launcherReplaced && !pending.cefUpdatePending && !pending.fontUpdatePending)
    platform::RemoveFile(InFolder(launcherFolder, kLauncherTempExeName));
  // What interrupted writes of the hand-over's own files left.
  platform::RemoveInterruptedWrites(launcherFolder, {kLauncherExeName, kLauncherTempExeName,
                                                     kLauncherMapFile, kLauncherPendingMapFile});
  platform::RemoveInterruptedWrites(updateFolder, {kCefListName, kFontUpdateListName});
  return pending;
}

void RunHandOver(const std::string& source, const std::string& target,
                 const std::string& restartTarget, const HandOverOptions& options,
                 const std::string& launcherFolder) {
  WaitForOldLauncher(options);
  // What this launcher run staged but never applied (its apply failed, or
  // a later download replaced a staged file) is never put in place.
  const VersionMap applied = AppliedLauncherMap(launcherFolder);
  const AppliedLists lists = DropUnappliedListNames(applied, launcherFolder);
  if (!source.empty() && !target.empty()) {
    const auto at = [&](const std::string& path) {
      return std::filesystem::path(path).is_absolute() ? path : InFolder(launcherFolder, path);
    };
    if (AppliedMapNames(applied, kLauncherExeName, Md5OfFile(at(source))) &&
        platform::CopyFileAtomic(at(source), at(target))) {
      platform::CrashPoint("replaced");
      platform::RemoveFile(at(source));
    }
  }
  if (lists.cef) ApplyCefUpdate(launcherFolder);
  if (lists.font && options.applyFontUpdate) options.applyFontUpdate();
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
