/*
 * Fetches the track's version map file from the download servers named by the directory answer.
 * OnRequestDone parses the answer into the remote map slot, refuses a map that fails
 * CheckUpdateEntries, and stores an accepted map as pending. Update then passes the store result
 * to CheckVersionState or ends the run.
 */
#include "update/request_remote_state.h"

#include "app/launcher_data.h"
#include "update/check_version_state.h"
#include "update/download_manager.h"
#include "app/util/file_util.h"
#include "platform/files.h"
#include "update/state_machine.h"
#include "update/version_map.h"

void RequestRemoteState::Enter(State*) {
  NotifyStateUi(WM_REFRESH_UI, 0, 0);
  TrackFiles files = FilesOfTrack(track);
  remoteMapName_ = files.remoteMapName;
  tmpMapPath_ = files.tmpMapPath;
  result = 0;
  DownloadManager& transfers = DownloadManager::GetInstance();
  // The download servers come from the directory answer that PrepareState handled.
  transfers.activeUrls = transfers.downloadUrls;
  transfers.DownloadMemory(track == kLauncherTrack ? kLauncherMapFile : kGameMapFile, "",
                           GetType(), DispatchRequestDone);
  // Hashing reports at most 90, so this shows the step after it.
  NotifyStateUi(WM_CHECK_PROGRESS, 0, 95);
}

void RequestRemoteState::OnRequestDone(int32_t code, std::string url, const char* data,
                                       uint32_t size, std::string message) {
  result = -1;
  if (code < 0) {
    reason = "Request Failed:" + message;
    detail = url;
    return;
  }
  LauncherData& model = LauncherData::GetInstance();
  const std::string answer = data ? std::string(data, size) : std::string();
  VersionMap& remote = ResetVersionMap(model, remoteMapName_);
  std::string error;
  if (!ParseVersionMap(answer, remote, error)) {
    // A half-parsed map must not stay in the slot, where later states would take it for the remote
    // map.
    model.versionMaps.erase(remoteMapName_);
    reason = "Load Failed:" + (answer.empty() ? message : error);
    detail = answer;
    return;
  }
  // CheckUpdateEntries itself writes reason and detail on refusal.
  if (!CheckUpdateEntries(remote, reason, detail)) {
    // Refused before it is stored: nothing of it is downloaded, and no
    // pending map (not even an older one) offers to continue.
    model.versionMaps.erase(remoteMapName_);
    if (!tmpMapPath_.empty()) platform::RemoveFile(tmpMapPath_);
    return;
  }
  // This store result tells CheckVersionState how the pending map was kept.
  pendingMap_ = StorePendingMap(track, answer);
  result = 1;
}

void RequestRemoteState::Update() {
  if (result == 0) return;
  if (result > 0) {
    LauncherData::GetInstance().SetState(new CheckVersionState(track, pendingMap_));
  } else {
    EndFailedRun(*this);
  }
}
