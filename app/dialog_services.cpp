// The dialog services: requests from any thread, boxes made on thread 0.
#include "app/launcher_data.h"
#include "kit/base/thread.h"
#include "kit/windows/window_registry.h"

// Both factories are replaced together. An empty function stored here makes every later request be
// dropped when it runs, its callback never called.
void LauncherData::SetDialogFactories(MsgBoxFactory msgBox, OptionsBoxFactory optionsBox) {
  msgBoxFactory_.Set(std::move(msgBox));
  optionsBoxFactory_.Set(std::move(optionsBox));
}

// The parent is used while it is still a window, then the main window. kNoWindow makes the caller
// drop the request.
ui::WindowHandle LauncherData::DialogOwner(ui::WindowHandle parent) const {
  // A parent closed before the request ran falls back to the main window.
  if (parent != ui::kNoWindow && ui::IsWindow(parent)) return parent;
  const ui::WindowHandle main = MainWindow();
  return main != ui::kNoWindow && ui::IsWindow(main) ? main : ui::kNoWindow;
}

void LauncherData::ShowMsgBox(ui::WindowHandle parent, const std::string& titleKey,
                              const std::string& contentKey, const std::string& noKey,
                              const std::string& yesKey, MsgBoxResult callback) {
  ShowMsgBoxTask request;
  request.parent = parent;
  request.titleKey = titleKey;
  request.contentKey = contentKey;
  request.noKey = noKey;
  request.yesKey = yesKey;
  request.callback = std::move(callback);
  // Only keys are filled here, so the literal texts stay empty and the factory shows the language
  // texts.
  PostMsgBoxTask(std::move(request));
}

void LauncherData::ShowNoticeBox(ui::WindowHandle parent, const std::string& contentKey) {
  // A null callback means the answer is discarded, and the empty noKey hides the no button.
  ShowMsgBox(parent, "STRING_ERROR_NOTICE", contentKey, "", "STRING_CONFIRM", nullptr);
}

void LauncherData::ShowInvalidGameFolderBox(ui::WindowHandle parent) {
  ShowNoticeBox(parent, "STRING_ERROR_INVALID_DISKSPACE");
}

void LauncherData::ShowGameCannotRunBox(ui::WindowHandle parent) {
  ShowNoticeBox(parent, "STRING_ERROR_GAME_CANNOT_RUN");
}

void LauncherData::PostMsgBoxTask(ShowMsgBoxTask request) {
  // Posted also from thread 0, so no box appears before the caller returns.
  nbase::ThreadManager::PostTask(kUiThreadId, [request = std::move(request)] { request(); });
}

void LauncherData::ShowOptionsBox(const std::string& contentKey, const std::string& groupName,
                                  std::vector<std::string> optionKeys, const std::string& okKey,
                                  MsgBoxResult callback) {
  ShowOptionsBoxTask request;
  request.contentKey = contentKey;
  request.groupName = groupName;
  request.optionKeys = std::move(optionKeys);
  request.okKey = okKey;
  request.callback = std::move(callback);
  // The parent is left at kNoWindow, so the task always resolves its owner to the main window.
  nbase::ThreadManager::PostTask(kUiThreadId, [request = std::move(request)] { request(); });
}

void ShowMsgBoxTask::operator()() const {
  LauncherData& data = LauncherData::GetInstance();
  const ui::WindowHandle owner = data.DialogOwner(parent);
  if (owner == ui::kNoWindow) return;  // no owner: dropped, the callback never runs
  // The factory is copied under the lock and called after it is released, so a factory may call
  // SetDialogFactories without deadlocking. With no factory installed yet the request is dropped.
  const LauncherData::MsgBoxFactory factory = data.msgBoxFactory_.Get();
  if (factory) factory(owner, *this);
}

void ShowOptionsBoxTask::operator()() const {
  LauncherData& data = LauncherData::GetInstance();
  // Passing kNoWindow makes the main window the owner, or drops the request when there is none.
  const ui::WindowHandle owner = data.DialogOwner(ui::kNoWindow);
  if (owner == ui::kNoWindow) return;
  const LauncherData::OptionsBoxFactory factory = data.optionsBoxFactory_.Get();
  if (factory) factory(owner, *this);
}
