// The game button and the asset panel: the button and page by the
// published update state and the game folder, what a click does by the
// button's text, and the check page's progress.
#include <filesystem>
#include <functional>

#include "tests/support/failure_point.h"
#include "tests/ui/main_form_fixture.h"
#include "tests/ui/notice_box.h"
#include "ui/asset_pages.h"

namespace fs = std::filesystem;

namespace {

using main_form_test::MainFormTest;

enum Files { kNoGame, kInstalled, kPending, kInstalledAndPending };

class GameButtonTest : public MainFormTest {
 protected:
  void LayOut(Files files) {
    fs::remove_all(gameFolder);
    if (files == kInstalled || files == kInstalledAndPending) {
      test_support::MakeFile((gameFolder / "KELD.exe").string(), "game");
    }
    if (files == kPending || files == kInstalledAndPending) {
      test_support::MakeFile((gameFolder / "tmp_version_map.txt").string(), "{}");
    }
  }
  // The page of the panel shown now (thread 0).
  int Page() {
    int page = -1;
    Run([&] { page = Find<ui::TabBox>("tab_assets")->GetCurSel(); });
    return page;
  }
  ui::Box* AssetPage(int index) {
    return dynamic_cast<ui::Box*>(Find<ui::TabBox>("tab_assets")->GetItemAt(index));
  }
  void ExpectDownloadStartsRefused(const std::string& contentKey, const std::function<void()>& refused);
};

TEST_F(GameButtonTest, BeforeTheFirstRefreshTheButtonWaits) {
  Run([&] {
    auto* button = Find<ui::Button>("btn_game");
    EXPECT_EQ(button->GetTextId(), "STRING_START_GAME");
    EXPECT_FALSE(button->IsEnabled());
    auto* tabs = Find<ui::TabBox>("tab_assets");
    ASSERT_EQ(tabs->GetCount(), 4);
    EXPECT_EQ(tabs->GetCurSel(), 0);
    EXPECT_NE(dynamic_cast<MainComponents::TabAssetSetup*>(tabs->GetItemAt(1)), nullptr);
    EXPECT_NE(dynamic_cast<MainComponents::TabAssetDownload*>(tabs->GetItemAt(2)), nullptr);
    EXPECT_NE(dynamic_cast<MainComponents::TabAssetCheck*>(tabs->GetItemAt(3)), nullptr);
  });
}

TEST_F(GameButtonTest, ButtonAndPageFollowTheUpdateStateAndTheGameFolder) {
  struct Case {
    const char* name;
    StateSnapshot snapshot;
    Files files;
    const char* textBefore;
    const char* textAfter;
    bool enabled;
    int page;
  };
  const Case cases[] = {
      {"launcher check keeps the text", {kPrepareState, kLauncherTrack}, kNoGame, "STRING_GET_GAME",
       "STRING_GET_GAME", false, 3},
      {"launcher compare keeps the text", {kCheckVersionState, kLauncherTrack}, kInstalled,
       "STRING_DOWNLOAD_CONTINUE", "STRING_DOWNLOAD_CONTINUE", false, 3},
      {"launcher download keeps the text", {kDownloadFilesState, kLauncherTrack}, kInstalled,
       "STRING_GET_GAME", "STRING_GET_GAME", false, 2},
      {"launcher apply", {kApplyUpdateState, kLauncherTrack}, kNoGame, "STRING_START_GAME",
       "STRING_START_GAME", false, 2},
      {"game check", {kPrepareState, kGameTrack}, kNoGame, "STRING_GET_GAME", "STRING_START_GAME", false, 3},
      {"game remote map", {kRequestRemoteState, kGameTrack}, kNoGame, "STRING_GET_GAME",
       "STRING_START_GAME", false, 3},
      {"game download", {kDownloadFilesState, kGameTrack}, kPending, "STRING_DOWNLOAD_CONTINUE",
       "STRING_START_GAME", false, 2},
      {"game apply", {kApplyUpdateState, kGameTrack}, kNoGame, "STRING_GET_GAME", "STRING_START_GAME", false, 2},
      {"idle, pending wins over installed", {-1, 0}, kInstalledAndPending, "STRING_START_GAME",
       "STRING_DOWNLOAD_CONTINUE", true, 0},
      {"idle, pending", {-1, 0}, kPending, "STRING_START_GAME", "STRING_DOWNLOAD_CONTINUE", true, 0},
      {"idle, installed", {-1, 0}, kInstalled, "STRING_GET_GAME", "STRING_START_GAME", true, 0},
      {"idle, no game", {-1, 0}, kNoGame, "STRING_START_GAME", "STRING_GET_GAME", true, 1},
      {"game ready, no game", {kEnterGameState, kGameTrack}, kNoGame, "STRING_START_GAME", "STRING_GET_GAME",
       true, 1},
      {"update error, installed", {kExceptionState, kGameTrack}, kInstalled, "STRING_GET_GAME",
       "STRING_START_GAME", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayOut(c.files);
    data.stateSnapshot = c.snapshot;
    Run([&] {
      Find<ui::Button>("btn_game")->SetTextId(c.textBefore);
      Find<ui::Label>("text_download_info")->SetText("from before");
    });
    EXPECT_EQ(Send(WM_REFRESH_UI), 0);
    Run([&] {
      auto* button = Find<ui::Button>("btn_game");
      EXPECT_EQ(button->GetTextId(), c.textAfter);
      EXPECT_EQ(button->IsEnabled(), c.enabled);
      EXPECT_EQ(Find<ui::TabBox>("tab_assets")->GetCurSel(), c.page);
      if (c.page == 2) {
        EXPECT_EQ(driver->GetText("text_download_info"), " ") << "reset until the next progress";
      }
      if (c.page == 1) {
        EXPECT_EQ(driver->GetText("text_set_path"), gameFolder.string());
      }
    });
  }
}

TEST_F(GameButtonTest, AClickActsByTheButtonsText) {
  struct Case {
    const char* textId;
    bool launchWhenReady;
    const char* action;  // null: the click does nothing
    // A download's check that the game folder takes the game makes it;
    // starting an installed game writes nothing there.
    bool makesFolder;
  };
  const Case cases[] = {
      {"STRING_GET_GAME", true, "install", true},
      {"STRING_START_GAME", true, "play", false},
      {"STRING_DOWNLOAD_CONTINUE", false, "continue", true},
      {"STRING_CONFIRM", true, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.textId);
    LayOut(kNoGame);
    ASSERT_FALSE(fs::exists(gameFolder));
    Send(WM_REFRESH_UI);
    data.startGameRequested = c.action ? !c.launchWhenReady : c.launchWhenReady;
    Run([&] {
      Find<ui::Button>("btn_game")->SetTextId(c.textId);
      ASSERT_TRUE(driver->Click("btn_game"));
    });
    Flush();
    EXPECT_EQ(data.startGameRequested, c.launchWhenReady);
    EXPECT_EQ(fs::is_directory(gameFolder), c.makesFolder);
    EXPECT_TRUE(msgBoxes.empty());
    RunOnWorker([&] {
      const State* state = data.CurrentState();
      auto& events = DownloadManager::GetInstance().trackQueue;
      if (c.action == nullptr) {
        EXPECT_EQ(state, nullptr);
        EXPECT_TRUE(events.empty());
      } else {
        ASSERT_NE(state, nullptr) << "the game track was started";
        EXPECT_EQ(state->track, kGameTrack);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_NE(events[0].find("\"uitype\":\"click_button\""), std::string::npos) << events[0];
        EXPECT_NE(events[0].find(std::string("\"action\":\"") + c.action + "\""), std::string::npos)
            << events[0];
      }
      data.ClearState();
      events.clear();
    });
  }
}

// Each start of a download (the two button texts that download, the
// install-path dialog's answer) into the game folder in force is refused
// before it starts: the box of contentKey over the main window, no request,
// no tracked click, the launch flag as it was; refused() then also holds.
// Starting an installed game is never refused here.
void GameButtonTest::ExpectDownloadStartsRefused(const std::string& contentKey,
                                                 const std::function<void()>& refused) {
  struct Case {
    const char* start;  // a button text, or "setup OK" for the install-path dialog's answer
    bool refused;
  };
  const Case cases[] = {
      {"STRING_GET_GAME", true},
      {"STRING_DOWNLOAD_CONTINUE", true},
      {"setup OK", true},
      {"STRING_START_GAME", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    msgBoxes.clear();
    boxOwners.clear();
    Send(WM_REFRESH_UI);  // idle: the button takes clicks
    data.startGameRequested = true;
    Run([&] {
      if (std::string(c.start) == "setup OK") {
        dynamic_cast<MainComponents::TabAssetSetup*>(AssetPage(1))->OnSetupPathResult(1);
      } else {
        Find<ui::Button>("btn_game")->SetTextId(c.start);
        ASSERT_TRUE(driver->Click("btn_game"));
      }
    });
    Flush();
    ASSERT_EQ(msgBoxes.size(), c.refused ? 1u : 0u);
    if (c.refused) {
      ui_test::ExpectNoticeBox(msgBoxes[0], contentKey);
      EXPECT_EQ(boxOwners, std::vector<ui::WindowHandle>{handle});
      EXPECT_TRUE(data.startGameRequested) << "as it was";
      refused();
    }
    RunOnWorker([&] {
      auto& events = DownloadManager::GetInstance().trackQueue;
      EXPECT_EQ(data.CurrentState() == nullptr, c.refused);
      EXPECT_EQ(events.empty(), c.refused);
      data.ClearState();
      events.clear();
    });
  }
}

// A game folder that cannot take the game (here below a regular file,
// which root cannot write into either).
TEST_F(GameButtonTest, ADownloadIntoAFolderThatCannotTakeTheGameIsRefused) {
  const fs::path file = gameFolder.parent_path() / "a file";
  test_support::MakeFile(file.string(), "x");
  data.setting.Update([&](LauncherSetting& s) { s.gamePath = (file / "Vandrel").string(); });
  ExpectDownloadStartsRefused("STRING_ERROR_INVALID_DISKSPACE",
                              [&] { EXPECT_TRUE(fs::is_regular_file(file)); });
}

// A game folder that takes files but could never start the game (its mount
// runs no files: "noexec"), with the box that says so; the folder the check
// made goes again. Starting an installed game is left to the game run,
// which asks the system about the game itself.
TEST_F(GameButtonTest, ADownloadIntoAFolderThatCouldNeverRunTheGameIsRefused) {
  const fs::path folder = gameFolder.parent_path() / "noexec mount" / "Vandrel";
  data.setting.Update([&](LauncherSetting& s) { s.gamePath = folder.string(); });
  test_support::ScopedFailurePoint noexec("noexec");
  ExpectDownloadStartsRefused("STRING_ERROR_GAME_CANNOT_RUN", [&] {
    EXPECT_FALSE(fs::exists(folder.parent_path())) << "the levels the check made are gone";
  });
}

TEST_F(GameButtonTest, CheckProgressShowsOnTheCheckPageOnly) {
  struct Case {
    const char* name;
    StateSnapshot snapshot;
    ui::WPARAM wParam;
    ui::LPARAM lParam;
    const char* stepText;
    double bar;
  };
  const StateSnapshot check{kPrepareState, kGameTrack};
  const StateSnapshot download{kDownloadFilesState, kGameTrack};
  const Case cases[] = {
      {"no step, hashing", check, 0, 90, "", 90},
      {"no step, remote map", check, 0, 95, "", 95},
      {"step 3 of 10", check, 3 | (10 << 16), 40, "(3/10)", 40},
      {"the step is unsigned, the count signed", check, 0xFFFF | (0xFFFFu << 16), 100, "(65535/-1)", 100},
      {"the download page shown: nothing", download, 3 | (10 << 16), 95, "before", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data.stateSnapshot = c.snapshot;
    Send(WM_REFRESH_UI);
    Run([&] {
      auto* page = dynamic_cast<MainComponents::TabAssetCheck*>(AssetPage(3));
      page->CheckLabel()->SetText("before");
      page->ProgressBar()->SetValue(7);
    });
    EXPECT_EQ(Send(WM_CHECK_PROGRESS, c.wParam, c.lParam), 0);
    Run([&] {
      auto* page = dynamic_cast<MainComponents::TabAssetCheck*>(AssetPage(3));
      EXPECT_EQ(page->CheckLabel()->GetText(), c.stepText);
      EXPECT_EQ(page->ProgressBar()->GetValue(), c.bar);
    });
  }
}

}  // namespace
