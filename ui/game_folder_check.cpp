#include "ui/game_folder_check.h"

#include "app/launcher_data.h"
#include "app/util/file_util.h"

bool GameFolderTakesDownload(ui::WindowHandle owner) {
  LauncherData& data = LauncherData::GetInstance();
  if (CanWriteInFolder(data.setting.Get().gamePath)) return true;
  data.ShowInvalidGameFolderBox(owner);
  return false;
}
