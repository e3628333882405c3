// Dialog tests: a UI thread (thread 0) with the headless backend, the
// shipped skin archive in Vietnamese, a manual animation clock and a main
// window built from the "main" skin that records the messages it gets. The
// dialog factories are installed as the launcher installs them.
#pragma once

#include <gtest/gtest.h>

#include <cairo.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/launcher_data.h"
#include "kit/controls/browser_placeholder.h"
#include "kit/skin/global_manager.h"
#include "kit/headless/headless.h"
#include "kit/headless/headless_backend.h"
#include "kit/windows/window_impl_base.h"
#include "kit/windows/window_registry.h"
#include "platform/resources.h"
#include "tests/support/ui_thread.h"
#include "ui/msg_box.h"
#include "ui/options_box.h"

namespace ui_test {

// Draws windows, bottom to top, over the window below them into a PNG at
// path (thread 0).
void SaveRenderOver(ui::WindowImplBase* below, const std::vector<ui::WindowImplBase*>& windows,
                    const std::string& path);

class MainStandIn : public ui::WindowImplBase {
 public:
  std::string GetSkinFolder() override { return "main"; }
  std::string GetWindowClassName() const override { return "MainStandIn"; }
  std::unique_ptr<ui::Control> CreateControl(const std::string& element) override {
    if (element == "CefControl") return std::make_unique<ui::BrowserPlaceholder>();
    return nullptr;
  }
  ui::LRESULT HandleMessage(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam) override {
    if (message >= ui::WM_USER) messages.push_back(message);
    return ui::WindowImplBase::HandleMessage(message, wParam, lParam);
  }
  bool Received(uint32_t message) const {
    for (uint32_t m : messages) {
      if (m == message) return true;
    }
    return false;
  }
  std::vector<uint32_t> messages;  // thread 0
};

// A close gesture, as the player makes it.
enum class Gesture { kClickYes, kClickNo, kClickOk, kClickClose, kEscape, kEnter, kSpace, kSysClose };

inline const char* GestureName(Gesture g) {
  switch (g) {
    case Gesture::kClickYes: return "click btn_yes";
    case Gesture::kClickNo: return "click btn_no";
    case Gesture::kClickOk: return "click btn_ok";
    case Gesture::kClickClose: return "click btn_close";
    case Gesture::kEscape: return "ESC";
    case Gesture::kEnter: return "ENTER";
    case Gesture::kSpace: return "SPACE";
    case Gesture::kSysClose: return "SC_CLOSE";
  }
  return "?";
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::GlobalManager::SetErrorReporter([](const std::string&, const std::string& text) { ADD_FAILURE() << text; });
    ui::GlobalManager::SetSystemFontFamilies("Noto Sans", "Noto Sans", "Noto Sans");
    ASSERT_TRUE(ui_.Start());
    Run([this] {
      backend = ui::InstallHeadlessBackend();
      backend->SetAnimationPump(false);  // the tests step the clock
      ASSERT_TRUE(ui::GlobalManager::OpenResZip(platform::FindResource("RESOURCES", 129)));
      ui::GlobalManager::Startup("resources\\", {}, false, "themes\\default", "vi");
      main = new MainStandIn;
      mainHandle = main->Create(ui::kNoWindow, "Vandrel");
      ASSERT_NE(mainHandle, ui::kNoWindow);
      main->CenterWindow();
      main->ShowWindow(true, true);
    });
    data.mainWindow = mainHandle;
    data.SetDialogFactories(&MsgBox::Show, &OptionsBox::Show);
  }
  void TearDown() override {
    data.SetDialogFactories({}, {});
    data.mainWindow = ui::kNoWindow;
    Run([this] {
      // Owned dialogs go with the main window.
      if (auto* window = ui::WindowImplBase::FromHandle(mainHandle)) window->DestroyWindow();
    });
    Flush();
    Run([] {
      ui::GlobalManager::Shutdown();
      ui::SetWindowBackend(nullptr);
    });
    ui_.Stop();
    ui::GlobalManager::SetErrorReporter({});
  }

  // Runs fn on thread 0 and waits; everything posted before runs first.
  template <typename F>
  void Run(F fn) {
    ui_.Run(fn);
  }
  // Every task queued on thread 0 so far has run.
  void Flush() { Run([] {}); }

  // The first live window of a class (thread 0).
  template <typename T>
  static T* FindWindow(const std::string& className) {
    return dynamic_cast<T*>(ui::WindowImplBase::FromHandle(ui::FindWindowByClassName(className)));
  }
  // How many live windows of a class exist (thread 0).
  static int CountWindows(const std::string& className) {
    int count = 0;
    for (ui::Window* window : ui::GlobalManager::Windows()) {
      auto* impl = dynamic_cast<ui::WindowImplBase*>(window);
      if (impl != nullptr && impl->IsCreated() && impl->GetWindowClassName() == className) ++count;
    }
    return count;
  }

  // A result callback that records its answers (on thread 0).
  std::function<void(int32_t)> Recorder() {
    return [answers = answers_](int32_t answer) { answers->push_back(answer); };
  }
  // How many answers came so far, asked on thread 0.
  size_t AnswerCountHere() const { return answers_->size(); }
  // The answers so far (from the test's thread).
  std::vector<int32_t> Answers() {
    std::vector<int32_t> copy;
    Run([&] { copy = *answers_; });
    return copy;
  }

  // Makes a gesture on window (thread 0).
  static void Make(ui::WindowImplBase* window, Gesture gesture) {
    ui::HeadlessDriver driver(window);
    switch (gesture) {
      case Gesture::kClickYes: driver.Click("btn_yes"); break;
      case Gesture::kClickNo: driver.Click("btn_no"); break;
      case Gesture::kClickOk: driver.Click("btn_ok"); break;
      case Gesture::kClickClose: driver.Click("btn_close"); break;
      case Gesture::kEscape: driver.PressKey(ui::kKeyEscape); break;
      case Gesture::kEnter: driver.PressKey(ui::kKeyReturn); break;
      case Gesture::kSpace: driver.PressKey(ui::kKeySpace); break;
      case Gesture::kSysClose: ui::SendMessage(window->GetHWND(), ui::WM_SYSCOMMAND, ui::SC_CLOSE, 0); break;
    }
  }

  // Runs the close fade of window to its end; the window is destroyed and
  // deleted afterwards (do not touch it then).
  void EndFade(ui::WindowImplBase* window) {
    Run([&] {
      clock.Advance(ui::kCloseFadeMs);
      window->RunAnimations();
    });
    Flush();  // WM_CLOSE
    Flush();  // the deletion
  }

  // Draws windows, bottom to top, over the main window into a PNG under
  // the build folder's "dialog_renders" (thread 0).
  void SaveRenderOverMain(const std::vector<ui::WindowImplBase*>& windows, const std::string& name);
  void SaveRenderOverMain(ui::WindowImplBase* window, const std::string& name) {
    SaveRenderOverMain(std::vector<ui::WindowImplBase*>{window}, name);
  }

  LauncherData& data = LauncherData::GetInstance();
  ui::HeadlessBackend* backend = nullptr;
  ui::ManualAnimationClock clock;
  MainStandIn* main = nullptr;  // thread 0
  ui::WindowHandle mainHandle = ui::kNoWindow;

 private:
  test_support::UiThread ui_;
  std::shared_ptr<std::vector<int32_t>> answers_ = std::make_shared<std::vector<int32_t>>();
};

}  // namespace ui_test
