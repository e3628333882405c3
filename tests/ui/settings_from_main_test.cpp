// The settings window as the main window opens, refreshes and closes it.
#include "tests/ui/main_form_fixture.h"
#include "ui/setting_form.h"

namespace {

using main_form_test::MainFormTest;

TEST_F(MainFormTest, GearOpensTheSettingsWhichFollowRefreshesAndCloseWithTheWindow) {
  data.stateSnapshot = StateSnapshot{kDownloadFilesState, kGameTrack};
  Run([&] { ASSERT_TRUE(driver->Click("btn_settings")); });
  SettingForm* settings = nullptr;
  Run([&] {
    settings = SettingForm::FindOpen();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetOwner(), form);
    EXPECT_FALSE(form->IsWindowEnabled());
    EXPECT_FALSE(settings->FindControl("btn_repair_game")->IsEnabled());
  });

  // The download ended: the next refresh gives the page its buttons back.
  data.stateSnapshot = StateSnapshot{kEnterGameState, kGameTrack};
  Send(WM_REFRESH_UI);
  Run([&] {
    EXPECT_TRUE(settings->FindControl("btn_repair_game")->IsEnabled());
    EXPECT_TRUE(settings->FindControl("btn_find_game")->IsEnabled());
    // An edit that hiding the launcher drops.
    ui::HeadlessDriver(settings).Click("option_trayicon");
  });

  const ui::WindowHandle settingsHandle = settings->GetHWND();
  Send(WM_HIDE_MAIN);
  EXPECT_FALSE(Visible());
  EXPECT_TRUE(test_support::WaitFor([&] {
    bool gone = false;
    Run([&] { gone = !ui::IsWindow(settingsHandle); });
    return gone;
  }));
  EXPECT_FALSE(data.setting.Get().closeToHide);
  Run([&] { EXPECT_TRUE(form->IsWindowEnabled()); });
}

}  // namespace
