// The asset panel's pages: the download page's texts from the progress and
// speed notices, its pause button, the check page's controls, and the size
// texts they share.
#include "tests/ui/main_form_fixture.h"
#include "ui/asset_pages.h"
#include "ui/size_text.h"

namespace {

using main_form_test::MainFormTest;

// Below 1048576 bytes the value is in KB (bytes/1024), below 1073741824 in M, otherwise in G, with
// two decimals padded to five characters. For example, 1536/1024 = 1.50KB and 1536000/1048576 ≈
// 1.46M, while one byte short of a boundary shows 1024.00 of the smaller unit.
TEST(SizeText, UnitsAndBoundaries) {
  const std::pair<uint64_t, const char*> cases[] = {
      {0, " 0.00KB"},
      {1536, " 1.50KB"},
      {1048575, "1024.00KB"},
      {1048576, " 1.00M"},
      {1536000, " 1.46M"},
      {1073741823, "1024.00M"},
      {1073741824, " 1.00G"},
      {21474836480ull, "20.00G"},  // a 20 GB game
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatSizeText(bytes), text) << bytes;
}

// Each download lives in the worker's DownloadManager singleton, so every test leaves it empty for
// the next one.
class DownloadPageTest : public MainFormTest {
 protected:
  void TearDown() override {
    // Cancels the request QueueDownload may have left and clears the URL list, on the worker where
    // the manager is used.
    RunOnWorker([] {
      DownloadManager& manager = DownloadManager::GetInstance();
      manager.CancelRequest(kDownloadFilesState);
      manager.activeUrls.clear();
    });
    MainFormTest::TearDown();
    // TextsFromTheNotices replaces the language texts with LoadFromText, so the shipped Vietnamese
    // file is loaded again for later tests.
    ui::MultiLanguage::LoadFromResource("resources/lang/vi.ini");
  }
  // Shows the page of the snapshot, as a state change would.
  void ShowPageOf(StateSnapshot snapshot) {
    // The panel picks its page from data.stateSnapshot while it handles WM_REFRESH_UI, so the
    // snapshot is set before the send.
    data.stateSnapshot = snapshot;
    Send(WM_REFRESH_UI);
  }
  // A file queued in the worker's manager and never pumped: a click has a
  // download to hold.
  void QueueDownload() {
    RunOnWorker([] {
      DownloadManager& manager = DownloadManager::GetInstance();
      // TearDown clears this list and cancels the request queued below.
      manager.activeUrls = {"http://127.0.0.1:9/"};
      manager.DownloadFile("held.bin", "held.bin", std::string(), kDownloadFilesState, nullptr, nullptr);
    });
  }
  bool ButtonEnabled() {
    bool enabled = false;
    // The control is read inside Run so it is touched only on the UI thread, and the result is
    // copied out.
    Run([&] { enabled = Find<ui::Button>("btn_download_ctrl")->IsEnabled(); });
    return enabled;
  }
  ui::Progress* DownloadBar() {
    // Page 2 of tab_assets is the download page, and its bar is the sub-control named "progress".
    auto* page = dynamic_cast<ui::Box*>(Find<ui::TabBox>("tab_assets")->GetItemAt(2));
    return dynamic_cast<ui::Progress*>(page->FindSubControl("progress"));
  }
};

TEST_F(DownloadPageTest, TextsFromTheNotices) {
  // The language's texts are never formats: "%n" stays as it is.
  ui::MultiLanguage::LoadFromText(
      "STRING_DOWNLOAD_ASSET=Game %n: %ls\n"
      "STRING_DOWNLOAD_LAUNCHER=Launcher: %ls\n"
      "STRING_DOWNLOAD_SPEED=Speed %ls/S\n"
      "STRING_DOWNLOAD_TIME=Left %ls\n");
  const StateSnapshot gameDownload{kDownloadFilesState, kGameTrack};
  const StateSnapshot launcherDownload{kDownloadFilesState, kLauncherTrack};
  const StateSnapshot check{kPrepareState, kGameTrack};
  // For WM_DOWNLOAD_PROGRESS the cases pass the total in wParam and the bytes done in lParam. For
  // WM_DOWNLOAD_SPEED they pass the seconds left in wParam and the speed in hundredths of a byte
  // per second in lParam.
  struct Case {
    const char* name;
    StateSnapshot snapshot;
    int32_t languageType;
    uint32_t message;
    int64_t wParam;
    int64_t lParam;
    const char* label;
    const char* text;
    double bar;  // the bar afterwards (7 before)
  };
  // Half means 1536000 of 3072000, which is 50.00% and shows 1.46M/2.93M. A total of 0 shows 100%,
  // and 5368709120 of 21474836480 is 25%. Done above total leaves "before" and 7. Speed
  // 12345600/100 = 123456 B/s gives 120.56KB. Seconds 3725 are 1 h 2 min 5 s, and 360000 s are 100
  // h. The value 22020096*100 exceeds the 32-bit signed range, so the full 64-bit lParam must
  // arrive to read 21.00M.
  const Case cases[] = {
      {"nothing to fetch is done", gameDownload, 5, WM_DOWNLOAD_PROGRESS, 0, 0, "text_download_info",
       "Game %n: 100.00% ( 0.00KB/ 0.00KB)", 100},
      {"half", gameDownload, 5, WM_DOWNLOAD_PROGRESS, 3072000, 1536000, "text_download_info",
       "Game %n: 50.00% ( 1.46M/ 2.93M)", 50},
      {"a 20 GB game", gameDownload, 5, WM_DOWNLOAD_PROGRESS, 21474836480, 5368709120, "text_download_info",
       "Game %n: 25.00% ( 5.00G/20.00G)", 25},
      {"more than the total changes nothing", gameDownload, 5, WM_DOWNLOAD_PROGRESS, 100, 200,
       "text_download_info", "before", 7},
      {"the launcher's own update", launcherDownload, 5, WM_DOWNLOAD_PROGRESS, 3072000, 1536000,
       "text_download_info", "Launcher: 50.00% ( 1.46M/ 2.93M)", 50},
      {"Turkish puts the percent sign first", gameDownload, 10, WM_DOWNLOAD_PROGRESS, 3072000, 1536000,
       "text_download_info", "Game %n: %50.00 ( 1.46M/ 2.93M)", 50},
      {"speed", gameDownload, 5, WM_DOWNLOAD_SPEED, 3725, 12345600, "text_download_speed", "Speed 120.56KB/S", 7},
      {"time", gameDownload, 5, WM_DOWNLOAD_SPEED, 3725, 12345600, "text_download_time", "Left 01:02:05", 7},
      {"hours are not capped", gameDownload, 5, WM_DOWNLOAD_SPEED, 360000, 100, "text_download_time",
       "Left 100:00:00", 7},
      {"a speed over 21 MB/s", gameDownload, 5, WM_DOWNLOAD_SPEED, 1, 22020096LL * 100, "text_download_speed",
       "Speed 21.00M/S", 7},
      {"the check page shown: nothing", check, 5, WM_DOWNLOAD_PROGRESS, 3072000, 1536000, "text_download_info",
       "before", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Type 10 is the one whose layout puts the percent sign first; every other case uses 5.
    data.setting.Update([&](LauncherSetting& s) { s.languageType = c.languageType; });
    ShowPageOf(c.snapshot);
    Run([&] {
      // Label and bar get known values first, so a message that changes nothing is seen as
      // "before" and 7.
      Find<ui::Label>(c.label)->SetText("before");
      DownloadBar()->SetValue(7);
    });
    // Every handled notice answers 0.
    EXPECT_EQ(Send(c.message, static_cast<ui::WPARAM>(c.wParam), static_cast<ui::LPARAM>(c.lParam)), 0);
    EXPECT_EQ(Text(c.label), c.text);
    Run([&] { EXPECT_EQ(DownloadBar()->GetValue(), c.bar); });
  }
  // Later tests expect the fixed language again.
  data.setting.Update([](LauncherSetting& s) { s.languageType = kFixedLanguageIndex; });
}

TEST_F(DownloadPageTest, PauseCycle) {
  // Without a queued file the click would have nothing to pause.
  QueueDownload();
  ShowPageOf({kDownloadFilesState, kGameTrack});
  ui::UiRect before;
  Run([&] {
    // Rendering lays the button out so GetPos has a size. That size is the reference every later
    // image swap must keep.
    driver->Render();
    before = driver->GetPos("btn_download_ctrl");
    EXPECT_NE(Find<ui::Button>("btn_download_ctrl")->GetStateImage(ui::ControlState::kNormal).find("Pause"),
              std::string::npos);
  });
  // Checks that the button is enabled again, that its normal image names the given icon, and that
  // its size is unchanged after a fresh render.
  auto expectButton = [&](const char* image) {
    Run([&] {
      auto* button = Find<ui::Button>("btn_download_ctrl");
      EXPECT_TRUE(button->IsEnabled());
      EXPECT_NE(button->GetStateImage(ui::ControlState::kNormal).find(image), std::string::npos)
          << button->GetStateImage(ui::ControlState::kNormal);
      driver->Render();
      const ui::UiRect after = driver->GetPos("btn_download_ctrl");
      EXPECT_EQ(after.Width(), before.Width());
      EXPECT_EQ(after.Height(), before.Height());
    });
  };

  // A click disables the button until the worker answers: paused.
  Run([&] {
    ASSERT_TRUE(driver->Click("btn_download_ctrl"));
    EXPECT_FALSE(Find<ui::Button>("btn_download_ctrl")->IsEnabled());
  });
  // Lets the worker's answer reach thread 0 before anything is checked.
  Flush();
  expectButton("Play");
  // A paused download shows zero speed through the language's own speed text.
  EXPECT_EQ(Text("text_download_speed"),
            ui::FillPlaceholder(ui::MultiLanguage::GetStringViaID("STRING_DOWNLOAD_SPEED"), "0.00KB"));
  RunOnWorker([] { EXPECT_TRUE(DownloadManager::GetInstance().IsPaused()); });

  // The answer to the next click arrives while the check page is shown: it
  // still reaches the download page, whose button is usable again.
  Run([&] {
    ASSERT_TRUE(driver->Click("btn_download_ctrl"));
    // The snapshot changes while the resume answer is still on its way, and the refresh shows the
    // check page (3).
    data.stateSnapshot = StateSnapshot{kPrepareState, kGameTrack};
    ui::SendMessage(handle, WM_REFRESH_UI, 0, 0);
    EXPECT_EQ(Find<ui::TabBox>("tab_assets")->GetCurSel(), 3);
  });
  Flush();
  RunOnWorker([] { EXPECT_FALSE(DownloadManager::GetInstance().IsPaused()); });
  // Back on the download page, the resumed download offers Pause again.
  ShowPageOf({kDownloadFilesState, kGameTrack});
  expectButton("Pause");
}

// The button serves a running download only: with nothing to hold a click
// changes nothing, and while the files are applied it cannot be clicked.
TEST_F(DownloadPageTest, PauseButtonServesOnlyARunningDownload) {
  // Nothing is queued here, so the click finds no download to hold.
  ShowPageOf({kDownloadFilesState, kGameTrack});
  EXPECT_TRUE(ButtonEnabled());
  Run([&] { ASSERT_TRUE(driver->Click("btn_download_ctrl")); });
  Flush();
  EXPECT_TRUE(ButtonEnabled());
  Run([&] {
    EXPECT_NE(Find<ui::Button>("btn_download_ctrl")->GetStateImage(ui::ControlState::kNormal).find("Pause"),
              std::string::npos);
  });
  RunOnWorker([] { EXPECT_FALSE(DownloadManager::GetInstance().IsPaused()); });

  // The apply state shows the same download page (2), but with its button disabled.
  ShowPageOf({kApplyUpdateState, kGameTrack});
  Run([&] { EXPECT_EQ(Find<ui::TabBox>("tab_assets")->GetCurSel(), 2); });
  EXPECT_FALSE(ButtonEnabled());
  // A pause that ended with its download answers late: still not usable.
  Send(WM_DOWNLOAD_PAUSED, 0, 0);
  EXPECT_FALSE(ButtonEnabled());

  // The next run's download page offers it again; a click awaiting its
  // answer keeps it disabled through a refresh.
  QueueDownload();
  ShowPageOf({kDownloadFilesState, kGameTrack});
  EXPECT_TRUE(ButtonEnabled());
  Run([&] {
    ASSERT_TRUE(driver->Click("btn_download_ctrl"));
    // A refresh while the pause answer is pending must not re-enable the button.
    ui::SendMessage(handle, WM_REFRESH_UI, 0, 0);
    EXPECT_FALSE(Find<ui::Button>("btn_download_ctrl")->IsEnabled());
  });
  Flush();
  EXPECT_TRUE(ButtonEnabled());
  // Once the answer arrives, the button is usable and the queued download is paused.
  RunOnWorker([] { EXPECT_TRUE(DownloadManager::GetInstance().IsPaused()); });
}

TEST_F(MainFormTest, TheCheckPageForgetsItsControls) {
  Run([&] {
    // Page 3 of tab_assets is the check page.
    auto* page = dynamic_cast<MainComponents::TabAssetCheck*>(Find<ui::TabBox>("tab_assets")->GetItemAt(3));
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->CheckLabel(), nullptr);
    EXPECT_NE(page->ProgressBar(), nullptr);
    // After ClearControls both accessors return null, and the refresh and progress message below
    // must pass without touching the forgotten controls.
    page->ClearControls();
    EXPECT_EQ(page->CheckLabel(), nullptr);
    EXPECT_EQ(page->ProgressBar(), nullptr);
    // The panel drives a page that forgot its controls without touching them.
    data.stateSnapshot = StateSnapshot{kPrepareState, kGameTrack};
    ui::SendMessage(handle, WM_REFRESH_UI, 0, 0);
    page->RemoveAll();
    // wParam packs step 3 in its low 16 bits and count 10 in its high 16 bits, and lParam 50 is
    // the bar value.
    ui::SendMessage(handle, WM_CHECK_PROGRESS, 3 | (10 << 16), 50);
  });
}

}  // namespace

namespace {

TEST_F(MainFormTest, TheSetupPageInstallsOnlyWhenTheDialogIsConfirmed) {
  struct Case {
    const char* button;  // of the install-path dialog
    bool installs;
  };
  // Closing the install-path dialog cancels; only btn_ok installs.
  for (const Case c : {Case{"btn_close", false}, Case{"btn_ok", true}}) {
    SCOPED_TRACE(c.button);
    Send(WM_REFRESH_UI);  // no game: the set-up page
    // Set beforehand, so a confirmed install can be seen clearing it.
    data.startGameRequested = true;
    ui::WindowHandle dialog = ui::kNoWindow;
    Run([&] {
      ASSERT_TRUE(driver->Click("btn_set_path"));
      // The dialog is found by its class name. While it is open, its owner, the main form, is
      // disabled.
      dialog = ui::FindWindowByClassName("SetupPathForm");
      auto* window = ui::WindowImplBase::FromHandle(dialog);
      ASSERT_NE(window, nullptr);
      EXPECT_EQ(window->GetOwner(), form);
      EXPECT_FALSE(form->IsWindowEnabled()) << "the main window waits for the dialog";
      ui::HeadlessDriver dialogDriver(window);
      ASSERT_TRUE(dialogDriver.Click(c.button));
    });
    // Polls on thread 0 until the dialog's handle no longer names a window; Flush then runs
    // whatever its close posted.
    ASSERT_TRUE(test_support::WaitFor([&] {
      bool gone = false;
      Run([&] { gone = !ui::IsWindow(dialog); });
      return gone;
    }));
    Flush();
    EXPECT_EQ(data.startGameRequested, !c.installs) << "the game does not start after the installation";
    RunOnWorker([&] {
      const State* state = data.CurrentState();
      auto& events = DownloadManager::GetInstance().trackQueue;
      // A state exists only after an install, and then exactly one tracked event carries action
      // "install".
      EXPECT_EQ(state != nullptr, c.installs);
      if (c.installs) {
        EXPECT_EQ(state->track, kGameTrack);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_NE(events[0].find("\"action\":\"install\""), std::string::npos) << events[0];
      } else {
        EXPECT_TRUE(events.empty());
      }
      // Clears state and events so the next case starts from nothing.
      data.ClearState();
      events.clear();
    });
    // An empty snapshot makes the next case's refresh show the set-up page again.
    data.stateSnapshot = StateSnapshot{};
  }
}

}  // namespace
