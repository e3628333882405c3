#include "ui/main_form.h"

#include <utility>

#include "app/browser_runtime.h"
#include "app/launcher_data.h"
#include "kit/base/thread.h"
#include "kit/skin/global_manager.h"
#include "kit/windows/cef_control.h"
#include "kit/windows/window_registry.h"
#include "ui/asset_pages.h"
#include "ui/cef_dummy_control.h"
#include "ui/setting_form.h"
#include "ui/tray_menu.h"
#include "update/state_machine.h"

MainForm::MainForm(QuitLoop quitLoop) : quitLoop_(std::move(quitLoop)) {}

MainForm::~MainForm() = default;

MainForm* MainForm::CreateAndShow(QuitLoop quitLoop) {
  auto form = std::make_unique<MainForm>(std::move(quitLoop));
  if (form->Create(ui::kNoWindow, "Launcher") == ui::kNoWindow) return nullptr;
  MainForm* window = form.release();  // the kit deletes it once its window is destroyed
  window->CenterWindow();
  window->ShowWindow(true, true);
  return window;
}

std::unique_ptr<ui::Control> MainForm::CreateControl(const std::string& element) {
  if (element != "CefControl") return nullptr;
  if (!IsBrowserRuntimeStarted()) return std::make_unique<MainComponents::CefDummyControl>();
  return CreateBrowserControl();
}

void MainForm::InitWindow() {
  // The kit gives every window the application icon at all its sizes.
  if (ui::Control* root = GetRoot()) {
    root->AttachBubbledEvent(ui::kEventClick,
                             ui::WeakEvent(*this, [this](const ui::EventArgs& args) { return OnClicked(args); }));
  }
  textVersion = FindControlAs<ui::Label>("text_version");
  btnClose = FindControlAs<ui::Button>("btn_close");
  if (btnClose) {
    btnClose->AttachClick(ui::WeakEvent(*this, [this](const ui::EventArgs& args) {
      if (args.sender != nullptr && args.sender->GetName() == "btn_close") ConfirmClose();
      return true;
    }));
  }
  textTitleMain = FindControlAs<ui::Label>("text_title_main");
  textTitleSub = FindControlAs<ui::Label>("text_title_sub");

  RefreshTitles();
  InitScrollPages();
  InitTabPages();
  InitAssetTabs();
  InitWebview();
  jumpLinks = FindControlAs<ui::HBox>("jump_links");
  BuildJumpLinks();

  // From here on notices reach the window, and a second start finds it.
  LauncherData::GetInstance().SetMainWindow(GetHWND());

  // The icon stays in the notification area, shown or hidden, until close.
  trayMenu = std::make_unique<TrayMenu>(GetHWND());
  trayMenu->AddIcon(WM_TRAY_NOTIFY);
  trayMenu->CreateMenus();
  trayMenu->AddItem(WM_SHOW_MAIN, ui::MultiLanguage::GetStringViaID("STRING_NOTIFYTRAY_OPEN"));
  trayMenu->AddItem(WM_EXIT_MAIN, ui::MultiLanguage::GetStringViaID("STRING_NOTIFYTRAY_EXIT"));
}

ui::LRESULT MainForm::HandleMessage(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam) {
  switch (message) {
    case WM_TRAY_NOTIFY:
      OnTrayNotify(lParam);
      return 0;
    case WM_SHOW_MAIN:
      ShowMain(wParam, lParam);
      return 0;
    case WM_HIDE_MAIN:
      HideMain();
      return 0;
    case WM_EXIT_MAIN:
      // No question here, also while an update runs; a second exit during
      // the fade-out is ignored by Close.
      Close(0);
      return 0;
    case WM_REFRESH_UI:
      RefreshTitles();
      RefreshGameButton();
      if (textVersion) textVersion->SetText(LauncherData::GetInstance().gameVersionText.Get());
      // An open settings window follows the new state too.
      if (SettingForm* settings = SettingForm::FindOpen()) settings->RefreshPages();
      return 0;
    case WM_CHECK_PROGRESS:
      SetCheckProgress(wParam, lParam);
      return 0;
    case WM_DOWNLOAD_SPEED:
    case WM_DOWNLOAD_PROGRESS:
    case WM_DOWNLOAD_PAUSED:
      ForwardDownloadNotice(message, wParam, lParam);
      return 0;
    case WM_RESOURCES_RELOADED:
      BuildJumpLinks();
      return 0;
    case WM_REFRESH_CONTENT:
      BuildScrollPages();
      BuildTabPages();
      LoadWebviewUrl();
      return 0;
    case ui::WM_COMMAND: {
      const uint32_t id = static_cast<uint32_t>(wParam & 0xFFFF);
      if (trayMenu && trayMenu->HasItem(id)) {
        ui::SendMessage(GetHWND(), id, 0, 0);
        return 0;
      }
      break;
    }
    default:
      break;
  }
  return ui::WindowImplBase::HandleMessage(message, wParam, lParam);
}

void MainForm::OnTrayNotify(ui::LPARAM lParam) {
  if (!trayMenu) return;
  const uint32_t mouse = static_cast<uint32_t>(lParam & 0xFFFF);
  if (mouse == ui::WM_LBUTTONDBLCLK) {
    ui::SendMessage(GetHWND(), WM_SHOW_MAIN, 0, 0);
  } else if (mouse == ui::WM_RBUTTONDOWN && trayMenu->HasMenus()) {
    // Raising a hidden window here would show it; the menu needs no more.
    if (IsWindowVisible()) SetForeground();
    trayMenu->TrackPopup();
  }
}

void MainForm::ShowMain(ui::WPARAM wParam, ui::LPARAM lParam) {
  if (IsMinimized()) {
    Restore();
  } else {
    ShowWindow(true, true);
  }
  SetForeground();
  // The pointer left the close button while the window was hidden.
  if (btnClose) {
    btnClose->SetState(ui::ControlState::kNormal);
    btnClose->Invalidate();
  }
  LauncherData& data = LauncherData::GetInstance();
  if (wParam == 1 && !data.stateSnapshot.load().UpdateRunning()) {
    data.startGameRequested = lParam == 1;
    nbase::ThreadManager::PostTask(kWorkerThreadId, StartGameTrackTask);
  }
}

void MainForm::HideMain() {
  // Only the launcher's own settings window, cancelled with its edits; one
  // still fading out after its close is passed over for the one the gear
  // button may have opened since.
  for (ui::Window* window : ui::GlobalManager::Windows()) {
    auto* settings = dynamic_cast<ui::WindowImplBase*>(window);
    if (settings != nullptr && settings->IsCreated() && !settings->IsClosing() &&
        settings->GetWindowClassName() == "SettingForm") {
      ui::SendMessage(settings->GetHWND(), ui::WM_SYSCOMMAND, ui::SC_CLOSE, 0);
      break;
    }
  }
  // Where the desktop has no tray the kit iconifies instead of hiding.
  ShowWindow(false);
}

void MainForm::ForwardDownloadNotice(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (btnGame == nullptr || tabAssets == nullptr) return;
  MainComponents::TabAssetDownload* page = nullptr;
  if (message == WM_DOWNLOAD_PAUSED) {
    // The answer to a click (or the end of a pause with its download)
    // reaches the pause button, whichever page is shown by now.
    for (int i = 0; i < tabAssets->GetCount() && page == nullptr; ++i) {
      page = dynamic_cast<MainComponents::TabAssetDownload*>(tabAssets->GetItemAt(i));
    }
  } else {
    page = dynamic_cast<MainComponents::TabAssetDownload*>(CurrentAssetPage());
  }
  if (page == nullptr) return;
  // Pointer-sized parameters: counts and speeds arrive whole.
  switch (message) {
    case WM_DOWNLOAD_SPEED:
      page->SetSpeedAndTime(static_cast<int64_t>(wParam), static_cast<int64_t>(lParam));
      break;
    case WM_DOWNLOAD_PROGRESS:
      page->SetProgress(static_cast<int64_t>(wParam), static_cast<int64_t>(lParam));
      break;
    case WM_DOWNLOAD_PAUSED:
      page->SetPaused(static_cast<int64_t>(lParam));
      break;
    default:
      break;
  }
}

MainComponents::TabAsset* MainForm::CurrentAssetPage() const {
  if (tabAssets == nullptr) return nullptr;
  return dynamic_cast<MainComponents::TabAsset*>(tabAssets->GetItemAt(tabAssets->GetCurSel()));
}

bool MainForm::OnClicked(const ui::EventArgs& args) {
  if (args.sender == nullptr || args.sender->GetName() != "btn_settings") return true;
  // Opened over this window, which it keeps disabled until it closes.
  SettingForm::Show(GetHWND());
  return true;
}

ui::LRESULT MainForm::OnSysCommand(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam, bool& handled) {
  if (wParam == ui::SC_CLOSE) {
    handled = true;
    ConfirmClose();
    return 0;
  }
  return ui::WindowImplBase::OnSysCommand(message, wParam, lParam, handled);
}

void MainForm::ConfirmClose() {
  LauncherData& data = LauncherData::GetInstance();
  if (data.setting.Get().closeToHide || !data.stateSnapshot.load().UpdateRunning()) {
    CloseOrHide();
    return;
  }
  data.ShowMsgBox(ui::kNoWindow, "STRING_NOTICE", "STRING_CLOSE_CONFIRM_FOR_DOWNLOAD", "STRING_CANCEL",
                  "STRING_CONFIRM", ToWeakCallback([this](int32_t answer) { OnCloseConfirmResult(answer); }));
}

void MainForm::OnCloseConfirmResult(int32_t answer) {
  if (!IsCreated() || answer == 0) return;
  CloseOrHide();
}

void MainForm::CloseOrHide() {
  LauncherData& data = LauncherData::GetInstance();
  if (data.firstRun && data.askCloseOption) {
    // Asked once: whatever the player does with the box.
    data.askCloseOption = false;
    data.ShowOptionsBox("STRING_SHUT_OPTION_NOTICE", "shutdown_options",
                        {"STRING_SHUT_OPTION_TRAYICON", "STRING_SHUT_OPTION_EXIT"}, "STRING_CONFIRM",
                        ToWeakCallback([this](int32_t index) { OnShutdownOptionResult(index); }));
    return;
  }
  ui::SendMessage(GetHWND(), data.setting.Get().closeToHide ? WM_HIDE_MAIN : WM_EXIT_MAIN, 0, 0);
}

void MainForm::OnShutdownOptionResult(int32_t index) {
  if (!IsCreated()) return;
  LauncherData& data = LauncherData::GetInstance();
  const bool exit = index == 1;
  // This close follows the answer all the same. An answer not saved for
  // sure brings the question again at the next close (no box of its own),
  // whose answer writes the file again.
  if (!data.SetCloseToHide(!exit)) data.askCloseOption = true;
  ui::SendMessage(GetHWND(), exit ? WM_EXIT_MAIN : WM_HIDE_MAIN, 0, 0);
}

ui::LRESULT MainForm::OnClose(uint32_t, ui::WPARAM, ui::LPARAM, bool& handled) {
  handled = false;  // the kit destroys the window, then deletes this object
  if (closed_) return 0;
  closed_ = true;
  textVersion = nullptr;
  btnClose = nullptr;
  textTitleMain = nullptr;
  textTitleSub = nullptr;
  ClearScrollPages();
  btnScrollLeft = nullptr;
  btnScrollRight = nullptr;
  ClearTabPages();
  tabLabels = nullptr;
  tabPages = nullptr;
  if (btnGame && tabAssets) {
    for (int i = 0; i < tabAssets->GetCount(); ++i) {
      if (auto* page = dynamic_cast<MainComponents::TabAsset*>(tabAssets->GetItemAt(i))) page->ClearControls();
    }
    tabAssets->RemoveAll();
  }
  btnGame = nullptr;
  tabAssets = nullptr;
  webview = nullptr;
  webviewDebug = nullptr;
  if (jumpLinks) jumpLinks->RemoveAll();
  jumpLinks = nullptr;
  if (trayMenu) {
    trayMenu->Clear();
    trayMenu->RemoveIcon();
    trayMenu.reset();
  }
  // No notice reaches a window from now on, and a second start finds none.
  LauncherData& data = LauncherData::GetInstance();
  if (data.MainWindow() == GetHWND()) data.SetMainWindow(ui::kNoWindow);
  QuitLoop quit = quitLoop_;
  if (!quit) {
    quit = [] {
      if (nbase::FrameworkThread* thread = nbase::FrameworkThread::Current()) thread->message_loop()->Quit();
    };
  }
  // The loop ends once no web view is alive any more, so the browser
  // runtime is shut down after the last one.
  nim_comp::CefManager::GetInstance()->QuitWhenNoBrowser(std::move(quit));
  return 0;
}
