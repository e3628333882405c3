// The options box: a message, a list of radio options of one group and an
// OK button over the main window (skin "optionsbox/skin.xml"). OK and the
// system close answer the index of the selected option, once, on thread 0;
// ESC closes it without an answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/launcher_data.h"
#include "ui/dialog_window.h"

class OptionsBox : public DialogWindow {
 public:
  using ResultCallback = LauncherData::MsgBoxResult;

  // The options-box factory of LauncherData (see MsgBox::Show).
  static void Show(ui::WindowHandle owner, const ShowOptionsBoxTask& request);

  std::string GetWindowClassName() const override { return "OptionsBox"; }
  std::string GetSkinFolder() override { return "optionsbox"; }
  void InitWindow() override;
  ui::LRESULT OnSysCommand(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam, bool& handled) override;
  ui::LRESULT OnKeyDown(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam, bool& handled) override;

  int32_t GetSelectedIndex() const { return selectedIndex; }

 private:
  explicit OptionsBox(const ShowOptionsBoxTask& request);
  bool OnClicked(const ui::EventArgs& args);
  bool OnOptionSelected(const ui::EventArgs& args);
  void OnOk();

  bool contentIsKey = true;
  std::string content;
  std::string groupName;
  bool optionsAreKeys = true;
  std::vector<std::string> options;
  int32_t selectedIndex = 0;
  bool okIsKey = true;
  std::string okText;
  ResultCallback callback;  // set once the window exists
};
