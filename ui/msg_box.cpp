#include "ui/msg_box.h"

#include <memory>

#include "kit/ui/global_manager.h"

MsgBox::MsgBox(const ShowMsgBoxTask& request) {
  titleIsKey = !request.titleKey.empty();
  title = titleIsKey ? request.titleKey : request.titleText;
  contentIsKey = !request.contentKey.empty();
  content = contentIsKey ? request.contentKey : request.contentText;
  contentSuffix = request.contentSuffix;
  buttonsAreKeys = !request.noKey.empty() || !request.yesKey.empty();
  noText = buttonsAreKeys ? request.noKey : request.noText;
  yesText = buttonsAreKeys ? request.yesKey : request.yesText;
}

void MsgBox::Show(ui::WindowHandle owner, const ShowMsgBoxTask& request) {
  MsgBox* box = Open(std::unique_ptr<MsgBox>(new MsgBox(request)), owner, "MsgBox");
  if (box != nullptr) box->callback = request.callback;
}

void MsgBox::ShowText(ui::Label* label, bool isKey, const std::string& text) {
  if (label == nullptr) return;
  if (isKey) {
    label->SetTextId(text);
  } else {
    label->SetText(text);
  }
}

void MsgBox::InitWindow() {
  if (GetRoot() == nullptr) return;
  GetRoot()->AttachBubbledEvent(ui::kEventClick,
                                ui::WeakEvent(*this, [this](const ui::EventArgs& args) { return OnClicked(args); }));
  ShowText(FindControlAs<ui::Label>("title"), titleIsKey, title);
  if (auto* label = FindControlAs<ui::Label>("content")) {
    if (contentSuffix.empty()) {
      ShowText(label, contentIsKey, content);
    } else {
      // The suffix is literal text (a failure's reason and detail): it is
      // appended, never looked up or used as a format.
      label->SetText((contentIsKey ? ui::MultiLanguage::GetStringViaID(content) : content) + contentSuffix);
    }
  }
  auto* yes = FindControlAs<ui::Button>("btn_yes");
  auto* no = FindControlAs<ui::Button>("btn_no");
  if (yes == nullptr || no == nullptr) return;
  ShowText(yes, buttonsAreKeys, yesText);
  ShowText(no, buttonsAreKeys, noText);
  // Visibility follows the stored key or literal, not the text it yields.
  // Set before the box is first shown, so there is no fade to run.
  yes->SetVisible(!yesText.empty());
  no->SetVisible(!noText.empty());
  if (!yesText.empty()) {
    yes->SetFocus();
  } else if (!noText.empty()) {
    no->SetFocus();
  }
}

bool MsgBox::OnClicked(const ui::EventArgs& args) {
  const std::string& name = args.sender->GetName();
  if (name == "btn_no") {
    OnCancel();
  } else if (name == "btn_yes") {
    Answer(1);
  }
  return true;
}

void MsgBox::OnCancel() { Answer(0); }

void MsgBox::Answer(int32_t answer) {
  if (CloseForAnswer()) PostAnswer(callback, answer);
}

ui::LRESULT MsgBox::OnKeyDown(uint32_t, ui::WPARAM wParam, ui::LPARAM, bool& handled) {
  if (wParam == ui::kKeyEscape) OnCancel();
  // Every key goes on to the focused control: ENTER and SPACE click it.
  handled = false;
  return 0;
}

ui::LRESULT MsgBox::OnSysCommand(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam, bool& handled) {
  if (wParam == ui::SC_CLOSE) {
    OnCancel();
    handled = true;
    return 0;
  }
  return ui::WindowImplBase::OnSysCommand(message, wParam, lParam, handled);
}
