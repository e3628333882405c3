// Settings and service configuration: what the layers above install for the
// settings to reach them, and the helpers the transfer manager shares.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/launcher_data.h"

// Installed once at start by the entry, before LauncherData::Load. An empty
// hook is skipped.
struct SettingsHooks {
  // The interface fonts for a language index (thread 0, during Load).
  std::function<void(int32_t languageType)> installFonts;
  // Rereads the game version from the game folder now stored (thread 0).
  std::function<void()> reloadGameVersion;
  // Thread 1: the new receive-speed limit (bytes per second, 0 = none) for
  // every running transfer; the speed samples start over.
  std::function<void(int64_t bytesPerSecond)> applySpeedLimit;
  // Thread 1: queues the settings tracking event; an empty text is left out.
  std::function<void(const std::string& autoStart, const std::string& closeChoice)>
      trackSettingChange;
};
void SetSettingsHooks(SettingsHooks hooks);

// "EnvConfig.json" and "setting.json" in the save folder.
std::string EnvConfigPath();
std::string ServiceConfigPath();

// The language index of a Windows language id; 0 ("en") when not listed.
int32_t LanguageIndexForLcid(uint32_t lcid);

// The receive-speed limit in bytes per second, 0 for none. Computed in 64
// bits; a stored speed below 1 KB/s means no limit rather than a value the
// transfer library would refuse.
int64_t SpeedLimitBytesPerSecond(const LauncherSetting& setting);

// The auto-start value's name and the text it holds (the executable's full
// path in quotes, so a path with blanks stays one program).
inline constexpr char kAutoStartValueName[] = "ZVKLauncher";
std::string AutoStartCommand();
