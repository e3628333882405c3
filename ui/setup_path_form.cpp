#include "ui/setup_path_form.h"

#include <memory>
#include <utility>

#include "app/launcher_data.h"
#include "app/util/file_util.h"
#include "kit/skin/global_manager.h"
#include "ui/folder_dialog.h"
#include "ui/game_folder_check.h"
#include "ui/setting_form.h"
#include "ui/size_text.h"

namespace {

SetupPathForm::DiskSpaceReader& DiskSpace() {
  static SetupPathForm::DiskSpaceReader reader;
  return reader;
}

bool ReadDiskSpace(const std::string& path, uint64_t& total, uint64_t& free) {
  if (DiskSpace()) return DiskSpace()(path, total, free);
  return GetDiskFreeBytes(path, total, free);
}

// A language text with value in its placeholder, at most 259 characters.
std::string FilledText(const std::string& key, const std::string& value) {
  constexpr size_t kMaxCharacters = 259;
  std::string text = ui::FillPlaceholder(ui::MultiLanguage::GetStringViaID(key), value);
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Count UTF-8 lead bytes; cut before the one that would be too many.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++characters > kMaxCharacters) {
      text.resize(i);
      break;
    }
  }
  return text;
}

}  // namespace

void SetupPathForm::SetDiskSpaceReaderForTesting(DiskSpaceReader reader) { DiskSpace() = std::move(reader); }

SetupPathForm* SetupPathForm::Show(ui::WindowHandle owner, ResultCallback callback) {
  SetupPathForm* form = Open(std::make_unique<SetupPathForm>(), owner, "SetupPathForm");
  if (form != nullptr) form->callback_ = std::move(callback);
  return form;
}

void SetupPathForm::InitWindow() {
  if (GetRoot() == nullptr) return;
  GetRoot()->AttachBubbledEvent(ui::kEventClick,
                                ui::WeakEvent(*this, [this](const ui::EventArgs& args) { return OnClicked(args); }));
  textSetPath_ = FindControlAs<ui::Label>("text_set_path");
  lableNeedSpace_ = FindControlAs<ui::Label>("lable_need_space");
  lableFreeSpace_ = FindControlAs<ui::Label>("lable_free_space");
  UpdateSpace(LauncherData::GetInstance().setting.Get().gamePath, false);
}

void SetupPathForm::UpdateSpace(const std::string& path, bool store) {
  uint64_t total = 0;
  uint64_t free = 0;
  // Over this dialog, which stays shown under it.
  if (!ReadDiskSpace(path, total, free)) {
    LauncherData::GetInstance().ShowInvalidGameFolderBox(GetHWND());
    return;
  }
  if (store) {
    LauncherData& data = LauncherData::GetInstance();
    const bool saved = data.SetGamePath(path);
    if (!saved) ShowSettingsNotSavedBox(GetHWND());
    // The texts show the folder in force: this one once its file is in
    // place, also when that could not be flushed.
    if (!saved && data.setting.Get().gamePath != path) return;
  }
  if (textSetPath_ != nullptr) textSetPath_->SetText(path);
  if (lableNeedSpace_ != nullptr) {
    lableNeedSpace_->SetText(FilledText("STRING_INSTALL_NEED_SPACE", FormatGigabytesText(1.5f)));
  }
  if (lableFreeSpace_ == nullptr) return;
  lableFreeSpace_->SetText(FilledText("STRING_INSTALL_FREE_SPACE", FormatSizeText(free)));
  lableFreeSpace_->SetTextColor(ui::ControlState::kNormal, free < kGameNeedBytes ? "red" : "graya2");
  lableFreeSpace_->Invalidate();
}

bool SetupPathForm::OnClicked(const ui::EventArgs& args) {
  const std::string& name = args.sender->GetName();
  if (name == "btn_ok") {
    OnOk();
  } else if (name == "btn_change") {
    OnChangePath();
  } else if (name == "btn_close") {
    OnCancel();
  }
  return true;
}

void SetupPathForm::OnOk() {
  if (IsClosing()) return;
  // Low free space is only shown, never refused.
  if (!GameFolderTakesDownload(GetHWND())) return;
  if (CloseForAnswer()) PostAnswer(callback_, 1);
}

void SetupPathForm::OnCancel() {
  if (CloseForAnswer()) PostAnswer(callback_, 0);
}

void SetupPathForm::OnChangePath() {
  // The picker is modal to this dialog: a second "change" while one is
  // open (before the picker took the input, or beside a desktop chooser)
  // opens nothing.
  if (pickerOpen_ || IsClosing()) return;
  pickerOpen_ = true;
  auto handler = ToWeakCallback([this](int32_t ok, const std::string& path) { OnFolderPicked(ok, path); });
  if (!FolderDialog::Open(GetHWND(), handler)) pickerOpen_ = false;
}

void SetupPathForm::OnFolderPicked(int32_t ok, const std::string& path) {
  pickerOpen_ = false;
  // A closure queued before the window was destroyed still finds the
  // object; the dialog is gone for the answer all the same.
  if (!IsCreated()) return;
  if (ok == 0) return;
  // Refused at the pick, not only at OK: the folder would otherwise be
  // stored (and shown by the main window) although the game cannot go
  // there, or could never start from there.
  if (!FolderTakesGame(path, GetHWND())) return;
  UpdateSpace(path, true);
}

ui::LRESULT SetupPathForm::OnKeyDown(uint32_t, ui::WPARAM wParam, ui::LPARAM, bool& handled) {
  if (wParam == ui::kKeyEscape) {
    OnCancel();
  } else if (wParam == ui::kKeyReturn) {
    OnOk();
  }
  handled = false;
  return 0;
}

ui::LRESULT SetupPathForm::OnSysCommand(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam, bool& handled) {
  if (wParam == ui::SC_CLOSE) {
    OnCancel();
    handled = true;
    return 0;
  }
  return ui::WindowImplBase::OnSysCommand(message, wParam, lParam, handled);
}
