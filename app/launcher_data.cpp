#include "app/launcher_data.h"

#include "build_settings.h"

const char* const kLanguageCodes[kLanguageCount] = {
    "en", "zh_CN", "ja", "ko", "zh_TW", "vi", "fr", "id", "it",
    "es", "tr",    "th", "pt_BR", "ar", "ru", "de", "pl", "ms",
};

const char* LanguageCodeOf(int32_t languageType) {
  if (languageType < 0 || languageType >= kLanguageCount) return kLanguageCodes[0];
  return kLanguageCodes[languageType];
}

LauncherData& LauncherData::GetInstance() {
  static LauncherData instance;
  return instance;
}

LauncherData::LauncherData() : launcherVersion(build_settings::kLauncherVersionDefault) {}

LauncherData::~LauncherData() = default;

// Placeholder until the main-window bridge lands: the notice reaches thread
// 0 and is dropped there.
void LauncherData::NotifyUi(uint32_t, ui::WPARAM, ui::LPARAM) {}
