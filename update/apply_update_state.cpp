#include "update/apply_update_state.h"

#include <set>

#include "app/fonts.h"
#include "app/launcher_data.h"
#include "app/util/file_util.h"
#include "app/util/json_util.h"
#include "app/util/safe_path.h"
#include "platform/crash_point.h"
#include "platform/files.h"
#include "update/enter_game_state.h"
#include "update/file_placement.h"
#include "update/self_update.h"
#include "update/state_machine.h"
#include "update/version_map.h"

namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

using NameSet = std::set<std::string>;

NameSet KeysOf(const VersionMap& map) {
  NameSet keys;
  for (const auto& entry : map) keys.insert(keys.end(), entry.first);
  return keys;
}

// Writes the list, or removes it when there is nothing to list; the list's
// name after one blank (a failure text) when that failed, else "".
std::string StorePendingList(const char* listName, const NameSet& names) {
  const std::string path = UpdateFolderPath(listName);
  const bool stored = names.empty()
                          ? platform::RemoveFile(path)
                          : WriteJsonStringList(path, std::vector<std::string>(names.begin(), names.end()));
  return stored ? std::string() : std::string(" ") + listName;
}

// While an apply of a track runs, its mark waits in the update folder: a
// start after a crash then knows that files of that run may be in place
// already, their staged copies gone.
std::string ApplyMarkPath(UpdateTrack track) {
  return UpdateFolderPath(track == kLauncherTrack ? "applying_launcher" : "applying_game");
}

// A map that cannot be promoted (a full disk, a failed flush) fails the
// apply as a failed file does, with the map's name as its failure text:
// nothing may show the new version while the old map stands. The mark then
// stays, so the next start finds the placed files instead of fetching them.
std::string PromotionFailure(UpdateTrack track) {
  return std::string(" ") + (track == kLauncherTrack ? kLauncherMapFile : kGameMapFile);
}

}  // namespace

LauncherKeyKind ClassifyLauncherKey(const std::string& key) {
  if (key == "launcher.exe") return LauncherKeyKind::kExecutable;
  if (StartsWith(key, "cef")) return LauncherKeyKind::kBrowser;
  if (EndsWith(key, ".ttf")) return LauncherKeyKind::kFont;
  return LauncherKeyKind::kCopy;
}

std::string PlacementFolderOf(UpdateTrack track, const std::string& key) {
  if (track == kLauncherTrack) {
    return ClassifyLauncherKey(key) == LauncherKeyKind::kCopy ? kLauncherFolder : "";
  }
  return key == "launcher.exe" ? "" : GameFolder(LauncherData::GetInstance());
}

bool ApplyWasInterrupted(UpdateTrack track) {
  return platform::CanOpenFileForReading(ApplyMarkPath(track));
}

void RemoveApplyMark(UpdateTrack track) { platform::RemoveFile(ApplyMarkPath(track)); }

void EndInterruptedApply(UpdateTrack track) {
  std::string text, error;
  VersionMap inForce;
  if (ReadWholeFile(FilesOfTrack(track).mapPath, text) && ParseVersionMap(text, inForce, error)) {
    RemoveEmptiedStagingFolders(GetUpdateDir(), KeysOf(inForce));
  }
  RemoveApplyMark(track);
}

bool PromotePendingMap(UpdateTrack track) {
  LauncherData& data = LauncherData::GetInstance();
  const TrackFiles files = FilesOfTrack(track);
  if (files.tmpMapPath.empty() || platform::FailurePoint("promote-map") ||
      !platform::CopyFileAtomic(files.tmpMapPath, files.mapPath)) {
    return false;
  }
  platform::RemoveFile(files.tmpMapPath);
  if (track == kLauncherTrack) {
    data.LoadLauncherVersion();
  } else {
    data.LoadGameVersion();
  }
  return true;
}

void ApplyUpdateState::Enter(State*) {
  NotifyStateUi(WM_REFRESH_UI, 0, 0);
  result = 0;
  if (track == kLauncherTrack) {
    ApplyLauncherUpdate();
  } else {
    ApplyGameUpdate();
  }
}

void ApplyUpdateState::Update() {
  LauncherData& data = LauncherData::GetInstance();
  if (result == 0) return;  // also while the resource reload runs
  if (result < 0) {
    EndFailedRun(*this);
    return;
  }
  if (data.resourcesChanged.load() != 0) {
    result = 0;
    data.PostReloadResources(EnterGameTask);
    return;
  }
  data.SetState(new EnterGameState());
}

void ApplyUpdateState::Fail(const std::string& failedKeys) {
  reason = kApplyFailed;
  detail = failedKeys;
  result = -1;
}

void ApplyUpdateState::ApplyLauncherUpdate() {
  LauncherData& data = LauncherData::GetInstance();
  // What was pending before this apply: an apply that does not finish
  // (stopped or failed) puts it back, so no restart is asked for and the
  // exit hands over only what is complete, never a new executable whose
  // other files were not placed.
  const bool wasReplaced = data.launcherReplaced;
  const bool wasPrompt = data.promptLauncherUpdate;
  const bool wasCefPending = data.cefUpdatePending;
  const bool wasFontPending = data.fontUpdatePending;
  auto restorePending = [&] {
    data.launcherReplaced = wasReplaced;
    data.promptLauncherUpdate = wasPrompt;
    data.cefUpdatePending = wasCefPending;
    data.fontUpdatePending = wasFontPending;
  };
  data.launcherReplaced = false;
  data.cefUpdatePending = false;
  data.fontUpdatePending = false;

  // A list left by a hand-over that never ran keeps the names whose files
  // still wait: they join the new list rather than being lost.
  NameSet cefNames = StagedNames(GetUpdateDir(), kCefListName);
  NameSet fontNames = StagedNames(GetUpdateDir(), kFontUpdateListName);

  std::string failed;
  const VersionMap update = std::move(data.versionMaps[kUpdateLauncherVersion]);
  data.versionMaps.erase(kUpdateLauncherVersion);
  // A stop: neither done nor failed; the next start finishes the run.
  if (!RemoveInterruptedWritesOfRun(kLauncherFolder, KeysOf(update),
                                    {kLauncherMapFile, kLauncherPendingMapFile}, ShutdownFlag())) {
    restorePending();
    return;
  }
  const bool resumesAnApply = ApplyWasInterrupted(track);
  platform::WriteFileAtomic(ApplyMarkPath(track), "");
  for (const auto& [key, info] : update) {
    if (ShutdownRequested()) {
      restorePending();
      return;
    }
    if (!IsSafeRelativePath(key)) {
      failed += " " + key;
      continue;
    }
    switch (ClassifyLauncherKey(key)) {
      case LauncherKeyKind::kExecutable:
        data.launcherReplaced = true;
        data.promptLauncherUpdate = true;
        break;
      case LauncherKeyKind::kBrowser:
        cefNames.insert(key);
        break;
      case LauncherKeyKind::kFont:
        fontNames.insert(key);
        break;
      case LauncherKeyKind::kCopy: {
        if (placedAlready_.count(key) != 0) {
          if (key == "resources.zip") data.resourcesChanged = 1;
          break;
        }
        if (!PlaceFile(GetUpdateDir(), kLauncherFolder, key, key, ShutdownFlag())) {
          if (ShutdownRequested()) {
            restorePending();
            return;
          }
          failed += " " + key;
          break;
        }
        platform::RemoveFile(UpdateFolderPath(key));
        if (key == "resources.zip") data.resourcesChanged = 1;
        platform::CrashPoint("placed");
        break;
      }
    }
  }
  RemoveEmptiedStagingFolders(GetUpdateDir(),
                              KeysOf(update));

  // The lists before the map: once the map names the new files, only the
  // lists still lead the hand-over to those waiting in the update folder.
  if (failed.empty()) failed = StorePendingList(kCefListName, cefNames);
  if (failed.empty()) failed = StorePendingList(kFontUpdateListName, fontNames);
  if (failed.empty()) {
    platform::CrashPoint("lists-written");
    if (!PromotePendingMap(track)) failed = PromotionFailure(track);
  }
  if (!failed.empty()) {
    // Nothing new is pending, so the exit starts no hand-over for this run
    // and removes no fonts. A list written before the failure names files
    // of this run that the applied map does not name: no hand-over and no
    // font set-up takes them (DropUnappliedListNames), and their staged
    // files wait for the next run's re-check.
    restorePending();
    Fail(failed);
    return;
  }
  if (resumesAnApply) {
    EndInterruptedApply(track);
  } else {
    RemoveApplyMark(track);
  }
  // Only what the map now in force names with its staged bytes is pending:
  // a name an earlier apply of this session listed and never finished (its
  // map was not promoted, or a later one names other bytes) goes, as at a
  // start, so it asks for no restart and removes no installed font.
  const PendingHandOver pending = PendingLists();
  data.cefUpdatePending = pending.cefUpdatePending;
  data.fontUpdatePending = pending.fontUpdatePending;
  result = 1;
  platform::CrashPoint("applied");
}

void ApplyUpdateState::ApplyGameUpdate() {
  LauncherData& data = LauncherData::GetInstance();
  const std::string gameFolder = GameFolder(data);
  std::string failed;
  const VersionMap update = std::move(data.versionMaps[kUpdateGameVersion]);
  data.versionMaps.erase(kUpdateGameVersion);
  // A stop, wherever it comes: neither done nor failed, and nothing more
  // is done that only a finished apply needs (the flushes). The mark stays
  // and the next start re-checks the run and finishes it.
  const bool resumesAnApply = ApplyWasInterrupted(track);
  if (!gameFolder.empty()) {
    std::set<std::string> keys = KeysOf(update);
    keys.insert(kUnityResourcesCopy);
    if (!RemoveInterruptedWritesOfRun(gameFolder, keys, {kGameMapFile, kGamePendingMapFile},
                                      ShutdownFlag())) {
      return;
    }
    platform::WriteFileAtomic(ApplyMarkPath(track), "");
  }
  if (ShutdownRequested()) return;
  FileMover mover(ShutdownFlag());
  // Staged bytes that may not be on disk are never placed.
  const bool flushed = mover.FlushStaged(GetUpdateDir());
  for (const auto& [key, info] : update) {
    if (ShutdownRequested()) return;
    if (key == "launcher.exe") continue;  // downloaded, never copied
    // Without a game folder a copy would land in the launcher's.
    if (gameFolder.empty()) {
      failed += " " + key;
      continue;
    }
    if (placedAlready_.count(key) != 0) {
      mover.KeepPlaced(gameFolder, key);
      continue;
    }
    // The second name first: the move takes the staged file away.
    const bool placed =
        flushed &&
        (key != kUnityResourcesKey ||
         PlaceFile(GetUpdateDir(), gameFolder, key, kUnityResourcesCopy, ShutdownFlag())) &&
        mover.Move(GetUpdateDir(), gameFolder, key, key);
    if (!placed && ShutdownRequested()) return;
    if (!placed) {
      failed += " " + key;
      continue;
    }
    platform::CrashPoint("placed");
  }
  RemoveEmptiedStagingFolders(GetUpdateDir(),
                              KeysOf(update));
  // The files are durable before the map that records them is.
  std::vector<std::string> unsynced;
  if (!mover.SyncMovedFolders(unsynced)) return;
  for (const std::string& key : unsynced) failed += " " + key;
  if (failed.empty() && !PromotePendingMap(track)) failed = PromotionFailure(track);
  if (!failed.empty()) {
    Fail(failed);
    return;
  }
  if (resumesAnApply) {
    EndInterruptedApply(track);
  } else {
    RemoveApplyMark(track);
  }
  result = 1;
}
