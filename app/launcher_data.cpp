#include "app/launcher_data.h"

#include "app/single_instance.h"
#include "build_settings.h"
#include "kit/base/thread.h"
#include "kit/windows/window_registry.h"
#include "platform/files.h"
#include "platform/process.h"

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

namespace {

// A notice for the main window, run on thread 0: sent to the window that is
// current then, dropped when there is none (before it exists or after it
// closed).
struct UiNotifyTask {
  LauncherData* data;
  uint32_t message;
  ui::WPARAM wParam;
  ui::LPARAM lParam;

  void operator()() const {
    const ui::WindowHandle window = data->MainWindow();
    if (window != ui::kNoWindow) ui::SendMessage(window, message, wParam, lParam);
  }
};

}  // namespace

void LauncherData::NotifyUi(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam) {
  // Always queued, also on thread 0, so a notice never runs inside its sender.
  nbase::ThreadManager::PostTask(kUiThreadId, UiNotifyTask{this, message, wParam, lParam});
}

void LauncherData::SetMainWindow(ui::WindowHandle window) {
  const ui::WindowHandle previous = mainWindow.exchange(window);
  if (previous != ui::kNoWindow && previous != window) ui::RemoveProp(previous, kInstanceName);
  if (window != ui::kNoWindow) ui::SetProp(window, kInstanceName, window);
  single_instance::MainWindowChanged(window);
}

void LauncherData::OpenPage(const std::string& key) {
  if (MainWindow() == ui::kNoWindow || key.empty()) return;
  std::string url;
  pageUrls.Update([&](const std::map<std::string, std::string>& urls) {
    auto it = urls.find(key);
    if (it != urls.end()) url = it->second;
  });
  OpenUrl(url);
}

bool LauncherData::OpenUrl(const std::string& url) {
  // Only absolute http and https addresses reach the browser.
  if (MainWindow() == ui::kNoWindow || !platform::IsWebUrl(url)) return false;
  if (PageOpener opener = pageOpener_.Get()) {
    opener(url);
    return true;
  }
  return platform::OpenUrlInBrowser(url);
}

void LauncherData::SetPageOpener(PageOpener opener) { pageOpener_.Set(std::move(opener)); }

bool LauncherData::IsGameInstalled(const std::string& folder) const {
  std::string gameFolder = folder.empty() ? setting.Get().gamePath : folder;
  if (gameFolder.empty()) return false;  // not the current folder
  if (gameFolder.back() != '/') gameFolder += '/';
  return platform::CanOpenFileForReading(gameFolder + kGameExeName);
}
