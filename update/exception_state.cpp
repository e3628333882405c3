#include "update/exception_state.h"

#include "app/launcher_data.h"

ExceptionState::ExceptionState(std::string failureReason, std::string failureDetail)
    : State(kGameTrack),
      failureReason_(std::move(failureReason)),
      failureDetail_(std::move(failureDetail)) {}

void ExceptionState::Enter(State*) { LauncherData::GetInstance().NotifyUi(WM_REFRESH_UI, 0, 0); }

void ExceptionState::Update() {}

void ExceptionState::Exit(State*) {}
