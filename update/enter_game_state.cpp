#include "update/enter_game_state.h"

#include "app/launcher_data.h"

void EnterGameState::Enter(State*) { LauncherData::GetInstance().NotifyUi(WM_REFRESH_UI, 0, 0); }

void EnterGameState::Update() {}

void EnterGameState::Exit(State*) {}
