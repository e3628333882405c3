// The main window's content: titles, the poster carousel, the news tabs,
// the embedded activity page and the community links.
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "app/launcher_data.h"
#include "kit/base/thread.h"
#include "kit/windows/cef_control.h"
#include "kit/skin/global_manager.h"
#include "kit/draw/image_attribute.h"
#include "platform/process.h"
#include "ui/cef_dummy_control.h"
#include "ui/main_components.h"
#include "ui/main_form.h"

namespace {

// Read only when InitScrollPages posts the repeated task, so a change reaches windows initialised
// afterwards and not one already ticking.
std::chrono::milliseconds g_carouselTick = std::chrono::seconds(2);
// Ticks skipped after a user's step. CountCarouselTick takes 3 to 2, 1, 0 and -1, each time
// without stepping, so at 2 s per tick the fifth tick, about 10 s after the click, steps again.
constexpr int32_t kCarouselPauseTicks = 3;
// sizeof counts the terminator, so sizeof kForumPrefix - 1 is the prefix's six characters.
constexpr char kForumPrefix[] = "Forum_";

// A missing key yields an empty string, which clears the label.
std::string TitleText(const std::map<std::string, std::string>& titles, const char* key) {
  auto it = titles.find(key);
  return it == titles.end() ? std::string() : it->second;
}

// An image text from the configuration, or empty when its file would lie
// outside the resource root (the window's skin folder is where it starts).
std::string ImageInsideResources(const ui::Window& window, const std::string& imageText) {
  // Empty text passes through without being parsed.
  if (imageText.empty()) return imageText;
  const ui::ImageAttribute attribute = ui::ParseImageAttribute(imageText);
  // The original text is returned, not the resolved path, so the control resolves the file again
  // when it draws.
  if (!ui::GlobalManager::ResolveResourcePath(window.GetSkinFolderPath(), attribute.file)) return {};
  return imageText;
}

}  // namespace

void MainForm::SetCarouselTickIntervalForTesting(std::chrono::milliseconds interval) { g_carouselTick = interval; }

// -1 means no pause: the tick steps. Otherwise the tick decrements the counter and does not step.
// On a failed exchange, compare_exchange_weak reloads value, so a store of 3 made meanwhile by a
// click on thread 0 is counted from, and a reload of -1 ends the loop with a step.
bool MainForm::CountCarouselTick(std::atomic<int32_t>& pause) {
  int32_t value = pause.load();
  while (value >= 0) {
    if (pause.compare_exchange_weak(value, value - 1)) return false;
  }
  return true;
}

void MainForm::RefreshTitles() {
  // A copy of the titles is held for both lookups.
  const auto titles = LauncherData::GetInstance().titles.Get();
  if (textTitleMain) textTitleMain->SetText(TitleText(titles, "title_main"));
  if (textTitleSub) textTitleSub->SetText(TitleText(titles, "title_sub"));
}

// --- The carousel ---

void MainForm::InitScrollPages() {
  scrollPages = FindControlAs<ui::ListBox>("scroll_pages");
  if (scrollPages) {
    // Scrollbar, keys and wheel are off, so only SelectScrollPage moves the list and currentPage
    // stays in step with the page shown.
    scrollPages->SetHScrollBarVisible(false);
    scrollPages->SetKeyboardEnabled(false);
    scrollPages->SetMouseWheelEnabled(false);
  }
  dotList = FindControlAs<ui::ListBox>("dot_list");
  if (dotList) dotList->AttachSelect(ui::WeakEvent(*this, [this](const ui::EventArgs& args) { return OnDotListEvent(args); }));
  btnScrollLeft = FindControlAs<ui::Button>("btn_scroll_left");
  if (btnScrollLeft) {
    btnScrollLeft->AttachClick(ui::WeakEvent(*this, [this](const ui::EventArgs& args) { return ScrollLeftClickHandler(args); }));
  }
  btnScrollRight = FindControlAs<ui::Button>("btn_scroll_right");
  if (btnScrollRight) {
    btnScrollRight->AttachClick(
        ui::WeakEvent(*this, [this](const ui::EventArgs& args) { return ScrollRightClickHandler(args); }));
  }
  // Reset before the tick starts, so every tick steps until a user's pick sets a pause.
  currentPage = -1;
  carouselPause->store(-1);
  // The tick runs on thread 1 and touches only the shared counter; the
  // step itself runs on thread 0, where the window lives and dies.
  auto pause = carouselPause;
  // Built on thread 0 and only posted to thread 0, so ScrollNext always runs where the window
  // lives.
  auto next = ToWeakCallback([this] { ScrollNext(); });
  nbase::ThreadManager::PostRepeatedTask(
      kWorkerThreadId, ToWeakCallback([pause, next] {
        if (CountCarouselTick(*pause)) nbase::ThreadManager::PostTask(kUiThreadId, next);
      }),
      std::chrono::duration_cast<nbase::TimeDelta>(g_carouselTick));
  BuildScrollPages();
}

// Reads the counter through this, unlike the repeated task, so a test may call it only while the
// window exists.
void MainForm::CarouselTickTask() {
  if (CountCarouselTick(*carouselPause)) {
    nbase::ThreadManager::PostTask(kUiThreadId, ToWeakCallback([this] { ScrollNext(); }));
  }
}

void MainForm::BuildScrollPages() {
  if (!dotList || !scrollPages) return;
  // Clearing first keeps a rebuild from doubling the dots and pages, and also resets currentPage
  // and the pause.
  ClearScrollPages();
  const auto& posters = LauncherData::GetInstance().posters;
  // Poster i gets the dot and the page at index i. SelectScrollPage relies on the two lists
  // matching index for index.
  for (size_t i = 0; i < posters.size(); ++i) {
    const int index = static_cast<int>(i);
    auto dot = std::make_unique<MainComponents::ScrollDot>();
    MainComponents::ScrollDot* dotItem = dot.get();
    ui::GlobalManager::FillBoxWithCache(dotItem, "main/scroll_dot.xml");
    // The dot's button is looked up only for a dot the list took; SelectScrollPage skips a dot
    // without one.
    if (dotList->AddAt(std::move(dot), index)) dotItem->dot = dotItem->FindSubControl("btn_dot");
    auto page = std::make_unique<MainComponents::ScrollPage>();
    MainComponents::ScrollPage* pageItem = page.get();
    ui::GlobalManager::FillBoxWithCache(pageItem, "main/scroll_page.xml");
    if (scrollPages->AddAt(std::move(page), index)) {
      pageItem->InitPage(ImageInsideResources(*this, posters[i].first), posters[i].second);
    }
  }
  // With no posters both arrows fade out.
  if (btnScrollLeft) btnScrollLeft->SetFadeVisible(!posters.empty());
  if (btnScrollRight) btnScrollRight->SetFadeVisible(!posters.empty());
  // Jumps to the first page without animation and sets currentPage to 0. With no posters,
  // currentPage stays -1.
  if (!posters.empty()) SelectScrollPage(0, false);
}

void MainForm::ClearScrollPages() {
  if (!dotList || !scrollPages) return;
  dotList->RemoveAll();
  for (int i = 0; i < scrollPages->GetCount(); ++i) {
    // Each poster page is cleared before the list drops it; items of any other type are only
    // removed.
    if (auto* page = dynamic_cast<MainComponents::ScrollPage*>(scrollPages->GetItemAt(i))) page->Clear();
  }
  scrollPages->RemoveAll();
  currentPage = -1;
  carouselPause->store(-1);
}

void MainForm::SelectScrollPage(int32_t index, bool animate) {
  if (!dotList || !scrollPages) return;
  // The dot count bounds the index, so an index of -1 or past the last dot changes nothing.
  const int count = dotList->GetCount();
  if (index < 0 || index >= count) return;
  // Nothing is triggered, so OnDotListEvent does not run and an automatic step sets no pause.
  dotList->SelectItem(index, /*takeFocus=*/true, /*trigger=*/false);
  for (int i = 0; i < count; ++i) {
    auto* dot = dynamic_cast<MainComponents::ScrollDot*>(dotList->GetItemAt(i));
    if (dot == nullptr) continue;
    dot->Selected(i == index, false);
    // The current dot is disabled and the others are enabled.
    if (dot->dot) dot->dot->SetEnabled(i != index);
  }
  // With a unit of 600 and index 2 the target is 1200. If the list is heading to 600, the offset
  // is 600 and the list scrolls right by 600.
  const int target = scrollPages->GetHorScrollUnit() * index;
  // From where the list is heading: a step still running counts as done.
  const int offset = target - scrollPages->GetScrollTarget().x;
  if (offset > 0) scrollPages->LineRight(offset, animate);
  if (offset < 0) scrollPages->LineLeft(-offset, animate);
  currentPage = index;
  // For three pages: at index 0 only right is enabled, at index 2 only left. With a single page
  // both are off.
  if (btnScrollLeft) btnScrollLeft->SetEnabled(count > 1 && index > 0);
  if (btnScrollRight) btnScrollRight->SetEnabled(count > 1 && index < count - 1);
}

void MainForm::ScrollNext() {
  if (!dotList || !scrollPages || scrollPages->GetCount() == 0) return;
  // Wraps to the start: with three pages, page 2 goes to 0, and -1 (nothing shown yet) also goes
  // to 0.
  SelectScrollPage((currentPage + 1) % scrollPages->GetCount(), true);
}

bool MainForm::OnDotListEvent(const ui::EventArgs& args) {
  if (args.type != ui::kEventSelect || dotList == nullptr || args.sender != dotList) return false;
  const int selected = dotList->GetCurSel();
  // Acts only when the selected item is a dot.
  if (dynamic_cast<MainComponents::ScrollDot*>(dotList->GetItemAt(selected)) != nullptr) {
    SelectScrollPage(selected, true);
    // A user's pick holds off the automatic step; false lets the select event go on.
    carouselPause->store(kCarouselPauseTicks);
  }
  return false;
}

bool MainForm::ScrollLeftClickHandler(const ui::EventArgs&) {
  if (!dotList) return true;
  const int selected = dotList->GetCurSel();
  // Reads the dot selection, which SelectScrollPage keeps equal to currentPage. On the first page
  // nothing moves and no pause is set.
  if (selected >= 1) {
    SelectScrollPage(selected - 1, true);
    carouselPause->store(kCarouselPauseTicks);
  }
  return true;
}

bool MainForm::ScrollRightClickHandler(const ui::EventArgs&) {
  if (!dotList) return true;
  const int selected = dotList->GetCurSel();
  // On the last page nothing moves and no pause is set.
  if (selected < dotList->GetCount() - 1) {
    SelectScrollPage(selected + 1, true);
    carouselPause->store(kCarouselPauseTicks);
  }
  return true;
}

// --- The news tabs ---

void MainForm::InitTabPages() {
  tabLabels = FindControlAs<ui::ListBox>("tab_labels");
  if (tabLabels) {
    // Selection of the list and a mouse press on each label, wired in BuildTabPages, both end in
    // OnTabLabelSelected.
    tabLabels->AttachSelect(ui::WeakEvent(*this, [this](const ui::EventArgs& args) { return OnTabLabelSelected(args); }));
  }
  tabPages = FindControlAs<ui::TabBox>("tab_pages");
  BuildTabPages();
}

void MainForm::BuildTabPages() {
  if (!tabLabels || !tabPages) return;
  ClearTabPages();
  const auto& groups = LauncherData::GetInstance().newsGroups;
  for (size_t i = 0; i < groups.size(); ++i) {
    const int index = static_cast<int>(i);
    auto label = std::make_unique<MainComponents::TabLabel>();
    MainComponents::TabLabel* labelItem = label.get();
    ui::GlobalManager::FillBoxWithCache(labelItem, "main/tab_label.xml");
    // One label and one page per news group, both at the group's index.
    if (tabLabels->AddAt(std::move(label), index)) {
      // The label is initialised before its name control is read.
      labelItem->InitLabel();
      if (ui::Label* name = labelItem->GetName()) name->SetText(groups[i].name);
      labelItem->AttachButtonDown(
          ui::WeakEvent(*this, [this](const ui::EventArgs& args) { return OnTabLabelSelected(args); }));
    }
    auto page = std::make_unique<MainComponents::TabPage>();
    MainComponents::TabPage* pageItem = page.get();
    ui::GlobalManager::FillBoxWithCache(pageItem, "main/tab_page.xml");
    if (tabPages->AddAt(std::move(page), index)) {
      for (const LinkItem& item : groups[i].items) {
        pageItem->AddNewsItem(item.normalImage, item.hotImage, item.tipText, item.key);
      }
    }
  }
  // The first group's tab is shown after each build.
  if (!groups.empty()) SelectTab(0);
}

void MainForm::ClearTabPages() {
  if (!tabLabels || !tabPages) return;
  tabLabels->RemoveAll();
  for (int i = 0; i < tabPages->GetCount(); ++i) {
    // Each page's items are removed before the page itself.
    if (auto* page = dynamic_cast<ui::Box*>(tabPages->GetItemAt(i))) page->RemoveAll();
  }
  tabPages->RemoveAll();
}

bool MainForm::OnTabLabelSelected(const ui::EventArgs& args) {
  if (!tabLabels) return false;
  MainComponents::TabLabel* label = nullptr;
  if (args.type == ui::kEventSelect && args.sender == tabLabels) {
    label = dynamic_cast<MainComponents::TabLabel*>(tabLabels->GetItemAt(tabLabels->GetCurSel()));
  } else if (args.type == ui::kEventMouseButtonDown) {
    // A press carries the label itself as sender; a select carries the list, so the label comes
    // from the current selection.
    label = dynamic_cast<MainComponents::TabLabel*>(args.sender);
  }
  if (label != nullptr) SelectTab(tabLabels->GetItemIndex(label));
  return false;
}

void MainForm::SelectTab(int32_t index) {
  if (!tabLabels || !tabPages) return;
  const int count = tabPages->GetCount();
  if (index < 0 || index >= count) return;
  // Bounded by both counts, so a label list shorter than the pages is only styled as far as it
  // goes.
  for (int i = 0; i < count && i < tabLabels->GetCount(); ++i) {
    auto* label = dynamic_cast<MainComponents::TabLabel*>(tabLabels->GetItemAt(i));
    if (label == nullptr) continue;
    label->Selected(i == index, false);
    // The selected label's name is disabled and only its underline shows.
    if (label->GetName()) label->GetName()->SetEnabled(i != index);
    if (label->GetLine()) label->GetLine()->SetFadeVisible(i == index);
  }
  tabPages->SelectItem(index);
}

// --- The web page ---

namespace {

// The configured page, when it is a web address. Anything else ("file:",
// "javascript:", "data:", a bare path) counts as none: the directory's page
// shows instead, and no developer tools are offered for it.
std::string ConfiguredActivityUrl() {
  std::string url = LauncherData::GetInstance().serviceConfig.Get().ActivityURL;
  return platform::IsWebUrl(url) ? url : std::string();
}

}  // namespace

void MainForm::InitWebview() {
  webview = FindControlAs<nim_comp::CefControlBase>("webview");
  if (webview) {
    webview->AttachLoadEnd(ToWeakCallback([this](int status) { OnWebviewLoadEnd(status); }));
    auto linkClick = ToWeakCallback([this](const std::string& url) { OnWebviewLinkClick(url); });
    webview->AttachLinkClick([linkClick](const std::string& url) {
      linkClick(url);
      return false;  // the embedded page never follows it
    });
    // Hidden until a load ends, so no blank browser shows at start.
    webview->SetFadeVisible(false);
  }
  // Developer tools are attached only for a configured web address.
  if (!ConfiguredActivityUrl().empty()) {
    webviewDebug = FindControlAs<nim_comp::CefControlBase>("webview_debug");
    if (webview && webviewDebug) webview->AttachDevTools(webviewDebug);
  }
  LoadWebviewUrl();
}

void MainForm::LoadWebviewUrl() {
  if (!webview) return;
  std::string url = ConfiguredActivityUrl();
  // The directory's address already names the language.
  if (url.empty()) url = LauncherData::GetInstance().activityUrl.Get();
  // Only a web page is shown: a directory address that is none is dropped
  // like an empty one.
  if (!platform::IsWebUrl(url)) {
    webview->SetFadeVisible(false);
    return;
  }
  webview->LoadURL(url);
}

// The status code is not read: a load that ends with any status shows the page.
void MainForm::OnWebviewLoadEnd(int) {
  // Also while the page is still fading out (a load that ends during the
  // hide of set-up): a page already shown stays as it is.
  if (webview) webview->SetFadeVisible(true);
}

bool MainForm::OnWebviewLinkClick(const std::string& url) {
  // Opened only when it is an absolute http or https address and the main
  // window is registered.
  LauncherData::GetInstance().OpenUrl(url);
  // The lambda in InitWebview discards this result.
  return false;
}

std::unique_ptr<ui::Control> MainForm::CreateBrowserControl() { return std::make_unique<nim_comp::CefControl>(); }

// --- The community links ---

void MainForm::BuildJumpLinks() {
  if (!jumpLinks) return;
  // Emptied first so a rebuild does not double the buttons.
  jumpLinks->RemoveAll();
  const LinkItemList links = LauncherData::GetInstance().jumpLinks.Get();
  for (size_t i = 0; i < links.size(); ++i) {
    const LinkItem& link = links[i];
    auto button = std::make_unique<ui::Button>();
    // Sized by its content, which here is the link's image.
    button->SetFixedWidth(ui::kLengthAuto);
    button->SetFixedHeight(ui::kLengthAuto);
    button->SetAttribute("halign", "center");
    button->SetAttribute("valign", "center");
    button->SetAttribute("fadehot", "true");
    button->SetBkImage(ImageInsideResources(*this, link.normalImage));
    button->SetStateImage(ui::ControlState::kHot, ImageInsideResources(*this, link.hotImage));
    // The key travels on the button and is read back in OnClickJumpLink.
    button->SetDataID(link.key);
    button->AttachClick(ui::WeakEvent(*this, [this](const ui::EventArgs& args) { return JumpLinkClickHandler(args); }));
    jumpLinks->AddAt(std::move(button), static_cast<int>(i));
  }
}

bool MainForm::JumpLinkClickHandler(const ui::EventArgs& args) { return OnClickJumpLink(args); }

bool MainForm::OnClickJumpLink(const ui::EventArgs& args) {
  // Only buttons that sit directly in the link bar act; the click counts as handled either way.
  if (args.sender == nullptr || !jumpLinks || args.sender->GetParent() != jumpLinks) return true;
  const std::string key = args.sender->GetDataID();
  LauncherData& data = LauncherData::GetInstance();
  data.OpenPage(key);
  // rfind from position 0 is a starts-with test.
  const bool forum = key.rfind(kForumPrefix, 0) == 0;
  // A forum key is reported without its prefix, so "Forum_news" reports "news"; any other key is
  // reported whole.
  data.ReportUiClick("community", forum ? key.substr(sizeof kForumPrefix - 1) : key);
  return true;
}
