// ui/setting_form.h: the settings window over the main window (skin:
// resources/themes/default/setting/skin.xml). A column of three tab labels
// beside one scrolling list of the three pages (ui/setting_components.h);
// the pages edit a private copy of the settings, which a confirm hands to
// LauncherData::ApplySettings and a cancel drops. Thread 0 only.
#pragma once

#include <cstdint>
#include <functional>

#include "app/launcher_data.h"
#include "kit/controls/box.h"
#include "ui/dialog_window.h"

namespace SettingComponents {
class TabLabel;
class TabPage;
}  // namespace SettingComponents

// The notice over owner that a change of the settings was not saved (and so
// is not in force): the update-error text, one confirm button.
void ShowSettingsNotSavedBox(ui::WindowHandle owner);

class SettingForm : public DialogWindow {
 public:
  // The main window's gear button: creates the window over owner, disables
  // the owner, centres the window and shows it with the focus. Null when
  // the window could not be made (the owner stays as it was).
  static SettingForm* Show(ui::WindowHandle owner, ResultCallback callback = {});
  // The open settings window (the one the main window refreshes and
  // cancels), or null.
  static SettingForm* FindOpen();

  ~SettingForm() override;

  std::string GetWindowClassName() const override { return "SettingForm"; }
  std::string GetSkinFolder() override { return "setting"; }
  void InitWindow() override;
  ui::LRESULT OnSysCommand(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam,
                           bool& handled) override;
  ui::LRESULT OnKeyDown(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam,
                        bool& handled) override;

  // Applies the edited copy, then closes; when it could not be saved, the
  // window stays open with the edits and a notice box over it.
  void OnConfirm();
  // Closes; the edited copy is dropped with the window.
  void OnCancel();
  // Highlights tab index (0 to 2; others are ignored) and scrolls the page
  // list to that page's top.
  void SelectTab(int32_t index);
  // Brings every page in line with the published update state.
  void RefreshPages();

  ui::ListBox* tabList = nullptr;   // "setting_btns"
  ui::ListBox* pageList = nullptr;  // "setting_pages"
  int32_t currentTab = -1;
  // The copy the pages edit (the owner's settings as they were on opening).
  LauncherSetting editedSetting;

 private:
  explicit SettingForm(ResultCallback callback);

  bool OnClicked(const ui::EventArgs& args);
  bool OnTabLabelSelected(const ui::EventArgs& args);
  bool OnPagesScrolled(const ui::EventArgs& args);
  // Marks tab index as the highlighted one, without a select event.
  void HighlightTab(int32_t index);

  ResultCallback resultCallback;
};
