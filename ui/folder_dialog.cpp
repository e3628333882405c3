/*
 * Shows a folder picker on a thread of the kit's modal runner and posts the outcome to thread 0,
 * where the caller's callback receives a flag and the chosen folder.
 */
#include "ui/folder_dialog.h"

#include <memory>
#include <optional>
#include <utility>

#include "app/launcher_data.h"
#include "kit/base/thread.h"
#include "kit/ui/folder_picker.h"
#include "kit/ui/global_manager.h"

FolderDialog::FolderDialog(std::string titleText, ui::WindowHandle ownerWindow, ResultCallback resultCallback)
    : title(std::move(titleText)), owner(ownerWindow), callback(std::move(resultCallback)) {}

FolderDialog::~FolderDialog() = default;

void FolderDialog::ShowModal() {
  // Returns also when the runner manager releases waiting pickers at shutdown.
  const std::optional<std::string> folder = ui::BrowseForFolder(owner, title);
  // Only a non-empty folder counts as chosen; an empty text is treated like a cancel, and path
  // then stays empty.
  const int32_t ok = folder && !folder->empty() ? 1 : 0;
  if (ok) path = *folder;
  if (!callback) return;
  // The callback and path are captured by value, so the posted task does not reach into this
  // dialog after ShowModal returns.
  nbase::ThreadManager::PostTask(kUiThreadId, [callback = callback, ok, path = path] { callback(ok, path); });
}

bool FolderDialog::Open(ui::WindowHandle owner, ResultCallback callback) {
  auto dialog = std::make_unique<FolderDialog>(ui::MultiLanguage::GetStringViaID("STRING_SELECT_PATH"), owner,
                                               std::move(callback));
  return ui::AsyncModalRunnerManager::GetInstance().DoModal(std::move(dialog));
}
