// Fetches the track's published version map from the content servers when
// the directory answer did not carry it, and keeps it as the pending map.
#pragma once

#include <string>

#include "app/state.h"
#include "update/version_map.h"

class RequestRemoteState : public State {
 public:
  explicit RequestRemoteState(UpdateTrack track) : State(track) {}

  StateType GetType() const override { return kRequestRemoteState; }
  // The fetch; its answer is handled before Enter returns.
  void Enter(State* previous) override;
  void Update() override;
  void Exit(State*) override {}
  void OnRequestDone(int32_t code, std::string url, const char* data, uint32_t size,
                     std::string message) override;

 private:
  std::string remoteMapName_;
  std::string tmpMapPath_;
  PendingMapStore pendingMap_ = PendingMapStore::kFailed;
};
