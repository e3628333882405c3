// Placeholder bodies until the skin archive and page configuration land.
#include "app/launcher_data.h"
#include "kit/base/thread.h"

void LauncherData::OpenSkinArchive() {}
bool LauncherData::LoadCommonConfig() { return false; }
void LauncherData::PostReloadResources(std::function<void()> continuation) {
  nbase::ThreadManager::PostTask(kWorkerThreadId, std::move(continuation));
}
