#include "update/download_files_state.h"

#include <vector>

#include "app/launcher_data.h"
#include "app/util/md5.h"
#include "app/util/safe_path.h"
#include "platform/files.h"
#include "platform/tick.h"
#include "update/apply_update_state.h"
#include "update/download_manager.h"
#include "update/earlier_files.h"
#include "update/file_placement.h"
#include "update/state_machine.h"
#include "update/version_map.h"

namespace {

// The download page's bar moves while an earlier run's files are checked.
constexpr uint32_t kRecheckNoticeMs = 250;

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
  manager.downloadedBytes = 0;
  manager.speedSamples.clear();
  manager.lastProgressTick = 0;
  manager.lastSpeedTick = 0;
  int64_t total = 0;
  for (const auto& [key, info] : update) total += info.size;
  manager.totalBytes = total;
  auto notifyProgress = [&manager] {
    NotifyStateUi(WM_DOWNLOAD_PROGRESS, static_cast<ui::WPARAM>(manager.totalBytes),
                  static_cast<ui::LPARAM>(manager.downloadedBytes));
  };

  // What an earlier run left whole counts as downloaded; the bar fills as
  // the check goes.
  uint32_t lastNotice = platform::GetTickCount();
  const EarlierFiles earlier = FindEarlierFiles(track, update, [&](const std::string&, uint32_t size) {
    manager.downloadedBytes += size;
    ++doneCount;
    if (platform::GetTickCount() - lastNotice >= kRecheckNoticeMs) {
      lastNotice = platform::GetTickCount();
      notifyProgress();
    }
  });
  // The launcher is ending: nothing is fetched, and every staged file stays
  // for the next start to check.
  if (earlier.stopped) return;
  placedAlready_ = earlier.placed;

  std::vector<std::string> toFetch;
  for (const auto& [key, info] : update) {
    if (earlier.staged.count(key) == 0 && earlier.placed.count(key) == 0) toFetch.push_back(key);
  }
  for (const std::string& key : toFetch) {
    // A stop while queuing: what is queued is cancelled with this state.
    if (ShutdownRequested()) return;
    const FileInfo& info = update.at(key);
    // Whatever is staged under the key is not the file: the transfer starts
    // it anew, and the manager need not hash it again first.
    if (IsMd5Text(info.md5)) DiscardUnfinishedFile(key);
    // Waited for before the call: a failure the manager sees at once is
    // answered inside it.
    waiting_.insert(key);
    manager.DownloadFile(key, UpdateFolderPath(key), info.md5, kDownloadFilesState,
                         DispatchFileDownloaded, DispatchDownloadSpeed, info.size);
  }
  notifyProgress();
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
    data.SetState(new ApplyUpdateState(track, std::move(placedAlready_)));
    return;
  }
  EndFailedRun(*this);
}

void DownloadFilesState::Exit(State*) {
  CancelRemaining();
  fileCount = 0;
  doneCount = 0;
}
