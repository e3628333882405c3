/*
 * Builds a track's local version map and asks the directory service where its content lives. Enter
 * resets the per-run fields, fills the local map from the track's map file or queues files to hash
 * when that file is missing or unreadable, and then sends the directory request. OnRequestDone
 * records the download servers and sets result; for the game, it may also store a version map
 * carried in the answer. Update hashes the queue in passes and, once the queue is empty and result
 * is set, ends the run, goes to CheckVersionState when a remote map is held, or goes to
 * RequestRemoteState.
 */
#include "update/prepare_state.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "app/launcher_data.h"
#include "app/worker_engine.h"
#include "app/util/device_id.h"
#include "app/util/file_hasher.h"
#include "app/util/file_util.h"
#include "app/util/md5.h"
#include "platform/files.h"
#include "update/check_version_state.h"
#include "update/directory_answer.h"
#include "update/download_manager.h"
#include "update/request_remote_state.h"
#include "update/state_machine.h"
#include "update/version_map.h"

namespace {

// Folders of the game folder that hold the player's or the launcher's own
// files, at any depth.
const std::vector<std::string> kUnhashedGameFolders = {"save", "update", "exception",
                                                       "cef_temp"};

// Check progress after a file: (1 - remaining / count) * 90, each step in
// single precision, cut toward zero.
int32_t HashProgress(size_t remaining, int32_t count) {
  // Example: with 1 of 4 files remaining, left is 0.25 and done is 0.75, so percent is 67.5, which
  // is cut to 67. The last file (0 remaining) gives 90.
  float left = static_cast<float>(remaining) / static_cast<float>(count);
  float done = 1.0f - left;
  float percent = done * 90.0f;
  return static_cast<int32_t>(percent);
}

}  // namespace

// The key is GateKey, or "WIN10VN_" plus the game version when GateKey is empty. For example,
// version "1.2" gives "get/urls?key=WIN10VN_1.2&udid=…". The is_qa flag is added only for a QA
// gate.
std::string BuildDirectoryRequestUrl() {
  LauncherData& data = LauncherData::GetInstance();
  ServiceConfig config = data.serviceConfig.Get();
  std::string url = "get/urls?key=";
  url += config.GateKey.empty() ? "WIN10VN_" + data.gameVersion.Get() : config.GateKey;
  url += "&udid=" + GetDeviceId();
  if (config.QaGate) url += "&is_qa=true";
  return url;
}

// result 0 means the directory answer is still pending. pendingMap_ only matters when a remote map
// is held, and only HandleGameDirectory or RequestRemoteState set it.
void PrepareState::Enter(State*) {
  LauncherData& data = LauncherData::GetInstance();
  NotifyStateUi(WM_REFRESH_UI, 0, 0);
  filesToHash_.clear();
  fileCount_ = 0;
  listingStopped_ = false;
  pendingMap_ = PendingMapStore::kReplaced;
  result = 0;
  if (track == kLauncherTrack) {
    PrepareLauncherFiles();
  } else if (!PrepareGameFiles()) {
    // No request is sent, so on its next call Update finds an empty queue and result -1 and ends
    // the run.
    result = -1;
    reason = "Invalid Game Path";
    return;
  }
  if (listingStopped_) return;  // the launcher is ending: no request
  // A remote map left by an interrupted run must not stand in for this
  // run's answer.
  data.versionMaps.erase(remoteMapName_);

  DownloadManager& transfers = DownloadManager::GetInstance();
  // The directory request goes to the directory bases. The answer's downloadUrls are used by the
  // later states.
  transfers.activeUrls = transfers.directoryUrls;
  // Bounded in all: the first one runs before the main window is shown.
  transfers.DownloadMemory(
      BuildDirectoryRequestUrl(), "", GetType(), DispatchRequestDone,
      std::chrono::duration_cast<std::chrono::milliseconds>(kStartupDirectoryRequestLimit).count());
}

// Creates the update and exception folders before anything may stage files or write crash data
// there.
void PrepareState::PrepareLauncherFiles() {
  LauncherData& data = LauncherData::GetInstance();
  CreateDirectories(GetUpdateDir());
  CreateDirectories(GetExceptionDir());
  TrackFiles files = FilesOfTrack(kLauncherTrack);
  localMapName_ = files.localMapName;
  remoteMapName_ = files.remoteMapName;
  mapPath_ = files.mapPath;
  data.resourcesChanged = 0;

  VersionMap& local = ResetVersionMap(data, localMapName_);
  std::string text, error;
  // Only a missing or unparsable map file causes hashing: five fixed files plus everything under
  // "cef". Their keys are their paths after basePath_.
  if (!ReadWholeFile(mapPath_, text) || !ParseVersionMap(text, local, error)) {
    basePath_ = files.folder;
    for (const char* name : {"resources.zip", "SourceHanSansCNRegular.ttf",
                             "SourceHanSansCNBold.ttf", "LomaN.ttf", "LomaB.ttf"})
      filesToHash_.push_back(basePath_ + name);
    std::vector<std::string> cefFiles;
    ListFilesRecursive(basePath_ + "cef", cefFiles, {});
    filesToHash_.insert(filesToHash_.end(), cefFiles.begin(), cefFiles.end());
    fileCount_ = static_cast<int32_t>(filesToHash_.size());
  }
  // The running executable is what counts, whatever the map file says.
  FileInfo launcher;
  // If the executable cannot be hashed, whatever entry the map file gave it stays.
  if (ComputeFileMd5(files.folder + "launcher.exe", launcher.md5, launcher.size))
    local["launcher.exe"] = launcher;
}

bool PrepareState::PrepareGameFiles() {
  LauncherData& data = LauncherData::GetInstance();
  TrackFiles files = FilesOfTrack(kGameTrack);
  localMapName_ = files.localMapName;
  remoteMapName_ = files.remoteMapName;
  // The map names are set even here, so a failed run still knows them.
  if (files.folder.empty()) return false;
  mapPath_ = files.mapPath;

  const std::string resources = files.folder + "KELD_Data/Resources/";
  std::string bytes;
  // Copies the underscored resource file to the name with spaces only when that name cannot be
  // opened, so an existing copy is never overwritten. The write's result is not checked.
  if (platform::CanOpenFileForReading(resources + "unity_default_resources") &&
      !platform::CanOpenFileForReading(resources + "unity default resources") &&
      ReadWholeFile(resources + "unity_default_resources", bytes))
    WriteBinaryFile(resources + "unity default resources", bytes);

  VersionMap& local = ResetVersionMap(data, localMapName_);
  std::string text, error;
  if (ReadWholeFile(mapPath_, text) && ParseVersionMap(text, local, error)) {
    // The map is trusted, except for an executable that is gone: the game
    // could not start, and every play would find nothing to fetch.
    if (local.count(kGameExeName) != 0 &&
        !platform::CanOpenFileForReading(files.folder + kGameExeName))
      local.erase(kGameExeName);
    return true;
  }
  basePath_ = files.folder;
  std::vector<std::string> listed;
  // The listing skips the player's and the launcher's own folders at every depth, and the shutdown
  // flag can end it early.
  ListFilesRecursive(basePath_, listed, kUnhashedGameFolders, ShutdownFlag());
  // A list cut short must never stand for the installed game: it would be
  // compared, and the files it lacks fetched.
  listingStopped_ = ShutdownRequested();
  filesToHash_.assign(listed.begin(), listed.end());
  fileCount_ = static_cast<int32_t>(filesToHash_.size());
  return true;
}

// Hashing comes first. The state moves on only once the queue is empty and the directory answer
// has set result.
void PrepareState::Update() {
  if (listingStopped_) return;
  HashListedFiles();
  if (!filesToHash_.empty()) return;  // interrupted by shutdown
  if (result == 0) return;
  LauncherData& data = LauncherData::GetInstance();
  if (result < 0) {
    EndFailedRun(*this);
  } else if (data.versionMaps.count(remoteMapName_)) {
    data.SetState(new CheckVersionState(track, pendingMap_));
  } else {
    data.SetState(new RequestRemoteState(track));
  }
}

void PrepareState::HashListedFiles() {
  if (filesToHash_.empty()) return;
  VersionMap& local = LauncherData::GetInstance().versionMaps[localMapName_];
  // The callback looks paths up by position, so the queue is copied into a vector first. Only the
  // first `hashed` entries leave the queue, and the rest wait for the next Update.
  const std::vector<std::string> paths(filesToHash_.begin(), filesToHash_.end());
  HashFilesOptions options;
  options.stop = ShutdownFlag();
  const size_t hashed = HashFilesInOrder(
      paths,
      [&](size_t index, const FileDigest& digest) {
        if (digest.ok) {
          // Example: with basePath_ "C:/g/", the path "C:/g/cef\a.dll" becomes the key
          // "cef/a.dll". A file whose digest failed gets no entry.
          std::string key = paths[index].substr(basePath_.size());
          std::replace(key.begin(), key.end(), '\\', '/');
          local[key] = FileInfo{digest.md5, digest.size};
        }
        // Progress is measured against fileCount_, the whole run, not against this pass. So a pass
        // that resumes after an earlier stop keeps counting up rather than starting again from 0.
        const size_t remaining = paths.size() - index - 1;
        if (digest.ok) NotifyStateUi(WM_CHECK_PROGRESS, 0, HashProgress(remaining, fileCount_));
      },
      options);
  filesToHash_.erase(filesToHash_.begin(), filesToHash_.begin() + static_cast<std::ptrdiff_t>(hashed));
}

void PrepareState::Exit(State*) {
  filesToHash_.clear();
  fileCount_ = 0;
}

void PrepareState::OnRequestDone(int32_t code, std::string url, const char* data, uint32_t size,
                                 std::string message) {
  // A null data pointer is taken as an empty answer.
  std::string answer = data ? std::string(data, size) : std::string();
  if (track == kLauncherTrack) {
    HandleLauncherDirectory(code, answer);
  } else {
    HandleGameDirectory(code, url, answer, message);
  }
}

void PrepareState::HandleLauncherDirectory(int32_t code, const std::string& answer) {
  // Stays -1 on every early return. This path, unlike the game's, sets no reason.
  result = -1;
  if (code < 0) return;
  LauncherDirectory directory;
  if (!ReadLauncherDirectory(answer, directory)) return;
  DownloadManager::GetInstance().downloadUrls = directory.downloadUrls;

  LauncherData& data = LauncherData::GetInstance();
  if (directory.activityAddr) {
    std::string language = data.setting.Get().languageCode;
    // Example: address "x?id=1" with no language setting gives "x?id=1&lang=en".
    data.activityUrl.Set(*directory.activityAddr + "&lang=" + (language.empty() ? "en" : language));
  }
  result = 1;
}

void PrepareState::HandleGameDirectory(int32_t code, const std::string& url,
                                       const std::string& answer, const std::string& message) {
  result = -1;
  if (code < 0) {
    reason = "Request Failed:" + message;
    detail = url;
    return;
  }
  GameDirectory directory;
  std::string error;
  switch (ReadGameDirectory(answer, directory, error)) {
    case GameDirectoryResult::kNotJson:
      // An empty answer is explained by the transfer's message, a non-empty one by the parser's
      // error.
      reason = "Parse Failed:" + (answer.empty() ? message : error);
      detail = answer;
      return;
    case GameDirectoryResult::kNoDlcAddr:
      reason = "Invalid DlcAddr";
      detail = answer;
      return;
    case GameDirectoryResult::kRead:
      break;
  }
  DownloadManager::GetInstance().downloadUrls = directory.downloadUrls;

  LauncherData& data = LauncherData::GetInstance();
  // With no inlined map, or with one that is refused, no remote map is held, so Update turns to
  // RequestRemoteState. Either way result becomes 1.
  if (directory.cdn) {
    VersionMap& remote = ResetVersionMap(data, remoteMapName_);
    std::string refusal, badKey;
    // A refused map is never stored; the fetch from the content servers
    // then decides.
    if (ParseVersionMap(*directory.cdn, remote, error) && CheckUpdateEntries(remote, refusal, badKey)) {
      pendingMap_ = StorePendingMap(track, *directory.cdn);
    } else {
      data.versionMaps.erase(remoteMapName_);
    }
  }
  result = 1;
}
