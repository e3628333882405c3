// Downloads the files of the track's update map into the update folder.
// Minimal for now: it only becomes current.
#pragma once

#include "app/state.h"

class DownloadFilesState : public State {
 public:
  explicit DownloadFilesState(UpdateTrack track) : State(track) {}
  StateType GetType() const override { return kDownloadFilesState; }
  void Enter(State* previous) override;
  void Update() override;
  void Exit(State* next) override;
};
