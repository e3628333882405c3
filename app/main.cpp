// Process entry of the launcher: the higher layers install their hooks into
// the application core here.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/fonts.h"
#include "app/launcher_data.h"
#include "app/launcher_main.h"
#include "app/settings.h"
#include "update/download_manager.h"
#include "update/update_engine.h"
#include "update/version_map.h"

int main(int argc, char** argv) {
  LauncherHooks hooks;
  hooks.makeVersionMap = MakeVersionMap;
  hooks.mainThread.makeWorkerEngine = [] { return std::make_unique<UpdateEngine>(); };
  hooks.mainThread.removeFonts = RemoveFonts;

  SettingsHooks settingsHooks;
  settingsHooks.installFonts = [](int32_t languageType) { InstallFonts(languageType); };
  settingsHooks.reloadGameVersion = [] { LauncherData::GetInstance().LoadGameVersion(); };
  settingsHooks.applySpeedLimit = [](int64_t bytesPerSecond) {
    DownloadManager::GetInstance().ApplySpeedLimit(bytesPerSecond);
  };
  // Installed before LauncherMain, because LauncherData::Load on the UI thread reads installFonts
  // from these hooks.
  SetSettingsHooks(std::move(settingsHooks));
  return LauncherMain(std::vector<std::string>(argv, argv + argc), hooks);
}
