/*
 * Drives three launcher tab pages: set-up, download and check. Each InitControls looks up its
 * named children by type and caches them, ClearControls sets the cached pointers to null, and
 * every other method tests those pointers first, so calls after clearing change nothing. The
 * set-up page opens the path dialog and, on a nonzero answer, posts the install task to the worker
 * thread. The download page shows progress, speed and remaining time from values passed in, and
 * its pause button sends a toggle to the worker and stays disabled until SetPaused reports the
 * answer.
 */
#include "ui/asset_pages.h"

#include <cstdio>

#include "app/launcher_data.h"
#include "kit/base/thread.h"
#include "kit/skin/global_manager.h"
#include "update/download_manager.h"
#include "update/state_machine.h"
#include "ui/game_folder_check.h"
#include "ui/setup_path_form.h"
#include "ui/size_text.h"

namespace MainComponents {

namespace {

// A language text with its one "%ls" filled; the text is never a format.
std::string LanguageText(const char* key, const std::string& value) {
  return ui::FillPlaceholder(ui::MultiLanguage::GetStringViaID(key), value);
}

template <typename T>
T* FindIn(ui::Box* page, const char* name) {
  // dynamic_cast gives null when the name is missing or the control has another type, and callers
  // check for that.
  return dynamic_cast<T*>(page->FindSubControl(name));
}

}  // namespace

// --- Set-up page ---

void TabAssetSetup::InitControls() {
  textSetPath = FindIn<ui::Label>(this, "text_set_path");
  // Filled right after lookup, so the label shows the stored game path without waiting for a
  // refresh.
  RefreshText();
  if (auto* button = FindIn<ui::Button>(this, "btn_set_path")) {
    button->AttachClick(ui::WeakEvent(*this, [this](const ui::EventArgs& args) { return OnClickSetPath(args); }));
  }
}

void TabAssetSetup::ClearControls() { textSetPath = nullptr; }

void TabAssetSetup::RefreshText() {
  if (textSetPath) textSetPath->SetText(LauncherData::GetInstance().setting.Get().gamePath);
}

bool TabAssetSetup::OnClickSetPath(const ui::EventArgs& args) {
  // Clicks routed here from any other control are ignored.
  if (args.sender == nullptr || args.sender->GetName() != "btn_set_path") return true;
  // Dropped once the page is gone; the dialog owns its copy.
  SetupPathForm::Show(LauncherData::GetInstance().MainWindow(),
                      ToWeakCallback([this](int32_t result) { OnSetupPathResult(result); }));
  return true;
}

void TabAssetSetup::OnSetupPathResult(int32_t result) {
  // A zero result leaves everything as it was.
  if (result == 0) return;
  LauncherData& data = LauncherData::GetInstance();
  // The dialog refused such a folder at OK; this answer arrives a turn
  // later, and the start is refused as every download start is.
  if (!GameFolderTakesDownload(data.MainWindow())) return;
  // The installation runs to its end without starting the game.
  data.startGameRequested = false;
  // The track task runs on the worker thread; the click is reported once the task is posted.
  nbase::ThreadManager::PostTask(kWorkerThreadId, StartGameTrackTask);
  data.ReportUiClick("click_button", "install");
}

// --- Download page ---

void TabAssetDownload::InitControls() {
  textDownloadInfo = FindIn<ui::Label>(this, "text_download_info");
  textDownloadTime = FindIn<ui::Label>(this, "text_download_time");
  textDownloadSpeed = FindIn<ui::Label>(this, "text_download_speed");
  progress = FindIn<ui::Progress>(this, "progress");
  btnDownloadCtrl = FindIn<ui::Button>(this, "btn_download_ctrl");
  for (ui::Label* label : {textDownloadInfo, textDownloadTime, textDownloadSpeed}) {
    if (label) label->SetText(std::string());
  }
  if (progress) {
    progress->SetValue(0);
    progress->Invalidate();
  }
  if (btnDownloadCtrl) {
    btnDownloadCtrl->AttachClick(
        ui::WeakEvent(*this, [this](const ui::EventArgs& args) { return DownloadCtrlClickHandler(args); }));
  }
}

void TabAssetDownload::ClearControls() {
  textDownloadInfo = nullptr;
  textDownloadTime = nullptr;
  textDownloadSpeed = nullptr;
  progress = nullptr;
  btnDownloadCtrl = nullptr;
}

void TabAssetDownload::RefreshText() {
  if (textDownloadInfo) textDownloadInfo->SetText(" ");
  RefreshPauseButton();
}

void TabAssetDownload::RefreshPauseButton() {
  if (btnDownloadCtrl == nullptr) return;
  const bool downloading = LauncherData::GetInstance().stateSnapshot.load().type == kDownloadFilesState;
  // Enabled only while the snapshot is in the download-files state and no toggle is pending, so a
  // second click cannot queue another toggle.
  btnDownloadCtrl->SetEnabled(downloading && !awaitingPauseAnswer);
}

void TabAssetDownload::SetProgress(int64_t total, int64_t downloaded) {
  // A downloaded count above the total is dropped as inconsistent; a total of zero, with nothing
  // downloaded, shows 100 percent.
  if (total < downloaded) return;
  float ratio = 1.0f;
  if (total > 0) ratio = static_cast<float>(downloaded) / static_cast<float>(total);
  if (textDownloadInfo) {
    LauncherData& data = LauncherData::GetInstance();
    const std::string downloadedText = FormatSizeText(static_cast<uint64_t>(downloaded));
    const std::string totalText = FormatSizeText(static_cast<uint64_t>(total));
    // Turkish puts the percent sign before the number.
    const bool percentFirst = data.setting.Get().languageType == 10;
    // For 50 of 200 bytes the ratio is 0.25 and the text reads "25.00% (…/…)", or "%25.00 (…/…)"
    // when the percent comes first; "%%" prints one percent sign.
    char percentText[260];
    std::snprintf(percentText, sizeof percentText, percentFirst ? "%%%5.2f (%s/%s)" : "%5.2f%% (%s/%s)",
                  static_cast<double>(ratio * 100.0f), downloadedText.c_str(), totalText.c_str());
    const StateSnapshot snapshot = data.stateSnapshot.load();
    const bool launcherTrack = snapshot.type != -1 && snapshot.track == kLauncherTrack;
    textDownloadInfo->SetText(
        LanguageText(launcherTrack ? "STRING_DOWNLOAD_LAUNCHER" : "STRING_DOWNLOAD_ASSET", percentText));
  }
  if (progress) {
    progress->SetValue(static_cast<double>(ratio * 100.0f));
    progress->Invalidate();
  }
}

void TabAssetDownload::SetSpeedAndTime(int64_t remainingSeconds, int64_t speed) {
  if (textDownloadSpeed) {
    // Negative values show as zero here, as negative remaining times do below.
    const int64_t bytesPerSecond = speed / 100;
    textDownloadSpeed->SetText(
        LanguageText("STRING_DOWNLOAD_SPEED", FormatSizeText(bytesPerSecond > 0 ? bytesPerSecond : 0)));
  }
  if (textDownloadTime) {
    int64_t hours = 0;
    int64_t minutes = 0;
    // Splits the time into fields: 3725 seconds give 1 hour, 2 minutes and 5 seconds, shown as
    // "01:02:05"; more than 99 hours prints with more digits.
    int64_t seconds = remainingSeconds > 0 ? remainingSeconds : 0;
    if (seconds >= 3600) {
      hours = seconds / 3600;
      seconds -= 3600 * hours;
    }
    if (seconds >= 60) {
      minutes = seconds / 60;
      seconds -= 60 * minutes;
    }
    char timeText[64];
    std::snprintf(timeText, sizeof timeText, "%02lld:%02lld:%02lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(seconds));
    textDownloadTime->SetText(LanguageText("STRING_DOWNLOAD_TIME", timeText));
  }
}

bool TabAssetDownload::DownloadCtrlClickHandler(const ui::EventArgs& args) {
  if (btnDownloadCtrl == nullptr || args.sender != btnDownloadCtrl) return true;
  // Enabled again only by the answer, so one click is one toggle.
  btnDownloadCtrl->SetEnabled(false);
  awaitingPauseAnswer = true;
  nbase::ThreadManager::PostTask(kWorkerThreadId, TogglePauseTask);
  return true;
}

void TabAssetDownload::SetPaused(int64_t paused) {
  if (btnDownloadCtrl == nullptr) return;
  // Cleared before the refresh, so the button can be enabled again while the download is still
  // running.
  awaitingPauseAnswer = false;
  RefreshPauseButton();
  // A class may carry sizes of its own; the button keeps the one it had.
  const int width = btnDownloadCtrl->GetFixedWidth();
  const int height = btnDownloadCtrl->GetFixedHeight();
  // Only 1 means paused; any other value gives the button its pause look.
  if (paused == 1) {
    btnDownloadCtrl->SetClass("btn_continue");
    if (textDownloadSpeed) textDownloadSpeed->SetText(LanguageText("STRING_DOWNLOAD_SPEED", "0.00KB"));
  } else {
    btnDownloadCtrl->SetClass("btn_pause");
  }
  btnDownloadCtrl->SetFixedWidth(width);
  btnDownloadCtrl->SetFixedHeight(height);
  btnDownloadCtrl->Invalidate();
}

// --- Check page ---

void TabAssetCheck::InitControls() {
  textCheckAsset = FindIn<ui::Label>(this, "text_check_asset");
  progress = FindIn<ui::Progress>(this, "progress");
  if (textCheckAsset) textCheckAsset->SetText(std::string());
  if (progress) {
    progress->SetValue(0);
    progress->Invalidate();
  }
}

void TabAssetCheck::ClearControls() {
  textCheckAsset = nullptr;
  progress = nullptr;
}

}  // namespace MainComponents
