#include "update/download_files_state.h"

#include "app/launcher_data.h"
#include "app/util/safe_path.h"
#include "platform/files.h"
#include "update/apply_update_state.h"
#include "update/download_manager.h"
#include "update/file_placement.h"
#include "update/state_machine.h"
#include "update/version_map.h"

namespace {

// A download that did not finish may have left a partial file where the
// key's file is staged; the hand-over at exit would put it in place.
void DiscardUnfinishedFile(const std::string& key) {
  if (IsSafeRelativePath(key)) platform::RemoveFile(UpdateFolderPath(key));
}

}  // namespace

DownloadFilesState::~DownloadFilesState() { CancelRemaining(); }

void DownloadFilesState::CancelRemaining() {
  if (waiting_.empty()) return;
  DownloadManager::GetInstance().CancelRequest(kDownloadFilesState);
  for (const std::string& key : waiting_) DiscardUnfinishedFile(key);
  waiting_.clear();
}

void DownloadFilesState::Enter(State*) {
  LauncherData& data = LauncherData::GetInstance();
  NotifyStateUi(WM_REFRESH_UI, 0, 0);
  // A copy: answers that arrive while queuing must not see the map change.
  const VersionMap update =
      data.versionMaps[track == kLauncherTrack ? kUpdateLauncherVersion : kUpdateGameVersion];
  fileCount = static_cast<int32_t>(update.size());
  doneCount = 0;
  result = 0;

  DownloadManager& manager = DownloadManager::GetInstance();
  manager.activeUrls = manager.downloadUrls;
  manager.totalBytes = 0;
  manager.downloadedBytes = 0;
  manager.speedSamples.clear();
  manager.lastProgressTick = 0;
  manager.lastSpeedTick = 0;

  int64_t total = 0;
  // Files an interrupted apply of this track put in place are not fetched
  // again: the apply finds them there.
  const bool applyInterrupted = ApplyWasInterrupted(track);
  for (const auto& [key, info] : update) waiting_.insert(key);
  for (const auto& [key, info] : update) {
    total += info.size;
    const std::string placedIn = applyInterrupted ? PlacementFolderOf(track, key) : std::string();
    if (!placedIn.empty() && IsPlacedAlready(placedIn, key, info.md5, info.size)) {
      manager.downloadedBytes += info.size;
      OnFileDownloaded(kDownloadOk, key, std::string());
      continue;
    }
    // A file already in place is answered inside this call.
    manager.DownloadFile(key, UpdateFolderPath(key), info.md5, kDownloadFilesState,
                         DispatchFileDownloaded, DispatchDownloadSpeed);
  }
  manager.totalBytes = total;
  NotifyStateUi(WM_DOWNLOAD_PROGRESS, static_cast<ui::WPARAM>(total),
                static_cast<ui::LPARAM>(manager.downloadedBytes));
}

void DownloadFilesState::OnFileDownloaded(int32_t code, std::string name, std::string message) {
  // Only answers to this run's own downloads count.
  if (waiting_.erase(name) == 0) return;
  if (code >= 0) {
    // On its way to disk while the rest downloads: the apply flushes the
    // staged files before it moves them into place.
    if (IsSafeRelativePath(name)) platform::StartWriteBack(UpdateFolderPath(name));
    ++doneCount;
    return;
  }
  DiscardUnfinishedFile(name);
  // The last failure is the one reported.
  result = -1;
  reason = std::move(message);
  detail = std::move(name);
}

void DownloadFilesState::Update() {
  LauncherData& data = LauncherData::GetInstance();
  if (result >= 0) {
    if (doneCount < fileCount) return;
    data.SetState(new ApplyUpdateState(track));
    return;
  }
  EndFailedRun(*this);
}

void DownloadFilesState::Exit(State*) {
  CancelRemaining();
  fileCount = 0;
  doneCount = 0;
}
