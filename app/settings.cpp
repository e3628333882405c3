// Placeholder bodies until the settings and service configuration land.
#include "app/launcher_data.h"

void LauncherData::Load() {}
bool LauncherData::LoadSettings() { return false; }
void LauncherData::SaveSettings() {}
void LauncherData::LoadServiceConfig() {}
void LauncherData::SetCloseToHide(bool closeToHide) {
  setting.Update([&](LauncherSetting& s) { s.closeToHide = closeToHide; });
}
void LauncherData::SetGamePath(const std::string& gamePath) {
  setting.Update([&](LauncherSetting& s) { s.gamePath = gamePath; });
}
void LauncherData::ApplySettings(const LauncherSetting& newSetting) { setting.Set(newSetting); }
