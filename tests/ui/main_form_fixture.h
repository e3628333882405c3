// The real main window on a real UI thread (thread 0), headless, with the
// shipped skin archive, a worker thread (thread 1) that runs what the
// window posts, dialog requests recorded instead of shown, and a launcher
// and a game folder on disk.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/launcher_data.h"
#include "kit/base/thread.h"
#include "kit/ui/global_manager.h"
#include "kit/ui/headless.h"
#include "kit/ui/headless_backend.h"
#include "kit/ui/window_registry.h"
#include "platform/resources.h"
#include "tests/support/file_tree.h"
#include "tests/support/registered_thread.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_for.h"
#include "ui/main_form.h"
#include "update/download_manager.h"

namespace main_form_test {

// Opens the skin archive linked into the test and starts the kit on the
// calling thread, in the launcher's language.
inline void StartShippedSkin() {
  ui::GlobalManager::SetSystemFontFamilies("Noto Sans", "Noto Sans", "Noto Sans");
  ASSERT_TRUE(ui::GlobalManager::OpenResZip(platform::FindResource("RESOURCES", 129)));
  ui::GlobalManager::Startup("resources/", {}, false, "themes/default", "vi");
}

class MainFormTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartShippedSkin(); }
  static void TearDownTestSuite() { ui::GlobalManager::Shutdown(); }

  void SetUp() override {
    backend = ui::InstallHeadlessBackend();  // its animation pump ends fades by itself
    gameFolder = std::filesystem::path(game_.path()) / "Vandrel Online";
    data.setting.Update([&](LauncherSetting& s) {
      s.gamePath = gameFolder.string();
      s.closeToHide = false;
      s.languageType = kFixedLanguageIndex;
      s.languageCode = "vi";
    });
    data.firstRun = false;
    data.askCloseOption = false;
    data.startGameRequested = false;
    data.stateSnapshot = StateSnapshot{};
    data.SetDialogFactories(
        [this](ui::WindowHandle owner, const ShowMsgBoxTask& request) {
          boxOwners.push_back(owner);
          msgBoxes.push_back(request);
        },
        [this](ui::WindowHandle owner, const ShowOptionsBoxTask& request) {
          boxOwners.push_back(owner);
          optionBoxes.push_back(request);
        });
    ASSERT_TRUE(worker_.Start());
    ASSERT_TRUE(ui_.Start());
    OpenWindow();
  }

  void TearDown() override {
    CloseWindow();
    worker_.Run([this] {
      data.ClearState();
      DownloadManager::GetInstance().trackQueue.clear();
    });
    worker_.Stop();
    ui_.Stop();
    data.SetDialogFactories({}, {});
    data.stateSnapshot = StateSnapshot{};
    ui::SetWindowBackend(nullptr);
  }

  // A fresh main window, created, centred and shown as the launcher does.
  void OpenWindow() {
    quits = 0;
    Run([this] {
      form = MainForm::CreateAndShow([this] { ++quits; });
      ASSERT_NE(form, nullptr);
      handle = form->GetHWND();
      driver = std::make_unique<ui::HeadlessDriver>(form);
    });
  }
  // Closes the window at once, if it is still there.
  void CloseWindow() {
    Run([this] {
      driver.reset();
      if (ui::IsWindow(handle)) ui::SendMessage(handle, ui::WM_CLOSE, 0, 0);
      form = nullptr;
    });
    Flush();
  }

  // Runs fn on thread 0 and waits for it; everything posted before runs
  // first.
  void Run(const std::function<void()>& fn) { ui_.Run(fn); }
  // Everything queued on thread 0 and thread 1 so far has run, and what
  // thread 1 sent back too.
  void Flush() {
    Run([] {});
    worker_.Run([] {});
    Run([] {});
  }
  ui::LRESULT Send(uint32_t message, ui::WPARAM wParam = 0, ui::LPARAM lParam = 0) {
    ui::LRESULT result = -1;
    Run([&] { result = ui::SendMessage(handle, message, wParam, lParam); });
    return result;
  }
  void RunOnWorker(const std::function<void()>& fn) { worker_.Run(fn); }

  // The main window's state as the player sees it (thread 0).
  bool Visible() {
    bool visible = false;
    Run([&] { visible = ui::IsWindow(handle) && form->IsWindowVisible(); });
    return visible;
  }
  bool Minimized() {
    bool minimized = false;
    Run([&] { minimized = ui::IsWindow(handle) && form->IsMinimized(); });
    return minimized;
  }
  bool Alive() {
    bool alive = false;
    Run([&] { alive = ui::IsWindow(handle); });
    return alive;
  }
  std::string Text(const std::string& name) {
    std::string text;
    Run([&] { text = driver->GetText(name); });
    return text;
  }
  template <typename T>
  T* Find(const std::string& name) {
    return dynamic_cast<T*>(driver->Find(name));
  }
  // Waits until the fade-out has ended and the window is gone.
  bool WaitClosed() {
    return test_support::WaitFor([&] { return !Alive(); });
  }

  LauncherData& data = LauncherData::GetInstance();
  ui::HeadlessBackend* backend = nullptr;
  std::filesystem::path gameFolder;
  MainForm* form = nullptr;  // thread 0 only, while the window lives
  ui::WindowHandle handle = ui::kNoWindow;
  std::unique_ptr<ui::HeadlessDriver> driver;  // thread 0 only
  std::atomic<int> quits{0};
  // Recorded on thread 0, read after Run.
  std::vector<ui::WindowHandle> boxOwners;
  std::vector<ShowMsgBoxTask> msgBoxes;
  std::vector<ShowOptionsBoxTask> optionBoxes;

 private:
  test_support::TempFolder launcher_, game_;
  test_support::ScopedWorkingDir cwd_{launcher_.path()};
  test_support::RegisteredThread worker_{kWorkerThreadId};
  test_support::RegisteredThread ui_{kUiThreadId};
};

}  // namespace main_form_test
