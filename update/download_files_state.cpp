#include "update/download_files_state.h"

#include "app/launcher_data.h"

void DownloadFilesState::Enter(State*) {
  LauncherData::GetInstance().NotifyUi(WM_REFRESH_UI, 0, 0);
}

void DownloadFilesState::Update() {}

void DownloadFilesState::Exit(State*) {}
