// The settings window under a real X server with the GTK backend, driven
// through the X server (xdotool) as a player would: the main window's gear
// button opens it over the dimmed main window, a tab click scrolls to its
// page, and a speed typed into the field is confirmed with the mouse.
// Screens are saved as "gtk_settings_*.png" in the build folder. Skipped
// only when Xvfb is missing; each GTK test runs in a process of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/launcher_data.h"
#include "kit/base/thread.h"
#include "kit/gtk/gtk_backend.h"
#include "kit/skin/global_manager.h"
#include "kit/controls/rich_edit.h"
#include "kit/windows/modal_runner.h"
#include "kit/windows/window_registry.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "tests/gtk/xvfb_session.h"
#include "tests/support/temp_folder.h"
#include "ui/main_form.h"
#include "ui/setting_form.h"

namespace fs = std::filesystem;

namespace {

using gtk_test::OnUi;

// What the UI thread leaves when it ends: the main window, the picker threads
// and the kit.
void CloseLauncherWindows() {
  if (auto* window = ui::WindowImplBase::FromHandle(LauncherData::GetInstance().MainWindow())) {
    window->DestroyWindow();
  }
  LauncherData::GetInstance().SetMainWindow(ui::kNoWindow);
  ui::AsyncModalRunnerManager::GetInstance().CancelAllThreads();
  ui::GlobalManager::Shutdown();
}

// The screen centre of a named control of the window with handle.
ui::UiPoint ScreenCentre(ui::WindowHandle handle, const std::string& name) {
  return OnUi<ui::UiPoint>([&] {
    auto* window = ui::WindowImplBase::FromHandle(handle);
    if (window == nullptr) return ui::UiPoint{-1, -1};
    window->EnsureLayout();
    ui::Control* control = window->FindControl(name);
    if (control == nullptr) return ui::UiPoint{-1, -1};
    const ui::UiRect frame = window->GetWindowRect();
    const ui::UiRect shadow = window->GetShadowInsets();
    const ui::UiPoint centre = control->GetPos().Center();
    return ui::UiPoint{frame.left + shadow.left + centre.x, frame.top + shadow.top + centre.y};
  });
}

TEST(GtkSettings, OpenedFromTheGearATabClickedAndASpeedConfirmed) {
  using gtk_test::OnPath;
  if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_TRUE(OnPath("xdotool"));
  ASSERT_TRUE(OnPath("import"));
  gtk_test::VirtualDisplay display("1600x900x24");  // the whole main window on the screen
  ASSERT_TRUE(gtk_test::UseGtkBackendOn(display)) << "Xvfb or GTK did not start";

  test_support::TempFolder work;
  const fs::path previousFolder = fs::current_path();
  fs::current_path(work.path());  // settings are saved under "./save"
  LauncherData& data = LauncherData::GetInstance();
  const LauncherSetting previousSetting = data.setting.Get();
  data.setting.Update([&](LauncherSetting& s) {
    s.gamePath = work / "Vandrel";
    s.downloadLimit = false;
    s.downloadSpeed = 4096;
  });
  data.stateSnapshot = StateSnapshot{};

  const std::string shots = std::string(LAUNCHER_BINARY_DIR) + "/gtk_settings_";
  std::string failure;
  std::atomic<int> highlighted{-1};
  std::atomic<bool> settingsGone{false};
  std::string typed;
  std::thread driver;

  gtk_test::GtkUiThread ui([&](gtk_test::GtkUiThread*) {
    ui::GlobalManager::SetSystemFontFamilies("Noto Sans", "Noto Sans", "Noto Sans");
    ASSERT_TRUE(ui::GlobalManager::OpenResZip(platform::FindResource("RESOURCES", 129)));
    ui::GlobalManager::Startup("resources\\", {}, false, "themes\\default", "vi");
    MainForm* main = MainForm::CreateAndShow();
    ASSERT_NE(main, nullptr);
    main->SetWindowPos({0, 0, main->GetFrameSize().cx, main->GetFrameSize().cy});
    const ui::WindowHandle mainHandle = main->GetHWND();

    driver = std::thread([&, mainHandle] {
      auto run = [](std::vector<std::string> argv) {
        argv.insert(argv.begin(), {"timeout", "30"});
        return platform::SpawnAndWait(argv);
      };
      auto click = [&](ui::UiPoint p) {
        return run({"xdotool", "mousemove", std::to_string(p.x), std::to_string(p.y), "click", "1"}) == 0;
      };
      auto settingsHandle = [] {
        return OnUi<ui::WindowHandle>([] {
          SettingForm* form = SettingForm::FindOpen();
          return form != nullptr && !form->IsClosing() ? form->GetHWND() : ui::kNoWindow;
        });
      };
      auto pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
      // Polls a condition on thread 0 until it holds (at most 20 s).
      auto waitUntil = [&](std::function<bool(SettingForm*)> condition) {
        for (int i = 0; i < 1000; ++i) {
          if (OnUi<bool>([&] {
                SettingForm* form = SettingForm::FindOpen();
                return form != nullptr && condition(form);
              })) {
            return true;
          }
          pause(20);
        }
        return false;
      };
      auto scrolledTo = [](int tab) {
        return [tab](SettingForm* form) {
          const std::vector<int>& offsets = form->pageList->GetItemTopOffsets();
          const int target = std::min(offsets.size() > static_cast<size_t>(tab) ? offsets[tab] : 0,
                                      form->pageList->GetScrollRange().cy);
          return !form->pageList->IsAnimating() && form->pageList->GetScrollPos().y == target;
        };
      };
      auto field = [](SettingForm* form) { return form->FindControlAs<ui::RichEdit>("text_speed"); };
      if (!gtk_test::WaitForVisibleWindow("^Launcher$")) {
        failure = "the main window never showed";
      } else if (!click(ScreenCentre(mainHandle, "btn_settings")) ||
                 !gtk_test::WaitForVisibleWindow("^SettingForm$")) {
        failure = "the gear button opened no settings window";
      } else {
        const ui::WindowHandle settings = settingsHandle();
        pause(500);  // the first drawing reaches the screen
        run({"import", "-window", "root", shots + "open.png"});
        // The third tab: its page scrolls up and the tab stays highlighted.
        click(ScreenCentre(settings, "2"));
        if (!waitUntil(scrolledTo(2))) failure = "the third tab's page never scrolled into place";
        highlighted = OnUi<int>([] { return SettingForm::FindOpen() ? SettingForm::FindOpen()->currentTab : -1; });
        pause(200);  // the last scroll step reaches the screen
        run({"import", "-window", "root", shots + "tab.png"});
        // Back to the first page; the limit on and a speed typed over the old one.
        click(ScreenCentre(settings, "0"));
        if (!waitUntil(scrolledTo(0))) failure = "the first tab's page never scrolled back";
        click(ScreenCentre(settings, "option_limit_speed"));
        if (!waitUntil([&](SettingForm* form) { return field(form)->IsEnabled(); })) failure = "the limit was not chosen";
        click(ScreenCentre(settings, "text_speed"));
        if (!waitUntil([&](SettingForm* form) { return field(form)->IsFocused(); })) failure = "the field took no focus";
        run({"xdotool", "key", "ctrl+a"});
        run({"xdotool", "type", "--delay", "30", "2048"});
        waitUntil([&](SettingForm* form) { return field(form)->GetText() == "2048"; });
        typed = OnUi<std::string>([&] {
          SettingForm* form = SettingForm::FindOpen();
          return form != nullptr ? field(form)->GetText() : std::string();
        });
        pause(200);  // the caret and the text reach the screen
        run({"import", "-window", "root", shots + "typed.png"});
        // Confirmed with the mouse, the focus still in the field.
        click(ScreenCentre(settings, "btn_confirm"));
        for (int i = 0; i < 1000 && !settingsGone; ++i) {
          settingsGone = OnUi<bool>([settings] { return !ui::IsWindow(settings); });
          pause(20);
        }
        pause(300);
        run({"import", "-window", "root", shots + "confirmed.png"});
      }
      nbase::ThreadManager::PostTask(ui::kUiThread, [&] { ui.Quit(); });
    });
  }, CloseLauncherWindows);
  ui.RunOnCurrentThreadWithLoop(nbase::LoopType::kUI);
  driver.join();
  ui::SetWindowBackend(nullptr);

  EXPECT_EQ(failure, "");
  EXPECT_EQ(highlighted, 2);
  EXPECT_EQ(typed, "2048");
  EXPECT_TRUE(settingsGone);
  EXPECT_TRUE(data.setting.Get().downloadLimit);
  EXPECT_EQ(data.setting.Get().downloadSpeed, 2048);
  data.setting.Set(previousSetting);
  fs::current_path(previousFolder);
}

}  // namespace
