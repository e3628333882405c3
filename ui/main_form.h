// The launcher's main window: the title bar, the titles, the embedded page,
// the asset panel with the game button, the community links, the tray icon
// with its menu, and the hub of every notice the worker sends to the
// interface (the main-window messages). Its life is the program's: its
// close ends the UI thread's loop. Thread 0 only.
//
// Skin: resources/themes/default/main/skin.xml. The members are split over
// three files: the window itself (main_form.cpp), the game button and the
// asset panel (main_form_game.cpp), and the content, that is titles,
// carousel, news tabs, web page and links (main_form_content.cpp).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kit/controls/box.h"
#include "kit/controls/label.h"
#include "kit/windows/window_impl_base.h"

class TrayMenu;

namespace nim_comp {
class CefControlBase;
}  // namespace nim_comp

namespace MainComponents {
class TabAsset;
}  // namespace MainComponents

class MainForm : public ui::WindowImplBase {
 public:
  // How the window ends the UI thread's loop once it has closed; empty
  // quits the loop of the calling thread.
  using QuitLoop = std::function<void()>;

  explicit MainForm(QuitLoop quitLoop = {});
  ~MainForm() override;

  // Creates, centres and shows the main window (it registers itself with
  // LauncherData while it initialises); null when no window could be made.
  static MainForm* CreateAndShow(QuitLoop quitLoop = {});

  // --- The kit's hooks ---
  std::string GetSkinFolder() override { return "main"; }
  std::string GetSkinFile() override { return "skin.xml"; }
  std::string GetWindowClassName() const override { return "Launcher"; }
  ui::LRESULT HandleMessage(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam) override;
  void InitWindow() override;
  std::unique_ptr<ui::Control> CreateControl(const std::string& element) override;
  ui::LRESULT OnClose(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam, bool& handled) override;
  ui::LRESULT OnSysCommand(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam, bool& handled) override;

  // --- Window (main_form.cpp) ---
  // A click bubbling to the skin's root ("btn_settings").
  bool OnClicked(const ui::EventArgs& args);
  // The close button and the system close: a confirmation while an update
  // runs and the window would exit, then CloseOrHide.
  void ConfirmClose();
  // The first-close question in a first run, else to the tray or exit.
  void CloseOrHide();
  void OnCloseConfirmResult(int32_t answer);
  void OnShutdownOptionResult(int32_t index);

  // --- Game button and asset panel (main_form_game.cpp) ---
  void InitAssetTabs();
  // Button text, enabled state and panel page from the published update
  // state and the game folder.
  void RefreshGameButton();
  // Gets, starts or continues the game by the button's text; a download
  // into a game folder that cannot take it is refused with the error box.
  bool OnClickGame(const ui::EventArgs& args);
  // wParam: step in bits 0-15, step count in bits 16-31 (0: none);
  // lParam: percent.
  void SetCheckProgress(ui::WPARAM wParam, ui::LPARAM lParam);

  // --- Content (main_form_content.cpp) ---
  void RefreshTitles();
  void InitScrollPages();
  void BuildScrollPages();
  void ClearScrollPages();
  void SelectScrollPage(int32_t index, bool animate);
  void ScrollNext();
  bool OnDotListEvent(const ui::EventArgs& args);
  bool ScrollLeftClickHandler(const ui::EventArgs& args);
  bool ScrollRightClickHandler(const ui::EventArgs& args);
  // One tick of the carousel, as the repeated task on thread 1 makes it
  // every 2 seconds: counts the pause down, or asks thread 0 for the next
  // page.
  void CarouselTickTask();
  int32_t GetCurrentPage() const { return currentPage; }
  // The tick's interval for windows created from now on (2 s); tests that
  // tick by hand make it long.
  static void SetCarouselTickIntervalForTesting(std::chrono::milliseconds interval);
  int32_t GetCarouselPause() const { return carouselPause->load(); }
  void InitTabPages();
  void BuildTabPages();
  void ClearTabPages();
  bool OnTabLabelSelected(const ui::EventArgs& args);
  void SelectTab(int32_t index);
  void InitWebview();
  void LoadWebviewUrl();
  void OnWebviewLoadEnd(int statusCode);
  bool OnWebviewLinkClick(const std::string& url);
  void BuildJumpLinks();
  bool JumpLinkClickHandler(const ui::EventArgs& args);
  bool OnClickJumpLink(const ui::EventArgs& args);
  // The control for a "CefControl" element while the browser runtime runs.
  std::unique_ptr<ui::Control> CreateBrowserControl();

 private:
  // The asset page shown now, or null.
  MainComponents::TabAsset* CurrentAssetPage() const;
  // The notices of the download page (speed, progress, pause answer).
  void ForwardDownloadNotice(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam);
  void OnTrayNotify(ui::LPARAM lParam);
  void ShowMain(ui::WPARAM wParam, ui::LPARAM lParam);
  void HideMain();
  // Counts a tick against the pause; true when the carousel steps now.
  static bool CountCarouselTick(std::atomic<int32_t>& pause);

  ui::Label* textVersion = nullptr;
  ui::Button* btnClose = nullptr;
  ui::Label* textTitleMain = nullptr;
  ui::Label* textTitleSub = nullptr;
  ui::ListBox* scrollPages = nullptr;
  ui::ListBox* dotList = nullptr;
  int32_t currentPage = -1;
  // Shared with the tick on thread 1, which never touches the window.
  std::shared_ptr<std::atomic<int32_t>> carouselPause = std::make_shared<std::atomic<int32_t>>(-1);
  ui::Button* btnScrollLeft = nullptr;
  ui::Button* btnScrollRight = nullptr;
  ui::ListBox* tabLabels = nullptr;
  ui::TabBox* tabPages = nullptr;
  ui::TabBox* tabAssets = nullptr;
  ui::Button* btnGame = nullptr;
  nim_comp::CefControlBase* webview = nullptr;
  nim_comp::CefControlBase* webviewDebug = nullptr;
  ui::HBox* jumpLinks = nullptr;
  std::unique_ptr<TrayMenu> trayMenu;

  QuitLoop quitLoop_;
  bool closed_ = false;
};
