#include "ui/setting_form.h"

#include <memory>
#include <string>
#include <utility>

#include "kit/skin/global_manager.h"
#include "ui/setting_components.h"

namespace {

// The tab texts, by tab index.
const char* const kTabTextIds[] = {"STRING_TAB_NORMAL", "STRING_TAB_RESOURCE", "STRING_TAB_VERSION"};
constexpr int32_t kTabCount = 3;

std::unique_ptr<SettingComponents::TabPage> MakePage(int32_t index) {
  switch (index) {
    case 0: return std::make_unique<SettingComponents::TabPageNormal>();
    case 1: return std::make_unique<SettingComponents::TabPageResource>();
    default: return std::make_unique<SettingComponents::TabPageVersion>();
  }
}

}  // namespace

SettingForm::SettingForm(ResultCallback callback) : resultCallback(std::move(callback)) {}

SettingForm::~SettingForm() = default;

SettingForm* SettingForm::Show(ui::WindowHandle owner, ResultCallback callback) {
  return Open(std::unique_ptr<SettingForm>(new SettingForm(std::move(callback))), owner, "SettingForm");
}

SettingForm* SettingForm::FindOpen() {
  // A window still fading out after its close is not the open one: the
  // gear button may already have opened the next.
  for (ui::Window* window : ui::GlobalManager::Windows()) {
    auto* form = dynamic_cast<SettingForm*>(window);
    if (form != nullptr && form->IsCreated() && !form->IsClosing()) return form;
  }
  return nullptr;
}

void SettingForm::InitWindow() {
  editedSetting = LauncherData::GetInstance().setting.Get();
  if (GetRoot() != nullptr) {
    GetRoot()->AttachBubbledEvent(ui::kEventClick, ui::WeakEvent(*this, [this](const ui::EventArgs& args) {
      return OnClicked(args);
    }));
  }
  tabList = FindControlAs<ui::ListBox>("setting_btns");
  pageList = FindControlAs<ui::ListBox>("setting_pages");
  // Without both lists there is nothing to show; confirm and cancel still work.
  if (tabList == nullptr || pageList == nullptr) return;
  tabList->AttachSelect(ui::WeakEvent(*this, [this](const ui::EventArgs& args) { return OnTabLabelSelected(args); }));
  // The pages never take the focus, so arrow keys do not scroll them.
  pageList->SetKeyboardEnabled(false);
  pageList->AttachEvent(ui::kEventScrollChange,
                        ui::WeakEvent(*this, [this](const ui::EventArgs& args) { return OnPagesScrolled(args); }));
  currentTab = -1;

  for (int32_t i = 0; i < kTabCount; ++i) {
    const std::string name = std::to_string(i);
    auto label = std::make_unique<SettingComponents::TabLabel>();
    SettingComponents::TabLabel* tab = label.get();
    ui::GlobalManager::FillBoxWithCache(tab, "setting/tab_label.xml");
    tabList->AddAt(std::move(label), i);
    tab->SetName(name);
    tab->nameLabel = dynamic_cast<ui::Label*>(tab->FindSubControl("tab_name"));
    if (tab->nameLabel != nullptr) tab->nameLabel->SetText(ui::MultiLanguage::GetStringViaID(kTabTextIds[i]));

    std::unique_ptr<SettingComponents::TabPage> made = MakePage(i);
    SettingComponents::TabPage* page = made.get();
    ui::GlobalManager::FillBox(page, "setting/tab_page" + name + ".xml");
    pageList->AddAt(std::move(made), i);
    page->InitPage(name, this);
  }
  SelectTab(0);
}

void SettingForm::HighlightTab(int32_t index) {
  if (tabList == nullptr) return;
  tabList->SelectItem(index, false, /*trigger=*/false);
  for (int32_t j = 0; j < kTabCount; ++j) {
    auto* tab = dynamic_cast<SettingComponents::TabLabel*>(tabList->GetItemAt(j));
    // The highlighted name shows in the label's disabled colour.
    if (tab != nullptr && tab->nameLabel != nullptr) tab->nameLabel->SetEnabled(j != index);
  }
}

void SettingForm::SelectTab(int32_t index) {
  if (index < 0 || index >= kTabCount || pageList == nullptr) return;
  HighlightTab(index);
  const std::vector<int>& offsets = pageList->GetItemTopOffsets();
  const int target = index < static_cast<int32_t>(offsets.size()) ? offsets[index] : 0;
  // The list scrolls on from where a running scroll is heading.
  pageList->ScrollBy(0, target - pageList->GetScrollTarget().y, /*animate=*/true);
  currentTab = index;
}

bool SettingForm::OnTabLabelSelected(const ui::EventArgs& args) {
  if (args.sender == nullptr || args.sender->GetName() != "setting_btns" || tabList == nullptr ||
      pageList == nullptr) {
    return false;
  }
  // The chosen highlight stays while the scroll passes the other pages;
  // reports come back after the scroll's last step.
  pageList->SetScrollReportsMuted(true);
  pageList->UnmuteAfterAnimation();
  const int selected = tabList->GetCurSel();
  if (selected >= 0) SelectTab(selected);
  // No scroll runs (nothing to move, or no tab): reports are back at once.
  if (!pageList->IsAnimating()) pageList->SetScrollReportsMuted(false);
  return false;
}

bool SettingForm::OnPagesScrolled(const ui::EventArgs& args) {
  if (args.sender == nullptr || args.sender->GetName() != "setting_pages" || pageList == nullptr) return false;
  const int y = pageList->GetScrollPos().y;
  const std::vector<int>& offsets = pageList->GetItemTopOffsets();
  int32_t tab = 0;
  for (int32_t i = static_cast<int32_t>(offsets.size()) - 1; i >= 0; --i) {
    if (offsets[i] <= y) {
      tab = i;
      break;
    }
  }
  if (tab != currentTab && tab < kTabCount) {
    currentTab = tab;
    HighlightTab(tab);
  }
  return false;
}

bool SettingForm::OnClicked(const ui::EventArgs& args) {
  if (args.sender == nullptr) return true;
  const std::string& name = args.sender->GetName();
  if (name == "btn_confirm") {
    OnConfirm();
  } else if (name == "btn_cancel" || name == "btn_close") {
    OnCancel();
  }
  return true;
}

void ShowSettingsNotSavedBox(ui::WindowHandle owner) {
  LauncherData::GetInstance().ShowNoticeBox(owner, "STRING_ERROR_UPDATE");
}

void SettingForm::OnConfirm() {
  // One answer per window: a closing window applies nothing again.
  if (IsClosing() || !IsCreated()) return;
  LauncherData& data = LauncherData::GetInstance();
  if (!data.ApplySettings(editedSetting)) {
    // Not saved for sure: the window stays with its edits for another try,
    // which writes the file again, or a cancel (what is in place is in
    // force, as the next start loads it).
    ShowSettingsNotSavedBox(GetHWND());
    return;
  }
  if (CloseForAnswer()) PostAnswer(resultCallback, 1);
}

void SettingForm::OnCancel() {
  if (CloseForAnswer()) PostAnswer(resultCallback, 0);
}

void SettingForm::RefreshPages() {
  if (pageList == nullptr) return;
  for (int i = 0; i < pageList->GetCount(); ++i) {
    if (auto* page = dynamic_cast<SettingComponents::TabPage*>(pageList->GetItemAt(i))) page->RefreshState();
  }
}

ui::LRESULT SettingForm::OnSysCommand(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam, bool& handled) {
  if (wParam == ui::SC_CLOSE) {
    OnCancel();
    handled = true;
    return 0;
  }
  return ui::WindowImplBase::OnSysCommand(message, wParam, lParam, handled);
}

ui::LRESULT SettingForm::OnKeyDown(uint32_t message, ui::WPARAM wParam, ui::LPARAM, bool& handled) {
  handled = false;
  if (message != ui::WM_KEYDOWN || (wParam != ui::kKeyEscape && wParam != ui::kKeyReturn)) return 0;
  ui::Control* focused = GetFocus();
  const bool inSpeedField = focused != nullptr && focused->GetName() == "text_speed";
  if (wParam == ui::kKeyReturn && inSpeedField) {
    // The field commits on its own ENTER, then on losing the focus; the
    // window stays open.
    auto alive = focused->GetWeakFlag();
    focused->OnKeyDown(ui::kKeyReturn);
    if (!alive.expired() && GetFocus() == focused) KillFocus();
    handled = true;
    return 0;
  }
  // Leaving the focused control first commits what it holds.
  if (focused != nullptr) KillFocus();
  if (inSpeedField) {
    handled = true;  // ESC in the speed field only commits it
    return 0;
  }
  if (wParam == ui::kKeyEscape) {
    OnCancel();
  } else {
    OnConfirm();
  }
  return 0;
}
