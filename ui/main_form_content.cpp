// The main window's content: titles, carousel, news tabs, web page and
// community links. This first form shows the titles only; the carousel and
// news tabs have no controls in the shipped skin, no browser runs, and the
// links row stays empty.
#include <map>
#include <string>

#include "app/launcher_data.h"
#include "ui/cef_dummy_control.h"
#include "ui/main_form.h"

namespace {

std::string TitleText(const std::map<std::string, std::string>& titles, const char* key) {
  auto it = titles.find(key);
  return it == titles.end() ? std::string() : it->second;
}

}  // namespace

void MainForm::RefreshTitles() {
  const auto titles = LauncherData::GetInstance().titles.Get();
  if (textTitleMain) textTitleMain->SetText(TitleText(titles, "title_main"));
  if (textTitleSub) textTitleSub->SetText(TitleText(titles, "title_sub"));
}

void MainForm::InitScrollPages() {}
void MainForm::BuildScrollPages() {}
void MainForm::ClearScrollPages() {}
void MainForm::SelectScrollPage(int32_t, bool) {}
void MainForm::ScrollNext() {}
bool MainForm::OnDotListEvent(const ui::EventArgs&) { return true; }
bool MainForm::ScrollLeftClickHandler(const ui::EventArgs&) { return true; }
bool MainForm::ScrollRightClickHandler(const ui::EventArgs&) { return true; }
void MainForm::CarouselTickTask() {}
void MainForm::InitTabPages() {}
void MainForm::BuildTabPages() {}
void MainForm::ClearTabPages() {}
bool MainForm::OnTabLabelSelected(const ui::EventArgs&) { return true; }
void MainForm::SelectTab(int32_t) {}
void MainForm::InitWebview() {}
void MainForm::LoadWebviewUrl() {}
void MainForm::OnWebviewLoadEnd(int) {}
bool MainForm::OnWebviewLinkClick(const std::string&) { return false; }
void MainForm::BuildJumpLinks() {}
bool MainForm::JumpLinkClickHandler(const ui::EventArgs&) { return true; }
bool MainForm::OnClickJumpLink(const ui::EventArgs&) { return true; }

std::unique_ptr<ui::Control> MainForm::CreateBrowserControl() {
  return std::make_unique<MainComponents::CefDummyControl>();
}
