// Process entry of the launcher.
#include <string>
#include <utility>
#include <vector>

#include "app/fonts.h"
#include "app/launcher_main.h"
#include "app/settings.h"

int main(int argc, char** argv) {
  // The higher layers install their hooks here as they land.
  LauncherHooks hooks;
  hooks.mainThread.removeFonts = RemoveFonts;
  SettingsHooks settingsHooks;
  settingsHooks.installFonts = [](int32_t languageType) { InstallFonts(languageType); };
  SetSettingsHooks(std::move(settingsHooks));
  return LauncherMain(std::vector<std::string>(argv, argv + argc), hooks);
}
