// The idle state in which every run ends: starting the game, the launcher
// update prompt and the idle timers. Minimal for now: it only becomes
// current and tells the window to refresh.
#pragma once

#include "app/state.h"

class EnterGameState : public State {
 public:
  EnterGameState() : State(kGameTrack) {}
  StateType GetType() const override { return kEnterGameState; }
  void Enter(State* previous) override;
  void Update() override;
  void Exit(State* next) override;
};
