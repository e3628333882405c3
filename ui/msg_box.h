// The message box: a title, a message and up to two buttons over its owner
// (skin "msgbox/skin.xml"). It answers 1 for the yes button and 0 for the
// no button, ESC or the system close, once, on thread 0.
//
// MsgBox::Close is the close every dialog of the launcher shares; the other
// dialogs derive from DialogWindow for it (ui/dialog_window.h).
#pragma once

#include <cstdint>
#include <string>

#include "app/launcher_data.h"
#include "kit/ui/label.h"
#include "ui/dialog_window.h"

class MsgBox : public DialogWindow {
 public:
  using ResultCallback = LauncherData::MsgBoxResult;

  // The message-box factory of LauncherData: creates the box over owner,
  // disables the owner, centres the box and shows it with the focus. When
  // no window can be made, nothing is shown and the callback never runs.
  static void Show(ui::WindowHandle owner, const ShowMsgBoxTask& request);

  std::string GetWindowClassName() const override { return "MsgBox"; }
  std::string GetSkinFolder() override { return "msgbox"; }
  void InitWindow() override;
  ui::LRESULT OnSysCommand(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam, bool& handled) override;
  ui::LRESULT OnKeyDown(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam, bool& handled) override;

 private:
  explicit MsgBox(const ShowMsgBoxTask& request);
  bool OnClicked(const ui::EventArgs& args);
  void OnCancel();
  void Answer(int32_t answer);
  // Shows text on label as a language key or as a literal.
  static void ShowText(ui::Label* label, bool isKey, const std::string& text);

  bool titleIsKey = false;
  std::string title;
  bool contentIsKey = false;
  std::string content;
  std::string contentSuffix;  // literal, after the content's text
  bool buttonsAreKeys = false;
  std::string noText;
  std::string yesText;
  ResultCallback callback;  // set once the window exists
};
