/*
 * Holds the settings window's speed-field parsing, the rule that enables page buttons from the
 * update state, and the three tab pages. Each page's InitPage finds its controls by skin name,
 * sets their first states from the form's edited copy or from LauncherData, and binds handlers
 * through Handler, which stop running once ReleaseControls clears ownerForm. The general page only
 * writes the form's editedSetting. The resources and version pages act on LauncherData at once,
 * and RefreshState sets their buttons from the published snapshot.
 */
#include "ui/setting_components.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "app/launcher_data.h"
#include "kit/base/thread.h"
#include "kit/skin/global_manager.h"
#include "ui/folder_dialog.h"
#include "ui/game_folder_check.h"
#include "ui/setting_form.h"
#include "update/state_machine.h"

namespace SettingComponents {

namespace {

// The value of a text of digits only, saturated at kMaxSpeed (30 digits
// stay a valid, capped number); nullopt for an empty text or any other
// character.
std::optional<int32_t> ReadDigits(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // Each step caps the value at kMaxSpeed + 1, so the int64 never overflows, however many digits
  // there are. For example, "99999" reaches 10241 and stays there.
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = std::min<int64_t>(value * 10 + (c - '0'), kMaxSpeed + 1);
  }
  // The final cap turns kMaxSpeed + 1 back into kMaxSpeed. Leading zeros drop out of the
  // arithmetic: "007" gives 7.
  return static_cast<int32_t>(std::min<int64_t>(value, kMaxSpeed));
}

// A version line is at most 259 characters; a longer one is cut at a
// character boundary.
std::string LimitLine(const std::string& text) {
  constexpr size_t kMaxChars = 259;
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx are UTF-8 continuation bytes; only lead bytes are counted. The
    // cut happens at the lead byte of character 260, so a multibyte character is never split.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == kMaxChars) return text.substr(0, i);
    ++chars;
  }
  return text;
}

bool IsGameTrack(const StateSnapshot& snapshot) { return snapshot.track != kLauncherTrack; }
bool IsUpdating(const StateSnapshot& snapshot) { return snapshot.type >= 1 && snapshot.type <= 5; }

}  // namespace

std::string TypedSpeedText(const std::string& text, const std::string& previous) {
  // An empty field stays empty while typing; only the commit turns it into kMinSpeed.
  if (text.empty()) return text;
  const std::optional<int32_t> value = ReadDigits(text);
  // Worked cases: "0120" gives "120", "12a" gives previous, and "50000" gives "10240".
  return value ? std::to_string(*value) : previous;
}

int32_t CommittedSpeed(const std::string& text, int32_t current) {
  if (text.empty()) return kMinSpeed;
  const std::optional<int32_t> value = ReadDigits(text);
  // Non-digit text falls back to current, and the clamp holds current to the range too. For
  // example, "50" commits 100, "abc" with current 500 commits 500, and "" commits 100.
  return std::clamp(value.value_or(current), kMinSpeed, kMaxSpeed);
}

PageButtonStates ButtonStatesFor(StateSnapshot snapshot) {
  PageButtonStates states;
  // The find button is off only while a game-track snapshot has a type from 1 to 5.
  states.find = !(IsGameTrack(snapshot) && IsUpdating(snapshot));
  // Repair is on for type -1 on any track, or for a game-track snapshot outside 1 to 5. A
  // launcher-track snapshot with type 3 therefore gives find on and repair off.
  states.repair = snapshot.type == -1 || (IsGameTrack(snapshot) && !IsUpdating(snapshot));
  return states;
}

// ---------------------------------------------------------------- TabPage

void TabPage::InitPage(const std::string& name, SettingForm* owner) {
  SetName(name);
  ownerForm = owner;
}

// With ownerForm null, every Handler-bound handler skips its events and OwnerWindow gives
// kNoWindow.
void TabPage::ReleaseControls() { ownerForm = nullptr; }

ui::WindowHandle TabPage::OwnerWindow() const {
  return ownerForm != nullptr ? ownerForm->GetHWND() : ui::kNoWindow;
}

// ---------------------------------------------------------------- TabPageNormal

void TabPageNormal::InitPage(const std::string& name, SettingForm* owner) {
  TabPage::InitPage(name, owner);
  if (auto* tip = FindSubControl("speed_tip")) tip->SetToolTipTextId("STRING_DOWNLOAD_LIMIT_TIP");
  autoStartCheck = FindPageControl<ui::CheckBox>("checkbox_start");
  trayOption = FindPageControl<ui::Option>("option_trayicon");
  exitOption = FindPageControl<ui::Option>("option_exit");
  noLimitOption = FindPageControl<ui::Option>("option_nolimit_speed");
  limitOption = FindPageControl<ui::Option>("option_limit_speed");
  speedEdit = FindPageControl<ui::RichEdit>("text_speed");
  // This needs a non-null owner, since editedSetting is read through it without a check.
  const LauncherSetting& edited = ownerForm->editedSetting;

  // First states are set without events, so loading never looks like an edit.
  if (autoStartCheck != nullptr) {
    autoStartCheck->Selected(edited.automaticStart, false);
    autoStartCheck->AttachSelect(Handler(autoStartCheck, &TabPageNormal::OnAutoStartSelected));
    autoStartCheck->AttachUnSelect(Handler(autoStartCheck, &TabPageNormal::OnAutoStartUnselected));
  }

  if (trayOption != nullptr && exitOption != nullptr) {
    trayOption->Selected(edited.closeToHide, false);
    exitOption->Selected(!edited.closeToHide, false);
    trayOption->AttachSelect(Handler(trayOption, &TabPageNormal::OnTrayIconSelected));
    exitOption->AttachSelect(Handler(exitOption, &TabPageNormal::OnExitSelected));
  }

  if (noLimitOption != nullptr && limitOption != nullptr && speedEdit != nullptr) {
    noLimitOption->Selected(!edited.downloadLimit, false);
    limitOption->Selected(edited.downloadLimit, false);
    shownSpeed_ = std::to_string(edited.downloadSpeed);
    // The guard makes OnSpeedTextChanged let the loaded text stand as written.
    rewritingSpeed_ = true;
    speedEdit->SetText(shownSpeed_);
    rewritingSpeed_ = false;
    // The field is editable only while the limit is on.
    speedEdit->SetEnabled(edited.downloadLimit);
    noLimitOption->AttachSelect(Handler(noLimitOption, &TabPageNormal::OnNoLimitSpeedSelected));
    limitOption->AttachSelect(Handler(limitOption, &TabPageNormal::OnLimitSpeedSelected));
    speedEdit->AttachEvent(ui::kEventTextChange, Handler(speedEdit, &TabPageNormal::OnSpeedTextChanged));
    speedEdit->AttachEvent(ui::kEventKillFocus, Handler(speedEdit, &TabPageNormal::OnSpeedKillFocus));
    // ENTER in the field runs the same commit as leaving it.
    speedEdit->AttachEvent(ui::kEventReturn, Handler(speedEdit, &TabPageNormal::OnSpeedKillFocus));
  }

  TabPage::RefreshState();
}

void TabPageNormal::ReleaseControls() {
  // Only the pointers are cleared, and the base then drops ownerForm. The controls themselves
  // belong to the page's box.
  autoStartCheck = nullptr;
  trayOption = exitOption = nullptr;
  noLimitOption = limitOption = nullptr;
  speedEdit = nullptr;
  TabPage::ReleaseControls();
}

void TabPageNormal::OnAutoStartSelected() { ownerForm->editedSetting.automaticStart = true; }

void TabPageNormal::OnAutoStartUnselected() { ownerForm->editedSetting.automaticStart = false; }

void TabPageNormal::OnTrayIconSelected() { ownerForm->editedSetting.closeToHide = true; }

void TabPageNormal::OnExitSelected() { ownerForm->editedSetting.closeToHide = false; }

void TabPageNormal::OnNoLimitSpeedSelected() {
  ownerForm->editedSetting.downloadLimit = false;
  // Disabling the field keeps its number and the edited speed.
  speedEdit->SetEnabled(false);
}

void TabPageNormal::OnLimitSpeedSelected() {
  ownerForm->editedSetting.downloadLimit = true;
  speedEdit->SetEnabled(true);
}

void TabPageNormal::OnSpeedTextChanged() {
  // Rewriting the field raises another change: the one written here is
  // let stand, so the handler never recurs.
  if (rewritingSpeed_) return;
  const std::string text = speedEdit->GetText();
  // Typing "01" after "0" gives shown "1", which differs, so the field is rewritten. Typing "1a"
  // gives back the previous "1".
  const std::string shown = TypedSpeedText(text, shownSpeed_);
  shownSpeed_ = shown;
  if (shown == text) return;
  rewritingSpeed_ = true;
  speedEdit->SetText(shown);
  rewritingSpeed_ = false;
}

void TabPageNormal::OnSpeedKillFocus() {
  // The commit falls back to the edited speed, not to shownSpeed_, when the text is not digits.
  const int32_t speed = CommittedSpeed(speedEdit->GetText(), ownerForm->editedSetting.downloadSpeed);
  shownSpeed_ = std::to_string(speed);
  // The field shows the committed number. The guard keeps the change handler from reparsing it.
  rewritingSpeed_ = true;
  speedEdit->SetText(shownSpeed_);
  rewritingSpeed_ = false;
  // Only this commit writes the speed into the edited copy; typing alone never does.
  ownerForm->editedSetting.downloadSpeed = speed;
}

// ---------------------------------------------------------------- TabPageResource

void TabPageResource::InitPage(const std::string& name, SettingForm* owner) {
  TabPage::InitPage(name, owner);
  if (auto* tip = FindSubControl("local_tip")) tip->SetToolTipTextId("STRING_RESOURCE_LOCAL_TIP");
  if (auto* tip = FindSubControl("repair_tip")) tip->SetToolTipTextId("STRING_RESOURCE_REPAIR_TIP");
  gamePathLabel = FindPageControl<ui::Label>("text_game_path");
  findButton = FindPageControl<ui::Button>("btn_find_game");
  repairButton = FindPageControl<ui::Button>("btn_repair_game");
  // The label shows the game path in force in LauncherData, not the form's edited copy.
  if (gamePathLabel != nullptr) gamePathLabel->SetText(LauncherData::GetInstance().setting.Get().gamePath);
  if (findButton != nullptr) findButton->AttachClick(Handler(findButton, &TabPageResource::OnFindGame));
  if (repairButton != nullptr) repairButton->AttachClick(Handler(repairButton, &TabPageResource::OnRepair));
  RefreshState();
}

void TabPageResource::ReleaseControls() {
  gamePathLabel = nullptr;
  findButton = repairButton = nullptr;
  TabPage::ReleaseControls();
}

void TabPageResource::RefreshState() {
  const PageButtonStates states = ButtonStatesFor(LauncherData::GetInstance().stateSnapshot.load());
  if (findButton != nullptr) findButton->SetEnabled(states.find);
  if (repairButton != nullptr) repairButton->SetEnabled(states.repair);
}

void TabPageResource::OnFindGame() {
  // A second click before the picker has taken the input opens no second one.
  if (ownerForm == nullptr || pickerOpen_) return;
  // The answer comes back on thread 0 and is dropped once the page is gone.
  pickerOpen_ = FolderDialog::Open(ownerForm->GetHWND(), ToWeakCallback([this](int32_t ok, const std::string& folder) {
                                     pickerOpen_ = false;
                                     OnGamePathSelected(ok != 0, folder);
                                   }));
}

void TabPageResource::OnGamePathSelected(bool ok, const std::string& folder) {
  if (!ok) return;
  LauncherData& data = LauncherData::GetInstance();
  // An empty answer is no folder (the installed-game check would read it
  // as the folder already in force).
  if (folder.empty() || !data.IsGameInstalled(folder)) {
    data.ShowNoticeBox(OwnerWindow(), "STRING_ERROR_INVALID_GAME_PATH");
    return;
  }
  // SetGamePath's result says whether the change was saved. On failure the notice is shown, and
  // the label and edited copy change only if the folder is already in force.
  const bool saved = data.SetGamePath(folder);
  if (!saved) ShowSettingsNotSavedBox(OwnerWindow());
  // The folder in force is the one shown and edited: this one once its file
  // is in place, also when that could not be flushed.
  if (!saved && data.setting.Get().gamePath != folder) return;
  if (gamePathLabel != nullptr) gamePathLabel->SetText(folder);
  if (ownerForm != nullptr) ownerForm->editedSetting.gamePath = folder;
  // The click is reported only when the label and edited copy took the new folder.
  data.ReportUiClick("setting_button", "game_path");
}

void TabPageResource::OnRepair() {
  // A repair downloads what differs into the game folder.
  if (!GameFolderTakesDownload(OwnerWindow())) return;
  // The button is disabled before the window closes, so the same click cannot ask for a second
  // repair.
  if (repairButton != nullptr) repairButton->SetEnabled(false);
  // The form closes as a cancel, so the general page's edits are dropped and not applied.
  if (ownerForm != nullptr) ownerForm->OnCancel();
  LauncherData& data = LauncherData::GetInstance();
  data.RepairGame();
  data.ReportUiClick("setting_button", "click_repair");
}

// ---------------------------------------------------------------- TabPageVersion

void TabPageVersion::InitPage(const std::string& name, SettingForm* owner) {
  TabPage::InitPage(name, owner);
  launcherUpdateButton = FindPageControl<ui::Button>("btn_launcher_update");
  launcherVersionLabel = FindPageControl<ui::Label>("label_launcher_version");
  gameUpdateButton = FindPageControl<ui::Button>("btn_game_update");
  gameVersionLabel = FindPageControl<ui::Label>("label_game_version");
  if (launcherUpdateButton != nullptr) {
    launcherUpdateButton->AttachClick(Handler(launcherUpdateButton, &TabPageVersion::OnLauncherUpdate));
  }
  // Both version labels start empty; the RefreshState call at the end fills them.
  if (launcherVersionLabel != nullptr) launcherVersionLabel->SetText("");
  if (gameUpdateButton != nullptr) gameUpdateButton->AttachClick(Handler(gameUpdateButton, &TabPageVersion::OnGameUpdate));
  if (gameVersionLabel != nullptr) gameVersionLabel->SetText("");
  for (const char* name : {"btn_agreement", "btn_privacy"}) {
    ui::Button* link = FindPageControl<ui::Button>(name);
    if (link == nullptr) continue;
    // The lambda keeps the button pointer it was bound to and passes only its own button's clicks
    // on. The weak event ties it to the page's lifetime.
    link->AttachClick(ui::WeakEvent(*this, [this, link](const ui::EventArgs& args) {
      if (args.sender == link) OnLinkClicked(link->GetName());
      return true;
    }));
  }
  RefreshState();
}

void TabPageVersion::ReleaseControls() {
  launcherUpdateButton = gameUpdateButton = nullptr;
  launcherVersionLabel = gameVersionLabel = nullptr;
  TabPage::ReleaseControls();
}

void TabPageVersion::RefreshState() {
  LauncherData& data = LauncherData::GetInstance();
  const PageButtonStates states = ButtonStatesFor(data.stateSnapshot.load());
  // Both update buttons follow the repair state; the find state plays no part here.
  if (launcherUpdateButton != nullptr) launcherUpdateButton->SetEnabled(states.repair);
  if (gameUpdateButton != nullptr) gameUpdateButton->SetEnabled(states.repair);
  // The version texts fill the placeholder literally: never a format.
  const std::string format = ui::MultiLanguage::GetStringViaID("STRING_VERSION_LABEL");
  if (launcherVersionLabel != nullptr) {
    // The filled line is cut to 259 characters, so a long version text cannot overflow the label.
    launcherVersionLabel->SetText(LimitLine(ui::FillPlaceholder(format, data.launcherVersion.Get())));
  }
  if (gameVersionLabel != nullptr) {
    gameVersionLabel->SetText(LimitLine(ui::FillPlaceholder(format, data.gameVersionText.Get())));
  }
}

void TabPageVersion::OnLinkClicked(const std::string& name) {
  if (name == "btn_agreement") {
    // Any name other than the two handled ones opens nothing.
    LauncherData::GetInstance().OpenPage("Service");
  } else if (name == "btn_privacy") {
    LauncherData::GetInstance().OpenPage("Privacy");
  }
}

void TabPageVersion::OnLauncherUpdate() { RequestUpdate(launcherUpdateButton, StartLauncherTrackTask); }

void TabPageVersion::OnGameUpdate() {
  // The game update is refused, with the window left open, under the same folder check as the
  // repair; the launcher update has none.
  if (!GameFolderTakesDownload(OwnerWindow())) return;
  RequestUpdate(gameUpdateButton, StartGameTrackTask);
}

void TabPageVersion::RequestUpdate(ui::Button* clicked, void (*startTrack)()) {
  if (clicked != nullptr) clicked->SetEnabled(false);
  if (ownerForm != nullptr) ownerForm->OnCancel();
  LauncherData& data = LauncherData::GetInstance();
  // The check that follows must not start the game.
  data.startGameRequested = false;
  // startTrack runs on the worker thread, after the form has already closed as a cancel.
  nbase::ThreadManager::PostTask(kWorkerThreadId, startTrack);
}

}  // namespace SettingComponents
