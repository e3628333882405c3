/*
 * Turns the folder check's outcomes into a yes or no for a download start, showing the matching
 * error box over owner whenever the answer is no.
 */
#include "ui/game_folder_check.h"

#include "app/launcher_data.h"
#include "app/util/file_util.h"

bool FolderTakesGame(const std::string& folder, ui::WindowHandle owner) {
  LauncherData& data = LauncherData::GetInstance();
  switch (CheckGameFolder(folder, true)) {
    case platform::FolderUse::kTakesFiles:
      return true;
    case platform::FolderUse::kRunsNoFiles:
      data.ShowGameCannotRunBox(owner);
      return false;
    case platform::FolderUse::kTakesNoFiles:
      break;
  }
  // Reached for kTakesNoFiles and for any other value the check may return.
  data.ShowInvalidGameFolderBox(owner);
  return false;
}

bool GameFolderTakesDownload(ui::WindowHandle owner) {
  return FolderTakesGame(LauncherData::GetInstance().setting.Get().gamePath, owner);
}
