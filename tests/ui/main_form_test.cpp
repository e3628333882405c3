// The main window itself: its close flow, its message table, the tray icon
// and its menu, and a second start of the launcher.
#include <json/json.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/settings.h"
#include "app/single_instance.h"
#include "platform/instance_guard.h"
#include "tests/ui/main_form_fixture.h"

namespace {

using main_form_test::MainFormTest;

// A settings window as far as the main window deals with it: a kit window
// of the class "SettingForm" whose system close cancels it.
class StandInSettingForm : public ui::WindowImplBase {
 public:
  // The counter is owned by the caller and must outlive the window.
  explicit StandInSettingForm(int* cancels) : cancels_(cancels) {}
  std::string GetSkinFolder() override { return "msgbox"; }
  std::string GetWindowClassName() const override { return "SettingForm"; }
  // Counts SC_CLOSE, then lets the base handle the command, so the window still closes.
  ui::LRESULT OnSysCommand(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam, bool& handled) override {
    if (wParam == ui::SC_CLOSE) ++*cancels_;
    return ui::WindowImplBase::OnSysCommand(message, wParam, lParam, handled);
  }

 private:
  int* cancels_;
};

// The close-to-tray value saved in "EnvConfig.json"; -1 when none is.
int SavedCloseToHide() {
  // Returns -1 if the file is missing, cannot be parsed or holds no boolean closeToHide; otherwise
  // 1 for true and 0 for false.
  std::ifstream in(EnvConfigPath());
  Json::Value root;
  if (!in || !Json::parseFromStream(Json::CharReaderBuilder(), in, &root, nullptr)) return -1;
  return root["closeToHide"].isBool() ? root["closeToHide"].asBool() : -1;
}

enum class Gesture { kCloseButton, kSystemClose };
enum class Box { kMsg, kOptions };
enum class Outcome { kShown, kHidden, kExited };
// A dismissed box never gets its callback called.
constexpr int kDismissed = -1;  // the box goes without an answer

struct CloseCase {
  const char* name;
  bool closeToHide;
  StateSnapshot snapshot;
  bool firstRun;
  Gesture gesture;
  // The boxes expected, in order, each with the answer given to it.
  std::vector<std::pair<Box, int>> boxes;
  Outcome outcome;
  int savedCloseToHide;  // -1: nothing saved
  // Used where a dismissed box must leave the stored value in force for the next close.
  bool closeAgain = false;  // a second gesture after the boxes, answered by nothing
  // Makes the configuration file unwritable, so the answer to the options box cannot be saved.
  bool saveFails = false;   // the answer cannot be saved
};

TEST_F(MainFormTest, CloseFlow) {
  // -1 with track 0 stands for no running state.
  const StateSnapshot idle{-1, 0};
  const StateSnapshot launcherCheck{kRequestRemoteState, kLauncherTrack};
  const StateSnapshot gameDownload{kDownloadFilesState, kGameTrack};
  const StateSnapshot gamePrepare{kPrepareState, kGameTrack};
  const StateSnapshot gameReady{kEnterGameState, kGameTrack};
  // Each case gives the stored setting, the state, whether it is the first close, the gesture, the
  // boxes expected with their answers, and then the window's fate and what was saved.
  const CloseCase cases[] = {
      {"to the tray during a download, no question", true, gameDownload, false, Gesture::kCloseButton, {},
       Outcome::kHidden, -1},
      {"exit when idle", false, idle, false, Gesture::kSystemClose, {}, Outcome::kExited, -1},
      {"exit with the game ready, no question", false, gameReady, false, Gesture::kCloseButton, {},
       Outcome::kExited, -1},
      {"launcher check: cancel keeps the window", false, launcherCheck, false, Gesture::kCloseButton,
       {{Box::kMsg, 0}}, Outcome::kShown, -1},
      {"launcher check: confirm exits", false, launcherCheck, false, Gesture::kSystemClose, {{Box::kMsg, 1}},
       Outcome::kExited, -1},
      {"first close: the tray option", false, idle, true, Gesture::kCloseButton, {{Box::kOptions, 0}},
       Outcome::kHidden, 1},
      {"first close: the exit option", false, idle, true, Gesture::kSystemClose, {{Box::kOptions, 1}},
       Outcome::kExited, 0},
      {"first close dismissed: the next close follows the stored value", false, idle, true,
       Gesture::kCloseButton, {{Box::kOptions, kDismissed}}, Outcome::kExited, -1, true},
      {"first close during an update: confirm, then the question", false, gamePrepare, true,
       Gesture::kCloseButton, {{Box::kMsg, 1}, {Box::kOptions, 0}}, Outcome::kHidden, 1},
      // This close follows the answer; not in force, so it is asked again.
      {"first close, the answer cannot be saved", false, idle, true, Gesture::kCloseButton,
       {{Box::kOptions, 0}}, Outcome::kHidden, -1, false, true},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts on a fresh window with nothing saved; the BlockedFile, when present, is
    // created after the old file is removed.
    CloseWindow();
    std::remove(EnvConfigPath().c_str());
    std::optional<test_support::BlockedFile> blocked;
    if (c.saveFails) blocked.emplace(EnvConfigPath());
    msgBoxes.clear();
    optionBoxes.clear();
    boxOwners.clear();
    OpenWindow();
    // Set after OpenWindow, so that these values, not the fixture's, are the ones in force when
    // closing.
    data.setting.Update([&](LauncherSetting& s) { s.closeToHide = c.closeToHide; });
    data.stateSnapshot = c.snapshot;
    data.firstRun = c.firstRun;
    // The options box is asked only on a first run.
    data.askCloseOption = c.firstRun;

    // Flush after the gesture makes sure any box requested through the worker has been recorded.
    auto gesture = [&] {
      Run([&] {
        if (c.gesture == Gesture::kCloseButton) {
          ASSERT_TRUE(driver->Click("btn_close"));
        } else {
          ui::SendMessage(handle, ui::WM_SYSCOMMAND, ui::SC_CLOSE, 0);
        }
      });
      Flush();
    };
    gesture();
    size_t msgAsked = 0;
    size_t optionsAsked = 0;
    // Each expected box has to be the next one recorded, so a missing or extra box fails at its
    // position.
    for (const auto& [box, answer] : c.boxes) {
      LauncherData::MsgBoxResult callback;
      if (box == Box::kMsg) {
        ASSERT_EQ(msgBoxes.size(), msgAsked + 1);
        const ShowMsgBoxTask& asked = msgBoxes[msgAsked++];
        EXPECT_EQ(asked.titleKey, "STRING_NOTICE");
        EXPECT_EQ(asked.contentKey, "STRING_CLOSE_CONFIRM_FOR_DOWNLOAD");
        EXPECT_EQ(asked.noKey, "STRING_CANCEL");
        EXPECT_EQ(asked.yesKey, "STRING_CONFIRM");
        callback = asked.callback;
      } else {
        ASSERT_EQ(optionBoxes.size(), optionsAsked + 1);
        const ShowOptionsBoxTask& asked = optionBoxes[optionsAsked++];
        EXPECT_EQ(asked.contentKey, "STRING_SHUT_OPTION_NOTICE");
        EXPECT_EQ(asked.groupName, "shutdown_options");
        EXPECT_EQ(asked.optionKeys,
                  (std::vector<std::string>{"STRING_SHUT_OPTION_TRAYICON", "STRING_SHUT_OPTION_EXIT"}));
        EXPECT_EQ(asked.selectedIndex, 0);
        EXPECT_EQ(asked.okKey, "STRING_CONFIRM");
        // The flag is cleared when the box is shown, before any answer is given.
        EXPECT_FALSE(data.askCloseOption) << "asked once, whatever the answer";
        callback = asked.callback;
      }
      ASSERT_TRUE(callback);
      // Boxes answer on thread 0, on a turn of their own.
      if (answer != kDismissed) Run([&] { callback(answer); });
      Flush();
    }
    if (c.closeAgain) gesture();
    EXPECT_EQ(msgBoxes.size(), msgAsked) << "no other box";
    EXPECT_EQ(optionBoxes.size(), optionsAsked) << "no other box";
    // Every box is owned by the main window.
    for (ui::WindowHandle owner : boxOwners) EXPECT_EQ(owner, handle);

    switch (c.outcome) {
      case Outcome::kShown:
        EXPECT_TRUE(Visible());
        EXPECT_EQ(quits, 0);
        break;
      case Outcome::kHidden:
        EXPECT_TRUE(Alive());
        EXPECT_FALSE(Visible());
        EXPECT_EQ(backend->GetTrayIconCount(), 1) << "the icon stays";
        break;
      case Outcome::kExited:
        // Exiting fades out first, so the test waits for the window to go.
        EXPECT_TRUE(WaitClosed());
        EXPECT_EQ(quits, 1);
        break;
    }
    EXPECT_EQ(SavedCloseToHide(), c.savedCloseToHide);
    // When nothing was saved, the setting keeps the case's value; in the failed-save case the
    // window hides even though the stored value stays false.
    EXPECT_EQ(data.setting.Get().closeToHide, c.savedCloseToHide == -1 ? c.closeToHide : c.savedCloseToHide == 1);
    // The options box is asked again only when its answer could not be saved.
    EXPECT_EQ(data.askCloseOption.load(), c.saveFails) << "asked again only for an answer not saved";
  }
}

TEST_F(MainFormTest, ToTheTrayOnADesktopWithoutOneIconifies) {
  data.setting.Update([](LauncherSetting& s) { s.closeToHide = true; });
  // With no tray, closing to the tray minimizes the window instead of hiding it.
  backend->SetTrayAvailable(false);
  Run([&] { ASSERT_TRUE(driver->Click("btn_close")); });
  Flush();
  EXPECT_TRUE(Minimized()) << "a hidden window without a tray icon could not be found again";
  EXPECT_TRUE(Alive());
  // Showing brings the minimized window back.
  Send(WM_SHOW_MAIN);
  EXPECT_FALSE(Minimized());
  EXPECT_TRUE(Visible());
}

TEST_F(MainFormTest, ExitRunsTheCloseOnceAndLeavesNothingBehind) {
  // The three close requests must together give a single quit and no box.
  Send(WM_EXIT_MAIN);
  Send(WM_EXIT_MAIN);  // during the fade-out
  Run([&] { ui::SendMessage(handle, ui::WM_SYSCOMMAND, ui::SC_CLOSE, 0); });
  ASSERT_TRUE(WaitClosed());
  Flush();
  EXPECT_EQ(quits, 1);
  EXPECT_TRUE(msgBoxes.empty());
  // The window is unregistered, so later notices find no window.
  EXPECT_EQ(data.MainWindow(), ui::kNoWindow);
  EXPECT_EQ(ui::FindWindowByOwnProperty(kInstanceName), ui::kNoWindow) << "a second start finds no window";
  EXPECT_EQ(backend->GetTrayIconCount(), 0);
  // A late notice of the worker finds no window and is dropped.
  data.NotifyUi(WM_REFRESH_UI, 0, 0);
  // The notice sent after the window has gone must not cause a second quit.
  Flush();
  EXPECT_EQ(quits, 1);
}

TEST_F(MainFormTest, ShowHideAndTheGameTrackRequest) {
  struct ShowCase {
    const char* name;
    ui::WPARAM wParam;
    ui::LPARAM lParam;
    StateSnapshot snapshot;
    bool starts;
    bool launchWhenReady;
  };
  // wParam 1 asks for a start and lParam is the launch-when-ready flag. A start happens only when
  // the state counts as idle, that is no state or the game track's enter-game state.
  const ShowCase cases[] = {
      {"a plain show starts nothing", 0, 0, {-1, 0}, false, true},
      {"show and start, launch when ready", 1, 1, {-1, 0}, true, true},
      {"show and start, no launch", 1, 0, {-1, 0}, true, false},
      {"the game ready counts as idle", 1, 1, {kEnterGameState, kGameTrack}, true, true},
      {"an update runs: only shown", 1, 1, {kCheckVersionState, kGameTrack}, false, true},
      {"the launcher's update runs: only shown", 1, 0, {kEnterGameState, kLauncherTrack}, false, true},
  };
  for (const ShowCase& c : cases) {
    SCOPED_TRACE(c.name);
    Send(WM_HIDE_MAIN);
    ASSERT_FALSE(Visible());
    data.stateSnapshot = c.snapshot;
    // Seeded with the opposite value when a start is expected, so only a start can make it right;
    // with no start, the value must stay as seeded. For example, with no launch it is seeded true
    // and must end false.
    data.startGameRequested = c.starts ? !c.launchWhenReady : c.launchWhenReady;
    // The message returns 0 in every case.
    EXPECT_EQ(Send(WM_SHOW_MAIN, c.wParam, c.lParam), 0);
    Flush();
    EXPECT_TRUE(Visible());
    EXPECT_EQ(data.startGameRequested, c.launchWhenReady);
    // A start leaves a game-track state on the worker; ClearState removes it so the next case
    // begins without one.
    RunOnWorker([&] {
      const State* state = data.CurrentState();
      EXPECT_EQ(state != nullptr, c.starts);
      if (state) {
        EXPECT_EQ(state->track, kGameTrack);
      }
      data.ClearState();
    });
    data.stateSnapshot = StateSnapshot{};
  }

  // Restored from the task bar, the close button back to its normal look.
  Run([&] {
    // The close button is left hot, as if the pointer were still on it while the window minimized.
    form->Minimize();
    Find<ui::Button>("btn_close")->SetState(ui::ControlState::kHot);
  });
  ASSERT_TRUE(Minimized());
  Send(WM_SHOW_MAIN);
  EXPECT_FALSE(Minimized());
  // Showing the window again resets the close button to its normal state.
  Run([&] { EXPECT_EQ(Find<ui::Button>("btn_close")->GetState(), ui::ControlState::kNormal); });

  // Hiding cancels the settings window first.
  int cancels = 0;
  Run([&] {
    // The settings window is owned by the main window; hiding the main window must send it one
    // system close.
    auto* settings = new StandInSettingForm(&cancels);
    ASSERT_NE(settings->Create(handle, "SettingForm"), ui::kNoWindow);
    settings->ShowWindow();
  });
  Send(WM_HIDE_MAIN);
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(Visible());
}

TEST_F(MainFormTest, TrayIconAndMenu) {
  EXPECT_EQ(backend->GetTrayIconCount(), 1);
  Send(WM_HIDE_MAIN);
  Run([&] { backend->PressTray(ui::WM_LBUTTONDBLCLK); });
  EXPECT_TRUE(Visible()) << "a double click shows the window";

  Send(WM_HIDE_MAIN);
  // The tray menu opens at the cursor, aligned to its bottom edge.
  backend->SetCursorPos({600, 1000});
  Run([&] { backend->PressTray(ui::WM_RBUTTONDOWN); });
  ASSERT_TRUE(backend->GetOpenMenu().has_value());
  const auto& menu = *backend->GetOpenMenu();
  EXPECT_TRUE(menu.bottomAlign);
  EXPECT_EQ(menu.point.x, 600);
  EXPECT_EQ(menu.point.y, 1000);
  ASSERT_EQ(menu.items.size(), 2u);
  // The item ids are the window's own message ids, so choosing an item sends that message to the
  // window.
  EXPECT_EQ(menu.items[0].id, uint32_t{WM_SHOW_MAIN});
  EXPECT_EQ(menu.items[0].text, ui::MultiLanguage::GetStringViaID("STRING_NOTIFYTRAY_OPEN"));
  EXPECT_EQ(menu.items[1].id, uint32_t{WM_EXIT_MAIN});
  EXPECT_EQ(menu.items[1].text, ui::MultiLanguage::GetStringViaID("STRING_NOTIFYTRAY_EXIT"));
  EXPECT_FALSE(menu.items[0].text.empty());
  EXPECT_FALSE(Visible()) << "the menu opens without showing the window";
  Run([&] { EXPECT_TRUE(backend->ChooseMenuItem(WM_SHOW_MAIN)); });
  EXPECT_TRUE(Visible());

  // Other mouse messages and foreign menu ids do nothing.
  Run([&] { backend->PressTray(ui::WM_LBUTTONUP); });
  // An id that belongs to no menu item is ignored.
  Send(ui::WM_COMMAND, 4242, 0);
  EXPECT_TRUE(Visible());
  EXPECT_EQ(quits, 0);

  // "Exit" ends the program at once, also during a download with close to
  // the tray on.
  data.setting.Update([](LauncherSetting& s) { s.closeToHide = true; });
  // Even with close-to-tray on and a download running, Exit asks nothing and quits.
  data.stateSnapshot = StateSnapshot{kDownloadFilesState, kGameTrack};
  Run([&] { backend->PressTray(ui::WM_RBUTTONDOWN); });
  Run([&] { EXPECT_TRUE(backend->ChooseMenuItem(WM_EXIT_MAIN)); });
  EXPECT_TRUE(WaitClosed());
  EXPECT_EQ(quits, 1);
  EXPECT_TRUE(msgBoxes.empty());
}

TEST_F(MainFormTest, RefreshShowsTheVersionAndTitles) {
  data.gameVersionText.Set("1020304_1_2");
  data.titles.Set({{"title_main", "HÀNH TRÌNH MỚI"}, {"title_sub", "Lên đường"}});
  EXPECT_EQ(Send(WM_REFRESH_UI), 0);
  EXPECT_EQ(Text("text_version"), "1020304_1_2");
  EXPECT_EQ(Text("text_title_main"), "HÀNH TRÌNH MỚI");
  EXPECT_EQ(Text("text_title_sub"), "Lên đường");
  // The shared data is reset so later tests start without a version or titles.
  data.titles.Set({});
  data.gameVersionText.Set("");
}

TEST_F(MainFormTest, ASecondStartShowsTheHiddenWindowAndStartsNothing) {
  test_support::TempFolder run;
  // The first guard holds the instance name and is installed as the one that listens.
  platform::InstanceGuard first(kInstanceName, run.path());
  ASSERT_TRUE(first.Acquire());
  single_instance::Install(&first);
  // The window registers again, so the guard listens for it.
  Run([&] {
    // Unregistering and then registering the window again lets the guard, installed after SetUp
    // registered it, learn the handle.
    data.SetMainWindow(ui::kNoWindow);
    data.SetMainWindow(handle);
  });
  Send(WM_HIDE_MAIN);
  ASSERT_FALSE(Visible());

  platform::InstanceGuard second(kInstanceName, run.path());
  EXPECT_FALSE(second.Acquire());
  // The second guard cannot take the name, so it asks the first process to show its window.
  EXPECT_TRUE(second.SendShowRequest());
  EXPECT_TRUE(test_support::WaitFor([&] { return Visible(); }));
  Flush();
  // The show request only shows the window; no state is started.
  RunOnWorker([&] { EXPECT_EQ(data.CurrentState(), nullptr) << "another process never starts the game"; });

  // Both are undone so later tests run with no guard and no registered window.
  Run([&] { data.SetMainWindow(ui::kNoWindow); });
  single_instance::Install(nullptr);
}

}  // namespace
