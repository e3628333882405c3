#include "ui/game_folder_check.h"

#include "app/launcher_data.h"
#include "app/util/file_util.h"

void ShowInvalidGameFolderBox(ui::WindowHandle owner) {
  LauncherData::GetInstance().ShowNoticeBox(owner, "STRING_ERROR_INVALID_DISKSPACE");
}

bool GameFolderTakesDownload(ui::WindowHandle owner) {
  if (CanWriteInFolder(LauncherData::GetInstance().setting.Get().gamePath)) return true;
  ShowInvalidGameFolderBox(owner);
  return false;
}
