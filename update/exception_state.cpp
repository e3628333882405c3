#include "update/exception_state.h"

#include "app/launcher_data.h"
#include "kit/windows/window_registry.h"
#include "update/state_machine.h"

ExceptionState::ExceptionState(std::string failureReason, std::string failureDetail)
    : State(kGameTrack),
      errorReason(std::move(failureReason)),
      errorDetail(std::move(failureDetail)) {}

std::string UpdateErrorSuffix(const std::string& reason, const std::string& detail) {
  std::string text = ":" + reason;
  if (!detail.empty()) text += "(" + detail + ")";
  return text;
}

void ExceptionState::Enter(State*) {
  LauncherData& data = LauncherData::GetInstance();
  NotifyStateUi(WM_REFRESH_UI, 0, 0);
  // The language text is looked up on the UI thread, where the language
  // table lives; the reason and detail follow it as they are.
  ShowMsgBoxTask request;
  request.titleKey = "STRING_ERROR_NOTICE";
  request.contentKey = "STRING_ERROR_UPDATE";
  request.contentSuffix = UpdateErrorSuffix(errorReason, errorDetail);
  request.yesKey = "STRING_CONFIRM";
  request.callback = &ExceptionState::OnErrorBoxResult;
  data.PostMsgBoxTask(std::move(request));
}

void ExceptionState::OnErrorBoxResult(int32_t) {
  const ui::WindowHandle main = LauncherData::GetInstance().MainWindow();
  if (main != ui::kNoWindow && ui::IsWindow(main)) ui::SendMessage(main, WM_EXIT_MAIN, 0, 0);
}
