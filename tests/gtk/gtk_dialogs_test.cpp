// The install-path dialog under a real X server with the GTK backend: it
// dims the main window, its "change" button opens GTK's own folder chooser
// (one at a time, titled in Vietnamese), and the chooser's answers reach
// the dialog: ESC cancels, a typed folder is chosen and stored. Screens are
// saved as "gtk_dialogs_*.png" in the build folder. Skipped only when Xvfb
// is missing. GTK keeps the first display it opened, so each GTK test runs
// in a process of its own (as ctest runs them).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/launcher_data.h"
#include "kit/base/thread.h"
#include "kit/gtk/gtk_backend.h"
#include "kit/controls/browser_placeholder.h"
#include "kit/skin/global_manager.h"
#include "kit/controls/label.h"
#include "kit/windows/modal_runner.h"
#include "kit/windows/window_registry.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "tests/gtk/xvfb_session.h"
#include "tests/support/temp_folder.h"
#include "ui/setup_path_form.h"

namespace fs = std::filesystem;

namespace {

class MainWindow : public ui::WindowImplBase {
 public:
  std::string GetSkinFolder() override { return "main"; }
  std::string GetWindowClassName() const override { return "MainWindowTest"; }
  std::unique_ptr<ui::Control> CreateControl(const std::string& element) override {
    if (element == "CefControl") return std::make_unique<ui::BrowserPlaceholder>();
    return nullptr;
  }
};

TEST(GtkDialogs, TheInstallPathDialogOpensGtksFolderChooser) {
  using gtk_test::OnPath;
  if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_TRUE(OnPath("xdotool"));
  ASSERT_TRUE(OnPath("import"));
  gtk_test::VirtualDisplay display;
  setenv("GTK_USE_PORTAL", "0", 1);  // GTK's own chooser, not a desktop portal
  ASSERT_TRUE(gtk_test::UseGtkBackendOn(display)) << "Xvfb or GTK did not start";

  test_support::TempFolder work;
  const fs::path previousFolder = fs::current_path();
  fs::current_path(work.path());  // settings are saved under "./save"
  const std::string chosen = work / "chosen";
  fs::create_directories(chosen);
  LauncherData& data = LauncherData::GetInstance();
  const std::string previousGamePath = data.setting.Get().gamePath;
  data.setting.Update([&](LauncherSetting& s) { s.gamePath = work / "Vandrel"; });

  const std::string shots = std::string(LAUNCHER_BINARY_DIR) + "/gtk_dialogs_";
  std::atomic<bool> pickerOpen{false};
  std::atomic<int> answers{0};
  SetupPathForm* form = nullptr;  // thread 0
  ui::UiRect change;               // screen rectangle of "change"
  std::string failure;
  std::thread driver;

  ui::WindowHandle mainWindow = ui::kNoWindow;
  gtk_test::GtkUiThread ui([&](gtk_test::GtkUiThread*) {
    ui::GlobalManager::SetSystemFontFamilies("Noto Sans", "Noto Sans", "Noto Sans");
    ASSERT_TRUE(ui::GlobalManager::OpenResZip(platform::FindResource("RESOURCES", 129)));
    ui::GlobalManager::Startup("resources\\", {}, false, "themes\\default", "vi");
    auto* main = new MainWindow;
    mainWindow = main->Create(ui::kNoWindow, "MainWindowTest");
    ASSERT_NE(mainWindow, ui::kNoWindow);
    main->SetWindowPos({0, 0, 1024, 768});
    main->ShowWindow(true, true);
    form = SetupPathForm::Show(mainWindow, [&](int32_t) { ++answers; });
    ASSERT_NE(form, nullptr);
    form->EnsureLayout();
    const ui::UiRect frame = form->GetWindowRect();
    const ui::UiRect pos = form->FindControl("btn_change")->GetPos();
    change = {frame.left + pos.left, frame.top + pos.top, frame.left + pos.right, frame.top + pos.bottom};

    driver = std::thread([&] {
      auto run = [](std::vector<std::string> argv) {
        argv.insert(argv.begin(), {"timeout", "30"});
        return platform::SpawnAndWait(argv);
      };
      auto pickerState = [&] {
        std::promise<bool> open;
        nbase::ThreadManager::PostTask(ui::kUiThread, [&] { open.set_value(form->IsPickerOpen()); });
        return open.get_future().get();
      };
      auto waitPickerClosed = [&] {
        for (int i = 0; i < 300 && pickerState(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return !pickerState();
      };
      const std::string x = std::to_string(change.Center().x);
      const std::string y = std::to_string(change.Center().y);
      if (!gtk_test::WaitForVisibleWindow("SetupPathForm")) {
        failure = "the dialog never showed";
      } else if (run({"xdotool", "mousemove", x, y, "click", "1"}) != 0 ||
                 !gtk_test::WaitForVisibleWindow("Chọn thư mục")) {
        failure = "the folder chooser never showed";
      } else {
        pickerOpen = pickerState();
        // A second "change" while the chooser is open opens no second one.
        run({"xdotool", "mousemove", x, y, "click", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (run({"sh", "-c", "test $(xdotool search --onlyvisible --name 'Chọn thư mục' | wc -l) -eq 1"}) != 0) {
          failure = "a second chooser opened";
        }
        run({"import", "-window", "root", shots + "chooser.png"});
        // ESC cancels the chooser; nothing is stored.
        run({"xdotool", "key", "Escape"});
        if (!waitPickerClosed()) failure = "the cancelled chooser never answered";
        // Again, and a folder typed into the chooser's location is chosen.
        run({"xdotool", "mousemove", x, y, "click", "1"});
        gtk_test::WaitForVisibleWindow("Chọn thư mục");
        run({"xdotool", "key", "ctrl+l"});
        run({"xdotool", "type", "--delay", "20", chosen});
        run({"xdotool", "key", "Return"});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        run({"import", "-window", "root", shots + "typed.png"});
        if (!waitPickerClosed()) failure = "the chooser never answered the typed folder";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        run({"import", "-window", "root", shots + "chosen.png"});
      }
      nbase::ThreadManager::PostTask(ui::kUiThread, [&] { ui.Quit(); });
    });
  }, [&] {
    if (auto* window = ui::WindowImplBase::FromHandle(mainWindow)) window->DestroyWindow();
    ui::AsyncModalRunnerManager::GetInstance().CancelAllThreads();
    ui::GlobalManager::Shutdown();
  });
  ui.RunOnCurrentThreadWithLoop(nbase::LoopType::kUI);
  driver.join();
  ui::SetWindowBackend(nullptr);

  EXPECT_EQ(failure, "");
  EXPECT_TRUE(pickerOpen);
  EXPECT_EQ(data.setting.Get().gamePath, chosen);
  EXPECT_EQ(answers, 0) << "the dialog itself was never answered";
  data.setting.Update([&](LauncherSetting& s) { s.gamePath = previousGamePath; });
  fs::current_path(previousFolder);
}

}  // namespace
