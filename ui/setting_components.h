// ui/setting_components.h: the parts of the settings window (ui/setting_form.h):
// the tab label and the three pages it stacks in its page list (skins
// "setting/tab_label.xml" and "setting/tab_page0.xml" to "tab_page2.xml").
// The general page edits the window's copy of the settings; the resources
// and version pages act at once. Thread 0 only.
#pragma once

#include <cstdint>
#include <string>

#include "app/state.h"
#include "kit/controls/box.h"
#include "kit/controls/label.h"
#include "kit/controls/option.h"
#include "kit/controls/rich_edit.h"

class SettingForm;

namespace SettingComponents {

// The speed field's range, in KB/s.
inline constexpr int32_t kMinSpeed = 100;
inline constexpr int32_t kMaxSpeed = 10240;

// What the speed field shows after its text became text while typing:
// digits lose their leading zeros and are capped at kMaxSpeed (values
// below kMinSpeed stay until the field is left); an empty text stays
// empty; anything else (letters, signs, a paste) gives back previous.
std::string TypedSpeedText(const std::string& text, const std::string& previous);
// The speed the field commits when it is left or gets ENTER: digits held
// to kMinSpeed..kMaxSpeed, an empty text kMinSpeed, anything else current.
int32_t CommittedSpeed(const std::string& text, int32_t current);

// Which buttons of the resources and version pages the published update
// state leaves usable.
struct PageButtonStates {
  bool find = true;    // pick the game folder
  bool repair = true;  // repair and both update requests
};
PageButtonStates ButtonStatesFor(StateSnapshot snapshot);

class TabLabel : public ui::ListContainerElement {
 public:
  ui::Label* nameLabel = nullptr;  // "tab_name"
};

class TabPage : public ui::ListContainerElement {
 public:
  // Runs once, after the page's skin was built into it: names the page and
  // remembers its window; the pages then find and bind their controls.
  virtual void InitPage(const std::string& name, SettingForm* owner);
  virtual void ReleaseControls();
  // Follows the published update state; the base does nothing.
  virtual void RefreshState() {}

 protected:
  // The control of the page named name, when it is a T.
  template <typename T>
  T* FindPageControl(const std::string& name) {
    return dynamic_cast<T*>(FindSubControl(name));
  }
  // An event handler that runs the page's member handler for events sent
  // by control only, while the page lives and has its window; it lets the
  // dispatch go on.
  template <typename Page>
  ui::EventCallback Handler(const ui::Control* control, void (Page::*handler)()) {
    return ui::WeakEvent(*this, [this, control, handler](const ui::EventArgs& args) {
      if (args.sender == control && control != nullptr && ownerForm != nullptr) (static_cast<Page*>(this)->*handler)();
      return true;
    });
  }

  // The settings window, which owns the pages' boxes; none without it.
  ui::WindowHandle OwnerWindow() const;

  SettingForm* ownerForm = nullptr;
};

// "General Settings": auto-start, what the close button does, the speed limit.
class TabPageNormal : public TabPage {
 public:
  void InitPage(const std::string& name, SettingForm* owner) override;
  void ReleaseControls() override;

 private:
  void OnAutoStartSelected();
  void OnAutoStartUnselected();
  void OnTrayIconSelected();
  void OnExitSelected();
  void OnNoLimitSpeedSelected();
  void OnLimitSpeedSelected();
  // Keeps the field a number while it is typed in; commits nothing.
  void OnSpeedTextChanged();
  // Commits the field (on leaving it or on ENTER) into the edited speed.
  void OnSpeedKillFocus();

  ui::CheckBox* autoStartCheck = nullptr;  // "checkbox_start"
  ui::Option* trayOption = nullptr;        // "option_trayicon"
  ui::Option* exitOption = nullptr;        // "option_exit"
  ui::Option* noLimitOption = nullptr;     // "option_nolimit_speed"
  ui::Option* limitOption = nullptr;       // "option_limit_speed"
  ui::RichEdit* speedEdit = nullptr;       // "text_speed"
  // The field's last text that its own change handler let stand.
  std::string shownSpeed_;
  bool rewritingSpeed_ = false;
};

// "Game Resources": the game folder and the repair.
class TabPageResource : public TabPage {
 public:
  void InitPage(const std::string& name, SettingForm* owner) override;
  void ReleaseControls() override;
  void RefreshState() override;
  // The folder picker's answer (thread 0).
  void OnGamePathSelected(bool ok, const std::string& folder);

 private:
  void OnFindGame();
  // Refused, the window left open, when the game cannot be written into
  // the game folder.
  void OnRepair();

  ui::Label* gamePathLabel = nullptr;  // "text_game_path"
  ui::Button* findButton = nullptr;    // "btn_find_game"
  ui::Button* repairButton = nullptr;  // "btn_repair_game"
  bool pickerOpen_ = false;             // until the folder picker answers
};

// "Version Info": the update requests, the versions, the agreement pages.
class TabPageVersion : public TabPage {
 public:
  void InitPage(const std::string& name, SettingForm* owner) override;
  void ReleaseControls() override;
  void RefreshState() override;

 private:
  void OnLauncherUpdate();
  // Refused as the repair is.
  void OnGameUpdate();
  // "btn_agreement" opens the "Service" page, "btn_privacy" the "Privacy" page.
  void OnLinkClicked(const std::string& name);
  // Disables the clicked button, closes the window as a cancel and starts
  // a check of one track that will not start the game.
  void RequestUpdate(ui::Button* clicked, void (*startTrack)());

  ui::Button* launcherUpdateButton = nullptr;  // "btn_launcher_update"
  ui::Label* launcherVersionLabel = nullptr;   // "label_launcher_version"
  ui::Button* gameUpdateButton = nullptr;      // "btn_game_update"
  ui::Label* gameVersionLabel = nullptr;       // "label_game_version"
};

}  // namespace SettingComponents
