// The transition rule of the update states (worker thread only).
#include "app/launcher_data.h"

void LauncherData::SetState(State* next) {
  std::unique_ptr<State> incoming(next);
  const int oldType = currentState ? currentState->GetType() : -1;
  const int newType = incoming ? incoming->GetType() : -1;
  if (oldType == newType) {
    if (!currentState || !incoming) return;
    if ((currentState->track != 0) == (incoming->track != 0)) return;  // discarded
  }
  if (currentState) currentState->Exit(incoming.get());
  std::unique_ptr<State> old = std::move(currentState);
  currentState = std::move(incoming);
  stateSnapshot.store(currentState ? StateSnapshot{currentState->GetType(), currentState->track}
                                   : StateSnapshot{});
  if (currentState) currentState->Enter(old.get());
}

void LauncherData::ClearState() {
  currentState.reset();
  stateSnapshot.store(StateSnapshot{});
}
