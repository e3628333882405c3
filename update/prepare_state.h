// The first step of every run of either track: the track's local version map
// (from its map file, or by hashing its files) and the directory request
// that names the content servers.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "app/state.h"
#include "update/version_map.h"

// The directory request, relative to each directory base URL; no value is
// escaped.
std::string BuildDirectoryRequestUrl();

class PrepareState : public State {
 public:
  explicit PrepareState(UpdateTrack track) : State(track) {}

  StateType GetType() const override { return kPrepareState; }
  // Builds the local map or the list to hash, then asks the directory
  // service; the answer is handled before Enter returns.
  void Enter(State* previous) override;
  // Hashes every listed file, then moves on by the directory answer.
  void Update() override;
  void Exit(State* next) override;
  void OnRequestDone(int32_t code, std::string url, const char* data, uint32_t size,
                     std::string message) override;

  int32_t FileCount() const { return fileCount_; }

 private:
  void PrepareLauncherFiles();
  bool PrepareGameFiles();
  void HashListedFiles();
  void HandleLauncherDirectory(int32_t code, const std::string& answer);
  void HandleGameDirectory(int32_t code, const std::string& url, const std::string& answer,
                           const std::string& message);

  std::string localMapName_;
  std::string remoteMapName_;
  std::string mapPath_;
  std::string basePath_;  // every listed path begins with it; ends in "/"
  int32_t fileCount_ = 0;
  std::deque<std::string> filesToHash_;
  bool listingStopped_ = false;  // a stop cut the listing of the game short
  PendingMapStore pendingMap_ = PendingMapStore::kReplaced;  // the store of the directory's map
};
