// Compares the track's local and remote maps into its update map; then
// downloads what differs, or ends the run (promoting the pending map and,
// when the skin archive changed, reloading the skin first). A game update
// whose files the game folder cannot take (a read-only mount) is refused
// before any byte: the run ends idle, with the invalid-folder box. So is an
// update whose pending map could not be stored, and a game run whose
// executable, its bytes as published, cannot be given its run bits.
#pragma once

#include <string>
#include <vector>

#include "app/state.h"

class CheckVersionState : public State {
 public:
  // pendingMapStored: the run's published map was stored as its pending map
  // file; false when that store failed.
  explicit CheckVersionState(UpdateTrack track, bool pendingMapStored = true)
      : State(track), pendingMapStored_(pendingMapStored) {}

  StateType GetType() const override { return kCheckVersionState; }
  void Enter(State* previous) override;
  void Update() override;
  void Exit(State* next) override;

 private:
  void RemoveUnpublishedSkinArchive();
  bool RefusedBeforeAnyByte();
  bool GameExecutableRunnable();
  void EndRefusedRun();
  void PromotePendingMap();

  std::string updateMapName_;
  std::string tmpMapPath_;
  std::string mapPath_;
  std::vector<std::string> localOnlyFiles_;
  bool pendingMapStored_;
};
