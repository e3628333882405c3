// Window-layer tests: a real UI thread (thread 0) running the kit's loop,
// the headless backend, a manual animation clock and a small dialog that
// closes and answers the way the launcher's dialogs do.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <vector>

#include "kit/base/thread.h"
#include "kit/headless/headless_backend.h"
#include "kit/windows/window_impl_base.h"
#include "kit/windows/window_registry.h"
#include "tests/kit/skin_fixture.h"

namespace kit_test {

// Registers the framework thread under ui::kUiThread in Init and removes it in Cleanup, so posts
// to ui::kUiThread can reach this loop only between ui_.Start() and ui_.Stop() in the fixture.
class UiThread : public nbase::FrameworkThread {
 public:
  UiThread() : nbase::FrameworkThread("ui") {}

 protected:
  void Init() override { nbase::ThreadManager::RegisterThread(ui::kUiThread); }
  void Cleanup() override { nbase::ThreadManager::UnregisterThread(); }
};

// A created window of the "test" skin folder that records what reaches it.
class RecordingWindow : public TestWindow {
 public:
  // The log is borrowed, not owned, and must outlive the window because the destructor still
  // writes to it; skin picks the layout file, skin.xml unless a test or subclass names another.
  explicit RecordingWindow(std::vector<std::string>* log, std::string skin = "skin.xml") : log_(log) {
    skinFile = std::move(skin);
  }
  // The destructor's entry is how tests see deletion and its order, for example grandchild, then
  // child, then owner.
  ~RecordingWindow() override { log_->push_back("deleted " + tag); }
  ui::LRESULT HandleMessage(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam) override {
    // Only user-range, command and timer messages are logged, so the log holds just what tests
    // compare; every message, logged or not, still goes on to the base handler.
    if (message >= ui::WM_USER || message == ui::WM_COMMAND || message == ui::WM_TIMER) {
      log_->push_back(tag + " message " + std::to_string(message) + " " + std::to_string(wParam) + " " +
                      std::to_string(lParam));
    }
    return ui::WindowImplBase::HandleMessage(message, wParam, lParam);
  }
  ui::LRESULT OnClose(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam, bool& handled) override {
    log_->push_back("close " + tag);
    return ui::WindowImplBase::OnClose(message, wParam, lParam, handled);
  }
  ui::LRESULT OnSysCommand(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam, bool& handled) override {
    log_->push_back(tag + " syscommand " + std::to_string(wParam));
    // With onSysClose set, the desktop's close is diverted to it and returns 0 without the base
    // handling, so the dialog's own answer path decides how it closes; other system commands reach
    // the base.
    if (wParam == ui::SC_CLOSE && onSysClose) {
      onSysClose();
      return 0;
    }
    return ui::WindowImplBase::OnSysCommand(message, wParam, lParam, handled);
  }
  ui::LRESULT OnKeyDown(uint32_t, ui::WPARAM key, ui::LPARAM, bool& handled) override {
    log_->push_back(tag + " key " + std::to_string(key));
    // The key counts as handled only when it equals handledKey; the default -1 matches no key, so
    // keys go on to the focused control. Escape calls onEscape whether handled or not.
    handled = key == static_cast<ui::WPARAM>(handledKey);
    if (key == ui::kKeyEscape && onEscape) onEscape();
    return 0;
  }

  std::string tag = "window";
  int handledKey = -1;
  std::function<void()> onEscape;
  std::function<void()> onSysClose;

 private:
  std::vector<std::string>* log_;
};

// A yes/no dialog as the launcher builds them: its close enables the owner,
// then fades; every gesture closes first and then posts the answer.
class AnsweringDialog : public RecordingWindow {
 public:
  AnsweringDialog(std::vector<std::string>* log, std::function<void(int)> answer)
      : RecordingWindow(log, "dialog.xml"), answer_(std::move(answer)) {
    tag = "dialog";
    // Escape and the desktop's close both answer 0, the same as the no button.
    onEscape = [this] { Answer(0); };
    onSysClose = [this] { Answer(0); };
  }
  void InitWindow() override {
    // Clicks bubble up to the root, so one handler on the root sees both buttons and tells them
    // apart by name.
    GetRoot()->AttachBubbledEvent(ui::kEventClick, ui::WeakEvent(*this, [this](const ui::EventArgs& args) {
      if (args.sender->GetName() == "btn_yes") Answer(1);
      if (args.sender->GetName() == "btn_no") Answer(0);
      return true;
    }));
    // Focusing the yes button lets Return or Space answer 1 through the focused button.
    if (auto* yes = FindControl("btn_yes")) yes->SetFocus();
  }
  void Close(int code = 0) override {
    // The owner is enabled before the base close starts the fade, so the owner takes input again
    // while the dialog is still fading.
    EnableOwner();
    ui::WindowImplBase::Close(code);
  }

 private:
  void Answer(int value) {
    Close(0);
    // Closing comes first and the answer is posted, so the callback runs on a later UI turn, never
    // inside the gesture; the closure holds its own copy of answer_ and so still works once the
    // dialog is deleted.
    if (answer_) nbase::ThreadManager::PostTask(ui::kUiThread, [answer = answer_, value] { answer(value); });
  }
  std::function<void(int)> answer_;
};

class WindowLayerTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    backend = ui::InstallHeadlessBackend();
    // With the pump off, animations move only when Advance steps the manual clock.
    backend->SetAnimationPump(false);  // the tests step the clock
    WriteSkin(R"(<VBox name="root" bkcolor="white"><HBox height="30"><Label name="title"/><Button name="capbtn" width="40"/></HBox><Button name="btn" height="30" text="go"/><Button name="closebtn" height="20"/><Button name="minbtn" height="20"/><Button name="maxbtn" height="20"/><Button name="restorebtn" height="20"/><RichEdit name="edit" height="30"/></VBox>)",
              R"(size="400,300" caption="0,0,0,30")");
    WriteSkin(R"(<Box bkcolor="red"><VBox name="panel" width="200" height="100" halign="center" valign="center" bkcolor="white"><Button name="btn_yes" height="40"/><Button name="btn_no" height="40"/></VBox></Box>)",
              R"(size="200,100" expand="0,0" edging="20,20,20,20" shadowattached="false")", "dialog.xml");
    Start();
    // The UI thread starts last, after the backend and both skins are in place.
    ui_.Start();
  }
  void TearDown() override {
    Run([this] {
      // Only windows that FromHandle still maps are destroyed; handles of windows already closed
      // and deleted are passed over.
      for (ui::WindowHandle handle : created_) {
        if (auto* window = ui::WindowImplBase::FromHandle(handle)) window->DestroyWindow();
      }
    });
    // The thread is stopped before the backend is cleared, so no UI task runs against a removed
    // backend.
    ui_.Stop();
    ui::SetWindowBackend(nullptr);
    SkinTest::TearDown();
  }

  // Runs fn on the UI thread and waits for it.
  void Run(const std::function<void()>& fn) {
    std::promise<void> done;
    // The closure takes fn and done by reference; the wait below keeps both alive until set_value.
    // If the post fails, the assertion returns before waiting.
    ASSERT_TRUE(nbase::ThreadManager::PostTask(ui::kUiThread, [&] {
      fn();
      done.set_value();
    }));
    done.get_future().wait();
  }
  // Everything posted to the UI thread so far has run.
  void Flush() { Run([] {}); }
  // Advances the clock and runs the window's animations on the UI thread.
  void Advance(ui::Window* window, int64_t ms) {
    Run([&] {
      clock.Advance(ms);
      window->RunAnimations();
    });
  }

  template <typename W>
  W* Create(W* window, ui::WindowHandle owner = ui::kNoWindow, bool show = true) {
    Run([&] {
      // The tag doubles as the window title, which the close-fade test reads back.
      const ui::WindowHandle handle = window->Create(owner, window->tag);
      ASSERT_NE(handle, ui::kNoWindow);
      // Recording the handle is what lets TearDown destroy windows a test left open.
      created_.push_back(handle);
      // An owned window disables its owner as a modal dialog would; the dialogs' Close enables it
      // again.
      if (owner != ui::kNoWindow) window->DisableOwner();
      window->CenterWindow();
      if (show) window->ShowWindow(true, true);
    });
    return window;
  }
  static ui::HeadlessNativeWindow* Native(ui::WindowImplBase* window) {
    // Yields null if the native window is not the headless one.
    return dynamic_cast<ui::HeadlessNativeWindow*>(window->GetNativeWindow());
  }

  ui::HeadlessBackend* backend = nullptr;
  ui::ManualAnimationClock clock;
  std::vector<std::string> log;

 private:
  UiThread ui_;
  std::vector<ui::WindowHandle> created_;
};

}  // namespace kit_test
