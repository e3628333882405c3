// The game button and the asset panel of the main window.
#include <cstdio>
#include <memory>

#include "app/launcher_data.h"
#include "kit/base/thread.h"
#include "kit/skin/global_manager.h"
#include "ui/asset_pages.h"
#include "ui/game_folder_check.h"
#include "ui/main_form.h"
#include "update/state_machine.h"

namespace {

enum AssetPage { kPageNone = 0, kPageSetup = 1, kPageDownload = 2, kPageCheck = 3 };

template <typename Page>
void AddAssetPage(ui::TabBox* tabs, int index, const char* skin) {
  auto page = std::make_unique<Page>();
  Page* raw = page.get();
  tabs->AddAt(std::move(page), index);
  ui::GlobalManager::FillBox(raw, skin);
  raw->InitControls();
}

}  // namespace

void MainForm::InitAssetTabs() {
  btnGame = FindControlAs<ui::Button>("btn_game");
  tabAssets = FindControlAs<ui::TabBox>("tab_assets");
  if (btnGame == nullptr || tabAssets == nullptr) return;
  AddAssetPage<MainComponents::TabAsset>(tabAssets, kPageNone, "main/tab_asset_none.xml");
  AddAssetPage<MainComponents::TabAssetSetup>(tabAssets, kPageSetup, "main/tab_asset_setup.xml");
  AddAssetPage<MainComponents::TabAssetDownload>(tabAssets, kPageDownload, "main/tab_asset_download.xml");
  AddAssetPage<MainComponents::TabAssetCheck>(tabAssets, kPageCheck, "main/tab_asset_check.xml");
  btnGame->AttachClick(ui::WeakEvent(*this, [this](const ui::EventArgs& args) { return OnClickGame(args); }));
  // Until the first refresh: disabled, over an empty panel.
  btnGame->SetTextId("STRING_START_GAME");
  btnGame->SetEnabled(false);
  tabAssets->SelectItem(kPageNone);
}

void MainForm::RefreshGameButton() {
  if (btnGame == nullptr || tabAssets == nullptr) return;
  LauncherData& data = LauncherData::GetInstance();
  const StateSnapshot snapshot = data.stateSnapshot.load();
  int page = tabAssets->GetCurSel();
  if (snapshot.UpdateRunning()) {
    // The launcher's own update keeps the text the button had.
    if (snapshot.track == kGameTrack) btnGame->SetTextId("STRING_START_GAME");
    btnGame->SetEnabled(false);
    if (snapshot.type >= kPrepareState && snapshot.type <= kCheckVersionState) {
      page = kPageCheck;
    } else if (snapshot.type == kDownloadFilesState || snapshot.type == kApplyUpdateState) {
      page = kPageDownload;
    }
  } else {
    // An interrupted update wins over an installed game.
    if (data.HasPendingDownload()) {
      btnGame->SetTextId("STRING_DOWNLOAD_CONTINUE");
      page = kPageNone;
    } else if (data.IsGameInstalled(std::string())) {
      btnGame->SetTextId("STRING_START_GAME");
      page = kPageNone;
    } else {
      btnGame->SetTextId("STRING_GET_GAME");
      page = kPageSetup;
    }
    btnGame->SetEnabled(true);
  }
  tabAssets->SelectItem(page);
  if (MainComponents::TabAsset* shown = CurrentAssetPage()) shown->RefreshText();
}

bool MainForm::OnClickGame(const ui::EventArgs& args) {
  if (btnGame == nullptr || args.sender != btnGame) return true;
  LauncherData& data = LauncherData::GetInstance();
  const std::string textId = btnGame->GetTextId();
  bool launchWhenReady = false;
  const char* action = nullptr;
  if (textId == "STRING_GET_GAME") {
    launchWhenReady = true;
    action = "install";
  } else if (textId == "STRING_START_GAME") {
    launchWhenReady = true;
    action = "play";
  } else if (textId == "STRING_DOWNLOAD_CONTINUE") {
    action = "continue";
  } else {
    return true;
  }
  // Getting the game and continuing its download write into the game
  // folder; starting an installed game does not, and a read-only game
  // folder still plays. The check makes the folder of a new installation.
  if (textId != "STRING_START_GAME" && !GameFolderTakesDownload(GetHWND())) return true;
  data.startGameRequested = launchWhenReady;
  // The flag is written before the post, so the worker sees it.
  nbase::ThreadManager::PostTask(kWorkerThreadId, StartGameTrackTask);
  data.ReportUiClick("click_button", action);
  return true;
}

void MainForm::SetCheckProgress(ui::WPARAM wParam, ui::LPARAM lParam) {
  if (btnGame == nullptr || tabAssets == nullptr) return;
  auto* page = dynamic_cast<MainComponents::TabAssetCheck*>(CurrentAssetPage());
  if (page == nullptr) return;
  if (ui::Label* label = page->CheckLabel()) {
    if (wParam == 0) {
      label->SetText(std::string());
    } else {
      const uint32_t packed = static_cast<uint32_t>(wParam);
      char text[260];
      std::snprintf(text, sizeof text, "(%u/%d)", packed & 0xFFFFu,
                    static_cast<int>(static_cast<int16_t>(packed >> 16)));
      label->SetText(text);
    }
  }
  if (ui::Progress* bar = page->ProgressBar()) {
    bar->SetValue(static_cast<double>(lParam));
    bar->Invalidate();
  }
}
