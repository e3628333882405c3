// The window layer on the headless backend with a real UI thread: owners
// and stacked dialogs, the close fade, owned windows, focus and keys,
// answers, tray and menus, and the modal runner with the kit's folder
// browser.
#include <gtest/gtest.h>

#include <future>

#include "kit/windows/folder_browser.h"
#include "kit/draw/animation_clock.h"
#include "kit/windows/folder_picker.h"
#include "kit/windows/modal_runner.h"
#include "kit/controls/rich_edit.h"
#include "kit/controls/tool_tip.h"
#include "kit/draw/render.h"
#include "kit/skin/global_manager.h"
#include "kit/windows/tray.h"
#include "tests/kit/ui_thread_fixture.h"
#include "tests/support/kit_files.h"

namespace {

using kit_test::AnsweringDialog;
using kit_test::RecordingWindow;
using kit_test::WindowLayerTest;

// Each dialog's Close enables the owner, yet the test expects the owner to stay disabled until no
// dialog it owns is open, and only then to become active again.
TEST_F(WindowLayerTest, OwnerIsEnabledAndFocusedOnlyWhenTheLastOfTwoDialogsCloses) {
  auto* owner = Create(new RecordingWindow(&log));
  int clicks = 0;
  Run([&] { owner->FindControl("btn")->AttachClick([&](const ui::EventArgs&) { return ++clicks, true; }); });
  std::vector<int> answers;
  auto* first = Create(new AnsweringDialog(&log, [&](int a) { answers.push_back(a); }), owner->GetHWND());
  auto* second = Create(new AnsweringDialog(&log, [&](int a) { answers.push_back(10 + a); }), owner->GetHWND());
  ui::HeadlessDriver ownerInput(owner);
  Run([&] {
    EXPECT_FALSE(owner->IsWindowEnabled());
    EXPECT_TRUE(ownerInput.Click("btn"));  // a disabled window takes no input
    EXPECT_FALSE(ownerInput.PressKey(ui::kKeyReturn));
    EXPECT_TRUE(Native(second)->IsActive());
  });
  ui::HeadlessDriver firstInput(first);
  Run([&] { firstInput.Click("btn_yes"); });
  // The full fade, then a flush, lets the first dialog finish and its posted answer 1 run.
  Advance(first, ui::kCloseFadeMs);
  Flush();
  Run([&] {
    EXPECT_FALSE(owner->IsWindowEnabled());  // the second dialog still holds it
    EXPECT_FALSE(Native(owner)->IsActive());
  });
  ui::HeadlessDriver secondInput(second);
  // Escape on the second dialog answers 0, recorded as 10.
  Run([&] { secondInput.PressKey(ui::kKeyEscape); });
  Run([&] {
    EXPECT_TRUE(owner->IsWindowEnabled());  // enabled before the fade ends
    EXPECT_TRUE(Native(owner)->IsActive());
    ownerInput.Click("btn");
  });
  // One click proves the click made while the owner was disabled did not count.
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(answers, (std::vector<int>{1, 10}));
}

TEST_F(WindowLayerTest, CloseFadesForThreeHundredMillisecondsThenDestroysAndDeletes) {
  auto* window = Create(new RecordingWindow(&log));
  const ui::WindowHandle handle = window->GetHWND();
  EXPECT_EQ(ui::GetClassName(handle), "TestWindow");
  EXPECT_EQ(ui::FindWindowByClassName("TestWindow"), handle);
  EXPECT_EQ(ui::WindowImplBase::FromHandle(handle), window);
  EXPECT_EQ(Native(window)->GetTitle(), "window");
  // Closing with code 3 starts the fade; the window stays a live window until the fade ends.
  Run([&] { window->Close(3); });
  Advance(window, 150);
  Flush();
  Run([&] {
    EXPECT_TRUE(ui::IsWindow(handle));
    // At 150 of the fade's milliseconds the opacity lies strictly between transparent and opaque.
    EXPECT_GT(window->GetOpacity(), 0);
    EXPECT_LT(window->GetOpacity(), 255);
    window->Close(4);  // a second close changes nothing
  });
  Advance(window, 150);
  Flush();  // the posted WM_CLOSE
  Flush();  // the posted deletion
  // The log has one "close window": the second Close with code 4 never reached OnClose.
  EXPECT_FALSE(ui::IsWindow(handle));
  EXPECT_EQ(ui::FindWindowByClassName("TestWindow"), ui::kNoWindow);
  EXPECT_EQ(log, (std::vector<std::string>{"close window", "deleted window"}));
}

TEST_F(WindowLayerTest, WithoutADisplayTheFadeRunsOnTheUiThreadsOwnClock) {
  ui::SetAnimationClockForTesting(nullptr);  // the real clock
  backend->SetAnimationPump(true);
  auto* window = Create(new RecordingWindow(&log));
  const ui::WindowHandle handle = window->GetHWND();
  Run([&] { window->Close(0); });
  bool gone = false;
  while (!gone) Run([&] { gone = !ui::IsWindow(handle); });
  // One more turn lets the deletion posted after destruction run before the log is compared.
  Flush();
  EXPECT_EQ(log, (std::vector<std::string>{"close window", "deleted window"}));
}

TEST_F(WindowLayerTest, OwnedWindowsAreDestroyedWithTheirOwner) {
  auto* owner = Create(new RecordingWindow(&log));
  owner->tag = "owner";
  auto* child = new RecordingWindow(&log);
  child->tag = "child";
  Create(child, owner->GetHWND());
  auto* grandchild = new RecordingWindow(&log);
  grandchild->tag = "grandchild";
  Create(grandchild, child->GetHWND());
  const std::vector<ui::WindowHandle> handles{owner->GetHWND(), child->GetHWND(), grandchild->GetHWND()};
  // Only the owner is closed and faded; its owned windows go with it, and the log shows deletion
  // deepest first with no close entry for the owned ones.
  Run([&] { owner->Close(0); });
  Advance(owner, ui::kCloseFadeMs);
  Flush();
  Flush();
  for (ui::WindowHandle handle : handles) EXPECT_FALSE(ui::IsWindow(handle));
  EXPECT_EQ(log, (std::vector<std::string>{"close owner", "deleted grandchild", "deleted child", "deleted owner"}));
}

TEST_F(WindowLayerTest, FocusAndKeysReachTheHooksThenTheFocusedButton) {
  struct Case {
    const char* focus;  // control focused before the key, or ""
    int key;
    int handledByHook;  // the key the window's hook reports as handled
    std::vector<std::string> expected;
    bool result;
  };
  // A focused button clicks on Return or Space; a hook that handles Return stops the click; with
  // no focus, with Escape, or with a focused edit field, PressKey reports the key as not handled.
  const std::vector<Case> cases = {
      {"btn", ui::kKeyReturn, -1, {"window key 13", "click btn"}, true},
      {"btn", ui::kKeySpace, -1, {"window key 32", "click btn"}, true},
      {"btn", ui::kKeyReturn, ui::kKeyReturn, {"window key 13"}, true},
      {"", ui::kKeyReturn, -1, {"window key 13"}, false},
      {"btn", ui::kKeyEscape, -1, {"window key 27"}, false},
      {"edit", ui::kKeyReturn, -1, {"window key 13"}, false},
  };
  auto* window = Create(new RecordingWindow(&log));
  ui::HeadlessDriver input(window);
  Run([&] {
    window->FindControl("btn")->AttachClick([&](const ui::EventArgs&) { return log.push_back("click btn"), true; });
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.focus) + " " + std::to_string(c.key));
    log.clear();
    Run([&] {
      window->handledKey = c.handledByHook;
      // An empty focus name clears the focus instead of focusing a control.
      if (*c.focus) {
        window->FindControl(c.focus)->SetFocus();
      } else {
        window->KillFocus();
      }
      EXPECT_EQ(input.PressKey(c.key), c.result);
    });
    EXPECT_EQ(log, c.expected);
  }
}

// The tooltip's box on the screen: as large as its text with the padding,
// wrapped past the reading width, below and right of the pointer, and kept
// inside the work area (1920 x 1040 headless) near its edges.
TEST_F(WindowLayerTest, TheToolTipIsAsLargeAsItsTextAndStaysOnTheScreen) {
  WriteSkin(R"(<VBox bkcolor="white"><Control name="tip" height="40"/></VBox>)", R"(size="300,200")", "tips.xml");
  const std::string oneLine = "Tốc độ";
  const std::string longText = "Giới hạn tốc độ tải về áp dụng cho cả tải trò chơi và tải trước trò chơi";
  struct Case {
    const char* name;
    std::string text;
    ui::UiPoint pointer;  // on the screen, over the control
    int lines;
    bool besidePointer;  // below and right of it, else moved to stay on the screen
  };
  const std::vector<Case> cases{
      {"one line", oneLine, {300, 200}, 1, true},
      {"a long text wraps", longText, {300, 200}, 2, true},
      {"one line at the bottom-right corner", oneLine, {1915, 1035}, 1, false},
      {"a long text at the bottom-right corner", longText, {1900, 1030}, 2, false},
  };
  const ui::UiRect screen{0, 0, 1920, 1040};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* window = Create(new RecordingWindow(&log, "tips.xml"));
    ui::HeadlessDriver input(window);
    ui::UiPoint windowAt;
    int lineHeight = 0;
    int textWidth = 0;
    Run([&] {
      window->FindControl("tip")->SetToolTipText(c.text);
      const ui::UiRect shadow = window->GetShadowInsets();
      const ui::UiPoint client = input.GetPos("tip").Center();
      // Places the window so the tip control's centre falls on the pointer: the pointer minus the
      // shadow inset minus the control's centre in client coordinates.
      windowAt = {c.pointer.x - shadow.left - client.x, c.pointer.y - shadow.top - client.y};
      const ui::UiRect frame = Native(window)->GetBounds();
      // Offset moves by a difference, so the frame's current corner is subtracted first.
      window->SetWindowPos(frame.Offset(windowAt.x - frame.left, windowAt.y - frame.top));
      const ui::FontInfo& font = *ui::GlobalManager::GetFont("");
      // Line height comes from a sample string, text width from the case's own text, both in the
      // default font the tooltip uses.
      lineHeight = ui::MeasureText("Ag", font, -1, true).cy;
      textWidth = ui::MeasureText(c.text, font, -1, true).cx;
      input.Hover("tip");
    });
    Advance(window, ui::Window::kToolTipDelayMs);
    Run([&] {
      ASSERT_TRUE(Native(window)->GetToolTip());
      const ui::UiRect box = Native(window)->GetToolTipRect();
      // Pango rounds each line's height: a pixel per line either way.
      EXPECT_NEAR(box.Height(), c.lines * lineHeight + 10, c.lines - 1);
      if (c.lines == 1) {
        // One line is exactly its text plus 16 of horizontal padding.
        EXPECT_EQ(box.Width(), textWidth + 16);
      } else {
        EXPECT_LE(box.Width(), ui::kToolTipMaxTextWidth + 16);
        // Wrapped text stays within the reading width plus padding, and its first line fills more
        // than three quarters of that width.
        EXPECT_GT(box.Width(), ui::kToolTipMaxTextWidth * 3 / 4) << "the first line fills most of the width";
      }
      EXPECT_EQ(box.Intersect(screen), box) << "on the screen";
      EXPECT_FALSE(box.Contains(c.pointer)) << "clear of the pointer";
      if (c.besidePointer) {
        // Beside the pointer means 12 to the right and 20 below it.
        EXPECT_EQ(box.left, c.pointer.x + 12);
        EXPECT_EQ(box.top, c.pointer.y + 20);
        // Drawn over the window where it lies over it: the dark box.
        const ui::UiRect shadow = window->GetShadowInsets();
        input.Render();
        // Converts the screen point two pixels inside the box's corner into the rendered window's
        // coordinates by removing the window position and the shadow inset.
        EXPECT_EQ(input.PixelAt(box.left - windowAt.x - shadow.left + 2, box.top - windowAt.y - shadow.top + 2),
                  0xff202020u);
      } else {
        // Near the corner the box is pushed left until its right edge meets the screen's 1920 and
        // lifted above the pointer.
        EXPECT_EQ(box.right, screen.right) << "moved left to the screen's edge";
        EXPECT_LE(box.bottom, c.pointer.y) << "above the pointer";
      }
      window->Close();
    });
    // Each case closes its window and lets the fade, the posted close and the deletion run before
    // the next case creates another.
    Advance(window, ui::kCloseFadeMs);
    Flush();
    Flush();
  }
}

TEST_F(WindowLayerTest, TheBackendShowsTheToolTipBesideThePointerAndKeysKeepTheirModifiers) {
  WriteSkin(R"(<VBox bkcolor="white"><Control name="tip" height="40" tooltiptext="Tốc độ"/><RichEdit name="edit" height="30" text="abc"/></VBox>)",
            R"(size="300,200")", "tips.xml");
  auto* window = Create(new RecordingWindow(&log, "tips.xml"));
  ui::HeadlessDriver input(window);
  Run([&] {
    input.Hover("tip");
    // Hovering alone shows nothing; the tip appears only after the delay.
    EXPECT_FALSE(Native(window)->GetToolTip());
  });
  Advance(window, ui::Window::kToolTipDelayMs);
  Run([&] {
    ASSERT_TRUE(Native(window)->GetToolTip());
    EXPECT_EQ(*Native(window)->GetToolTip(), "Tốc độ");
    input.Click("edit");
    // Clicking another control hides the tip.
    EXPECT_FALSE(Native(window)->GetToolTip());
    // Ctrl+A travels through the window's key message to the field.
    EXPECT_TRUE(input.PressKey(ui::kKeyA, ui::kModControl));
    auto* edit = window->FindControlAs<ui::RichEdit>("edit");
    // The selection 0 to 3 covers all of "abc".
    EXPECT_EQ(edit->GetSel(), (std::pair<size_t, size_t>{0, 3}));
  });
}

TEST_F(WindowLayerTest, PressesMoveTheFocusBeforeTheClickAndTheCaptionDrags) {
  auto* window = Create(new RecordingWindow(&log));
  ui::HeadlessDriver input(window);
  Run([&] {
    auto record = [&](const std::string& what) {
      return [&, what](const ui::EventArgs&) { return log.push_back(what), true; };
    };
    window->FindControl("edit")->AttachEvent(ui::kEventKillFocus, record("kill edit"));
    window->FindControl("btn")->AttachClick(record("click btn"));
    window->FindControl("btn")->AttachButtonDown(record("press btn"));
    input.Click("edit");
    EXPECT_EQ(window->GetFocus(), window->FindControl("edit"));
    input.Click("btn");
    EXPECT_EQ(window->GetFocus(), nullptr);  // buttons are not focusable by pressing
  });
  // The edit loses focus before the button sees its press, and the press comes before the click.
  EXPECT_EQ(log, (std::vector<std::string>{"kill edit", "press btn", "click btn"}));
  log.clear();
  Run([&] {
    // The caption is the top 30 pixels: a press on its label moves the
    // window, its button keeps its clicks, and below it nothing drags.
    input.ClickAt({5, 5});
    EXPECT_EQ(Native(window)->GetMoveCount(), 1);
    input.Click("capbtn");
    input.Click("btn");
    EXPECT_EQ(Native(window)->GetMoveCount(), 1);
  });
}

TEST_F(WindowLayerTest, ReservedButtonsAndTheNativeCloseActThroughSystemCommands) {
  auto* window = Create(new RecordingWindow(&log));
  ui::HeadlessDriver input(window);
  Run([&] {
    // The buttons named minbtn, restorebtn and maxbtn act by sending system commands, which the
    // log records.
    input.Click("minbtn");
    EXPECT_TRUE(window->IsMinimized());
    input.Click("restorebtn");
    EXPECT_FALSE(window->IsMinimized());
    input.Click("maxbtn");
    EXPECT_TRUE(Native(window)->IsMaximized());
    ui::SendMessage(window->GetHWND(), ui::WM_SYSCOMMAND, ui::SC_CLOSE, 0);  // the desktop's close
    EXPECT_TRUE(window->IsClosing());
    ui::SendMessage(window->GetHWND(), ui::WM_SYSCOMMAND, ui::SC_CLOSE, 0);  // ignored while closing
  });
  const std::string minimize = "window syscommand " + std::to_string(ui::SC_MINIMIZE);
  const std::string restore = "window syscommand " + std::to_string(ui::SC_RESTORE);
  const std::string maximize = "window syscommand " + std::to_string(ui::SC_MAXIMIZE);
  const std::string close = "window syscommand " + std::to_string(ui::SC_CLOSE);
  // Only one close appears: the second desktop close, sent while the window was closing, never
  // reached OnSysCommand.
  EXPECT_EQ(log, (std::vector<std::string>{minimize, restore, maximize, close}));
}

TEST_F(WindowLayerTest, EachDialogAnswersOnceAndOnlyThroughThePostedClosure) {
  auto* owner = Create(new RecordingWindow(&log));
  std::vector<int> answers;
  auto* dialog = Create(new AnsweringDialog(&log, [&](int a) { answers.push_back(a); }), owner->GetHWND());
  ui::HeadlessDriver input(dialog);
  Run([&] {
    input.Click("btn_no");
    // The answer is posted, so it is still missing until the next UI turn.
    EXPECT_TRUE(answers.empty());  // posted, not called
  });
  Flush();
  EXPECT_EQ(answers, (std::vector<int>{0}));
  Advance(dialog, 100);  // during the fade: clicks, keys and the desktop's close do nothing
  Run([&] {
    input.Click("btn_yes");
    input.PressKey(ui::kKeyEscape);
    input.PressKey(ui::kKeyReturn);
    ui::SendMessage(dialog->GetHWND(), ui::WM_SYSCOMMAND, ui::SC_CLOSE, 0);
  });
  Advance(dialog, ui::kCloseFadeMs);
  Flush();
  Flush();
  // Nothing done during the fade answered again; the single 0 stands.
  EXPECT_EQ(answers, (std::vector<int>{0}));
}

TEST_F(WindowLayerTest, ExpandedDialogCoversItsOwnerWithItsPanelCentred) {
  auto* owner = Create(new RecordingWindow(&log));  // 400 x 300 inside a 30-pixel shadow frame
  auto* dialog = Create(new AnsweringDialog(&log, nullptr), owner->GetHWND());
  Run([&] {
    const ui::UiRect ownerFrame = owner->GetWindowRect();
    const ui::UiRect ownerClient = ownerFrame.Deflated(owner->GetShadowInsets());
    const ui::UiRect dialogFrame = dialog->GetWindowRect();
    dialog->EnsureLayout();
    const ui::UiRect root = dialog->GetRoot()->GetPos().Offset(dialogFrame.left, dialogFrame.top);
    // The dialog's root, in screen coordinates, covers exactly the owner's client area inside its
    // shadow.
    EXPECT_EQ(root, ownerClient);
    ui::HeadlessDriver draw(dialog);
    draw.Render();
    // Point 25,25 lies inside the 20-pixel edging, on the root's red background.
    EXPECT_EQ(draw.PixelAt(25, 25), 0xffff0000u);  // the root dims the owner
    EXPECT_EQ(dialog->FindControl("panel")->GetPos().Center(), dialog->GetRoot()->GetPos().Center());
  });
}

TEST_F(WindowLayerTest, ABoxAskedForWhileItsOwnerIsHiddenShowsTheOwnerFirst) {
  auto* owner = Create(new RecordingWindow(&log));
  Run([&] { owner->ShowWindow(false); });
  auto* dialog = Create(new AnsweringDialog(&log, nullptr), owner->GetHWND());
  Run([&] {
    EXPECT_TRUE(owner->IsWindowVisible());
    const ui::UiRect ownerClient = owner->GetWindowRect().Deflated(owner->GetShadowInsets());
    // The dialog's frame minus its edging matches the owner's client area, so it was laid out over
    // the shown owner.
    EXPECT_EQ(dialog->GetWindowRect().Deflated(dialog->GetAttributes().edging), ownerClient);
    owner->Minimize();
  });
  // A second dialog asked for while the owner is minimised restores it first.
  Create(new AnsweringDialog(&log, nullptr), owner->GetHWND());
  Run([&] { EXPECT_FALSE(owner->IsMinimized()); });
}

TEST_F(WindowLayerTest, BringingForwardRestoresTheWindowAndFocusesItsOpenDialog) {
  auto* owner = Create(new RecordingWindow(&log));
  auto* dialog = Create(new AnsweringDialog(&log, nullptr), owner->GetHWND());
  Run([&] {
    owner->Minimize();
    // Bringing the owner forward restores it and activates its open dialog rather than the owner.
    ui::BringWindowToFront(owner->GetHWND());
    EXPECT_FALSE(owner->IsMinimized());
    EXPECT_TRUE(Native(dialog)->IsActive());
    EXPECT_TRUE(ui::IsWindowVisible(owner->GetHWND()));
  });
}

TEST_F(WindowLayerTest, TrayPressesAndMenuChoicesReachTheWindowAsMessages) {
  auto* window = Create(new RecordingWindow(&log));
  ui::TrayIcon tray;
  ui::PopupMenu menu;
  Run([&] {
    // The tray icon reports presses to this window as message 2025.
    tray.Add(window->GetHWND(), 2025, 0, "Launcher");
    EXPECT_TRUE(tray.IsShown());
    EXPECT_TRUE(menu.AppendItem(2026, "Open"));
    EXPECT_TRUE(menu.AppendItem(2028, "Exit"));
    // A second item with an existing id is refused.
    EXPECT_FALSE(menu.AppendItem(2026, "again"));
    backend->PressTray(ui::WM_LBUTTONDBLCLK);
    backend->SetCursorPos({700, 500});
    menu.Track(window->GetHWND(), ui::GetCursorPos(), true);
    ASSERT_TRUE(backend->GetOpenMenu());
    EXPECT_EQ(backend->GetOpenMenu()->items.size(), 2u);
    EXPECT_EQ(backend->GetOpenMenu()->point, (ui::UiPoint{700, 500}));
    backend->ChooseMenuItem(2028);
    window->ShowWindow(false);  // a desktop with a tray: hidden
    EXPECT_FALSE(window->IsWindowVisible());
    tray.Remove();
  });
  // The tray press arrives as message 2025 with the pressed mouse message in lParam; the menu
  // choice arrives as a command carrying its id 2028 in wParam.
  EXPECT_EQ(log, (std::vector<std::string>{"window message 2025 0 515", "window message 273 2028 0"}));
}

TEST_F(WindowLayerTest, WithoutATrayHidingToTheTrayMinimisesInstead) {
  backend->SetTrayAvailable(false);
  auto* window = Create(new RecordingWindow(&log));
  ui::TrayIcon tray;
  Run([&] {
    tray.Add(window->GetHWND(), 2025, 0, "Launcher");
    EXPECT_FALSE(tray.IsShown());
    // Without a tray, hiding minimises instead, so the window stays visible.
    window->ShowWindow(false);
    EXPECT_TRUE(window->IsWindowVisible());
    EXPECT_TRUE(window->IsMinimized());
    tray.Remove();
  });
}

TEST_F(WindowLayerTest, TimersSendTheirIdUntilKilled) {
  auto* window = Create(new RecordingWindow(&log));
  std::promise<void> ticked;
  bool once = false;
  Run([&] {
    window->onEscape = nullptr;
    // Timer 7 with a one-millisecond period; the poll below waits for its first tick.
    window->SetTimer(7, 1);
  });
  // Wait for the first tick without a clock: poll through the UI thread.
  for (;;) {
    bool seen = false;
    Run([&] {
      seen = !log.empty();
      // once keeps KillTimer to a single call even if a later poll still sees the log.
      if (seen && !once) {
        once = true;
        window->KillTimer(7);
      }
    });
    if (seen) break;
  }
  Flush();
  EXPECT_EQ(log.front(), "window message 275 7 0");
  const size_t count = log.size();
  Flush();
  // After the kill, a further UI turn adds no ticks.
  EXPECT_EQ(log.size(), count);
}

// A folder dialog as the launcher builds one: the kit's picker, its answer
// posted to the UI thread.
class FolderDialog : public ui::ModalWndBase {
 public:
  FolderDialog(ui::WindowHandle owner, std::string start, std::function<void(int, std::string)> done, bool* deleted)
      : owner_(owner), start_(std::move(start)), done_(std::move(done)), deleted_(deleted) {}
  // Setting the flag through the pointer lets the test see that the runner deleted the dialog.
  ~FolderDialog() override { *deleted_ = true; }
  void ShowModal() override {
    auto folder = ui::BrowseForFolder(owner_, "Select Directory", start_);
    // Whatever thread ShowModal runs on, posting makes done run on the UI thread, which the test
    // checks; no folder picked gives 0 and an empty path.
    nbase::ThreadManager::PostTask(ui::kUiThread, [done = done_, folder] {
      done(folder ? 1 : 0, folder.value_or(""));
    });
  }

 private:
  ui::WindowHandle owner_;
  std::string start_;
  std::function<void(int, std::string)> done_;
  bool* deleted_;
};

ui::FolderBrowserWindow* FindBrowser() {
  for (ui::Window* window : ui::GlobalManager::Windows()) {
    if (auto* browser = dynamic_cast<ui::FolderBrowserWindow*>(window)) {
      // Browsers not yet created or already closing are passed over, so only one still waiting for
      // a choice is returned.
      if (browser->IsCreated() && !browser->IsClosing()) return browser;
    }
  }
  return nullptr;
}

TEST_F(WindowLayerTest, TheModalRunnerAnswersOnTheUiThreadWithTheFolderPicked) {
  folder.Write("games/alpha/readme.txt", "x");
  folder.Write("games/beta/readme.txt", "x");
  auto* owner = Create(new RecordingWindow(&log));
  struct Answer {
    int thread;
    int ok;
    std::string path;
  };
  // The same flow runs once choosing the folder and once cancelling with Escape.
  for (const bool choose : {true, false}) {
    std::promise<Answer> answered;
    bool deleted = false;
    auto done = [&](int ok, std::string path) {
      answered.set_value({nbase::ThreadManager::QueryThreadId(), ok, std::move(path)});
    };
    ASSERT_TRUE(ui::AsyncModalRunnerManager::GetInstance().DoModal(
        std::make_unique<FolderDialog>(owner->GetHWND(), folder.path() + "/games", done, &deleted)));
    ui::FolderBrowserWindow* browser = nullptr;
    while (browser == nullptr) Run([&] { browser = FindBrowser(); });
    ui::HeadlessDriver input(browser);
    Run([&] {
      EXPECT_FALSE(owner->IsWindowEnabled());
      EXPECT_TRUE(input.Click("beta"));
    });
    Flush();  // the folder is entered on the next turn
    Run([&] {
      EXPECT_EQ(browser->GetCurrentFolder(), folder.path() + "/games/beta");
      EXPECT_TRUE(input.IsVisible(".."));
      if (choose) {
        input.Click("btn_ok");
      } else {
        input.PressKey(ui::kKeyEscape);
      }
      // The owner is enabled again as soon as the browser closes, before its answer runs.
      EXPECT_TRUE(owner->IsWindowEnabled());
    });
    const Answer answer = answered.get_future().get();
    EXPECT_EQ(answer.thread, ui::kUiThread);
    EXPECT_EQ(answer.ok, choose ? 1 : 0);
    EXPECT_EQ(answer.path, choose ? folder.path() + "/games/beta" : "");
    Advance(browser, ui::kCloseFadeMs);
    Flush();
    ui::AsyncModalRunnerManager::GetInstance().CancelAllThreads();  // joins the finished runner
    // Joining the finished runner is what deletes the dialog.
    EXPECT_TRUE(deleted);
  }
}

TEST_F(WindowLayerTest, CancellingTheRunnersAnswersAPickerStillOpen) {
  std::promise<int> answered;
  bool deleted = false;
  ASSERT_TRUE(ui::AsyncModalRunnerManager::GetInstance().DoModal(std::make_unique<FolderDialog>(
      ui::kNoWindow, folder.path(), [&](int ok, std::string) { answered.set_value(ok); }, &deleted)));
  ui::FolderBrowserWindow* browser = nullptr;
  while (browser == nullptr) Run([&] { browser = FindBrowser(); });
  // Cancelling while the picker is still open deletes the dialog and makes it answer 0, which the
  // flush then delivers.
  ui::AsyncModalRunnerManager::GetInstance().CancelAllThreads();
  EXPECT_TRUE(deleted);
  Flush();
  EXPECT_EQ(answered.get_future().get(), 0);
  // The browser was never recorded by Create, so TearDown would not destroy it; the test does so
  // here.
  Run([&] { browser->DestroyWindow(); });
}

}  // namespace
