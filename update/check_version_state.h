// Compares the track's local and remote maps into its update map; then
// downloads what differs, or ends the run (promoting the pending map and,
// when the skin archive changed, reloading the skin first). A game update
// whose files the game folder cannot take (a read-only mount) is refused
// before any byte: the run ends idle, with the invalid-folder box. So is an
// update whose pending map could not be stored, a game update that brings
// the game executable into a folder that could not run it, and a game run
// whose executable, its bytes as published, cannot be run (its run bits do
// not take, or its mount runs nothing); those two with the box that says
// the game cannot be started from the folder. A refused run leaves no
// pending map that it wrote itself.
#pragma once

#include <string>
#include <vector>

#include "app/state.h"
#include "update/enter_game_state.h"
#include "update/version_map.h"

class CheckVersionState : public State {
 public:
  // pendingMap: how the store of the run's published map as its pending
  // map file went.
  explicit CheckVersionState(UpdateTrack track, PendingMapStore pendingMap = PendingMapStore::kReplaced)
      : State(track), pendingMap_(pendingMap) {}

  StateType GetType() const override { return kCheckVersionState; }
  void Enter(State* previous) override;
  void Update() override;
  void Exit(State* next) override;

 private:
  void RemoveUnpublishedSkinArchive();
  bool RefusedBeforeAnyByte();
  bool GameExecutableRunnable();
  // The run's update fetches KELD.exe (a first installation among others).
  bool UpdateBringsGameExecutable();
  void EndRefusedRun(GameRefusal why);
  void PromotePendingMap();

  std::string updateMapName_;
  std::string tmpMapPath_;
  std::string mapPath_;
  std::vector<std::string> localOnlyFiles_;
  PendingMapStore pendingMap_;
};
