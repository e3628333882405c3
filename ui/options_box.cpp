/*
 * Shows a message, a list of radio options and an OK button over its owner, and answers with the
 * index of the chosen option. Show builds the box from the request and sets the callback only once
 * the window exists. InitWindow then fills the labels and adds one option per entry, each storing
 * its own index as its data id. Picking an option parses that id back into selectedIndex. OK or
 * the system close posts that index once, through CloseForAnswer and PostAnswer; ESC closes the
 * box with no answer.
 */
#include "ui/options_box.h"

#include <charconv>
#include <memory>

#include "kit/ui/box.h"
#include "kit/ui/label.h"
#include "kit/ui/option.h"

OptionsBox::OptionsBox(const ShowOptionsBoxTask& request)
    : content(request.contentKey),
      groupName(request.groupName),
      options(request.optionKeys),
      selectedIndex(request.selectedIndex),
      okText(request.okKey) {}

void OptionsBox::Show(ui::WindowHandle owner, const ShowOptionsBoxTask& request) {
  OptionsBox* box = Open(std::unique_ptr<OptionsBox>(new OptionsBox(request)), owner, "OptionsBox");
  if (box != nullptr) box->callback = request.callback;
}

void OptionsBox::InitWindow() {
  if (GetRoot() == nullptr) return;
  GetRoot()->AttachBubbledEvent(ui::kEventClick,
                                ui::WeakEvent(*this, [this](const ui::EventArgs& args) { return OnClicked(args); }));
  if (auto* label = FindControlAs<ui::Label>("content")) {
    if (contentIsKey) {
      label->SetTextId(content);
    } else {
      label->SetText(content);
    }
  }
  if (auto* list = FindControlAs<ui::Box>("option_vlist")) {
    for (size_t i = 0; i < options.size(); ++i) {
      auto made = std::make_unique<ui::Option>();
      ui::Option* option = made.get();
      option->SetClass("btn_radio");
      option->SetGroup(groupName);
      if (optionsAreKeys) {
        option->SetTextId(options[i]);
      } else {
        option->SetText(options[i]);
      }
      // An option the list did not take gets no selection, index or handler.
      if (!list->AddAt(std::move(made), static_cast<int>(i))) continue;
      // The request's index picks the first selection. With an index outside the list, say -1 or 5
      // for three options, no option starts selected, yet OK still posts that index.
      option->Selected(static_cast<int32_t>(i) == selectedIndex, false);
      option->SetDataID(std::to_string(i));
      option->AttachSelect(
          ui::WeakEvent(*this, [this](const ui::EventArgs& args) { return OnOptionSelected(args); }));
    }
  }
  if (auto* ok = FindControlAs<ui::Button>("btn_ok")) {
    if (okIsKey) {
      ok->SetTextId(okText);
    } else {
      ok->SetText(okText);
    }
    ok->SetFocus();
  }
}

bool OptionsBox::OnOptionSelected(const ui::EventArgs& args) {
  const std::string& id = args.sender->GetDataID();
  int32_t index = 0;
  // The id must parse as a whole decimal number ("2" gives 2). Anything else leaves selectedIndex
  // as it was.
  const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), index);
  if (error == std::errc() && end == id.data() + id.size()) selectedIndex = index;
  return true;
}

bool OptionsBox::OnClicked(const ui::EventArgs& args) {
  if (args.sender->GetName() == "btn_ok") OnOk();
  return true;
}

void OptionsBox::OnOk() {
  // The answer goes out only when CloseForAnswer reports the close, so a second OK or close posts
  // nothing.
  if (CloseForAnswer()) PostAnswer(callback, selectedIndex);
}

ui::LRESULT OptionsBox::OnKeyDown(uint32_t, ui::WPARAM wParam, ui::LPARAM, bool& handled) {
  if (wParam == ui::kKeyEscape) {
    // Closes without an answer: the caller's callback never runs.
    CloseForAnswer();
    handled = true;
    return 0;
  }
  // ENTER and SPACE go on to the focused control (OK when the box opens).
  handled = false;
  return 0;
}

ui::LRESULT OptionsBox::OnSysCommand(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam, bool& handled) {
  if (wParam == ui::SC_CLOSE) {
    OnOk();
    handled = true;
    return 0;
  }
  return ui::WindowImplBase::OnSysCommand(message, wParam, lParam, handled);
}
