#include "update/check_version_state.h"

#include <algorithm>

#include "app/launcher_data.h"
#include "app/util/file_util.h"
#include "platform/files.h"
#include "update/apply_update_state.h"
#include "update/download_files_state.h"
#include "update/enter_game_state.h"
#include "update/state_machine.h"
#include "update/version_map.h"

void CheckVersionState::Enter(State*) {
  LauncherData& data = LauncherData::GetInstance();
  NotifyStateUi(WM_REFRESH_UI, 0, 0);
  TrackFiles files = FilesOfTrack(track);
  updateMapName_ = files.updateMapName;
  tmpMapPath_ = files.tmpMapPath;
  mapPath_ = files.mapPath;

  VersionMap& update = ResetVersionMap(data, updateMapName_);
  VersionMap& local = data.versionMaps[files.localMapName];
  VersionMap& remote = data.versionMaps[files.remoteMapName];
  localOnlyFiles_.clear();
  DiffVersionMaps(local, remote, update, localOnlyFiles_);
  data.versionMaps.erase(files.localMapName);
  data.versionMaps.erase(files.remoteMapName);

  result = 1;
  std::string badKey;
  if (!CheckUpdateEntries(update, reason, badKey)) {
    // Nothing of a map with an unsafe or unchecked entry is downloaded.
    update.clear();
    detail = badKey;
    result = -1;
  }
  NotifyStateUi(WM_CHECK_PROGRESS, 0, 100);
}

void CheckVersionState::Update() {
  if (result == 0) return;  // waiting for the skin reload
  if (result < 0) {
    EndFailedRun(*this);
    return;
  }
  LauncherData& data = LauncherData::GetInstance();
  if (track == kLauncherTrack) RemoveUnpublishedSkinArchive();
  if (track == kGameTrack && !GameExecutableRunnable()) {
    EndRefusedRun(GameRefusal::kCannotRun);
    return;
  }
  if (!data.versionMaps[updateMapName_].empty()) {
    if (RefusedBeforeAnyByte()) return;
    data.SetState(new DownloadFilesState(track));
    return;
  }
  PromotePendingMap();
  if (data.resourcesChanged != 0) {
    result = 0;
    data.PostReloadResources(EnterGameTask);
    return;
  }
  data.SetState(new EnterGameState());
}

void CheckVersionState::Exit(State*) { localOnlyFiles_.clear(); }

// A game folder that takes no file would fail the apply only after the
// whole download, and every later play would fetch it all again; so would
// a run whose pending map is not on disk (its apply has no map to promote).
// The run ends before any byte: on the game track idle, without starting
// the game, with the box the download button shows; on the launcher track
// quietly, as its failures do. Every game update writes in the game folder,
// its files and at least the game's version map. A game that is up to date
// still plays. An update that brings the game executable (a first
// installation) into a folder whose mount could never run it is refused so
// too, with the box that says why.
bool CheckVersionState::RefusedBeforeAnyByte() {
  LauncherData& data = LauncherData::GetInstance();
  platform::FolderUse use = platform::FolderUse::kTakesFiles;
  if (track == kGameTrack)
    use = CheckGameFolder(GameFolder(data), UpdateBringsGameExecutable());
  if (use == platform::FolderUse::kTakesFiles && pendingMap_ != PendingMapStore::kFailed) return false;
  EndRefusedRun(use == platform::FolderUse::kRunsNoFiles ? GameRefusal::kCannotRun
                                                          : GameRefusal::kFolderTakesNoFiles);
  return true;
}

// A game executable whose bytes are as published but which has lost its run
// bits (a folder copied from a drive or an archive that keeps no modes)
// could never start, and no comparison of MD5s would ever mend it: it gets
// the bits the apply gives it, without being fetched again. One the update
// fetches gets them when it is placed (and is looked at again at the
// start). False when the folder refuses the change or ignores it.
bool CheckVersionState::GameExecutableRunnable() {
  LauncherData& data = LauncherData::GetInstance();
  const std::string folder = GameFolder(data);
  return folder.empty() || UpdateBringsGameExecutable() || MakeGameExecutableRunnable(folder);
}

bool CheckVersionState::UpdateBringsGameExecutable() {
  return LauncherData::GetInstance().versionMaps[updateMapName_].count(kGameExeName) != 0;
}

// The run ends idle without a byte fetched or the game started, with the
// box the game button shows for such a game folder (on the launcher track
// quietly, as its failures do). The folder is left as the run found it: a
// pending map that this run created would make the game button offer to
// continue a download that never began, at every start.
void CheckVersionState::EndRefusedRun(GameRefusal why) {
  LauncherData& data = LauncherData::GetInstance();
  data.versionMaps.erase(updateMapName_);
  if (pendingMap_ == PendingMapStore::kCreated && !tmpMapPath_.empty()) platform::RemoveFile(tmpMapPath_);
  if (track == kGameTrack) RefuseGameStart(why);
  data.SetState(new EnterGameState());
}

// A skin archive the publisher no longer lists goes; the skin is then read
// from the one built into the executable.
void CheckVersionState::RemoveUnpublishedSkinArchive() {
  auto found = std::find(localOnlyFiles_.begin(), localOnlyFiles_.end(), "resources.zip");
  if (found == localOnlyFiles_.end()) return;
  localOnlyFiles_.erase(found);
  const std::string archive = std::string(kLauncherFolder) + "resources.zip";
  if (platform::CanOpenFileForReading(archive) && platform::RemoveFile(archive))
    LauncherData::GetInstance().resourcesChanged = -1;
}

// Nothing differs: the pending map becomes the map file when there is no
// valid one (a map file that does not parse would make every start hash
// everything again and hand the game the MD5 of garbage). A pending file
// this run could not store is an older run's, never promoted. With a valid
// map and every file as published, the run that an apply mark stands for
// (an apply that failed or stopped before its promotion) is complete: the
// mark goes, with the folders that run emptied.
void CheckVersionState::PromotePendingMap() {
  std::string current, error;
  VersionMap scratch;
  bool mapValid = ReadWholeFile(mapPath_, current) && ParseVersionMap(current, scratch, error);
  if (!tmpMapPath_.empty() && platform::CanOpenFileForReading(tmpMapPath_)) {
    if (!mapValid && pendingMap_ != PendingMapStore::kFailed) mapValid = ::PromotePendingMap(track);
    platform::RemoveFile(tmpMapPath_);
  }
  if (mapValid && ApplyWasInterrupted(track)) EndInterruptedApply(track);
}
