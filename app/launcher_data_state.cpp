// The transition rule of the update states (worker thread only).
#include "app/launcher_data.h"

LauncherData::StateCallScope::StateCallScope(LauncherData& data) : data_(data) {
  ++data_.stateCallDepth_;
}

LauncherData::StateCallScope::~StateCallScope() {
  if (--data_.stateCallDepth_ == 0) data_.retiredStates_.clear();
}

void LauncherData::SetState(State* next) {
  std::unique_ptr<State> incoming(next);
  const int oldType = currentState ? currentState->GetType() : -1;
  const int newType = incoming ? incoming->GetType() : -1;
  if (oldType == newType) {
    if (!currentState || !incoming) return;
    // The same step of the same track is already running.
    if ((currentState->track != 0) == (incoming->track != 0)) return;
  }
  StateCallScope scope(*this);
  if (currentState) currentState->Exit(incoming.get());
  std::unique_ptr<State> old = std::move(currentState);
  currentState = std::move(incoming);
  stateSnapshot.store(currentState ? StateSnapshot{currentState->GetType(), currentState->track}
                                   : StateSnapshot{});
  // The new state is current before Enter runs, so results that arrive while
  // it enters (synchronous requests, files already in place) reach it; the
  // old one lives until every state call in progress has returned.
  if (currentState) currentState->Enter(old.get());
  if (old) retiredStates_.push_back(std::move(old));
  if (onStateChanged) onStateChanged();
}

void LauncherData::UpdateState() {
  if (!currentState) return;
  StateCallScope scope(*this);
  currentState->Update();
}

void LauncherData::ClearState() {
  StateCallScope scope(*this);
  if (currentState) retiredStates_.push_back(std::move(currentState));
  stateSnapshot.store(StateSnapshot{});
}
