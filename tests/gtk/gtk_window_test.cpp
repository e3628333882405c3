// The GTK backend under a real X server: the test starts Xvfb on a free
// display, opens a skinned window, clicks its button and presses ESC
// through the X server (xdotool), hovers its edit field until the tooltip
// shows, types into the field and copies and pastes with Ctrl keys through
// the desktop clipboard, and saves screenshots of the screen
// ("gtk_window_test*.png" in the build folder). Skipped only when Xvfb is
// missing.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/base/thread.h"
#include "kit/gtk/gtk_backend.h"
#include "kit/controls/label.h"
#include "kit/controls/rich_edit.h"
#include "kit/controls/tool_tip.h"
#include "kit/windows/window_registry.h"
#include "platform/process.h"
#include "tests/kit/skin_fixture.h"
#include "tests/gtk/xvfb_session.h"
#include "tests/support/kit_files.h"
#include "tests/support/wait_for.h"

namespace {

using gtk_test::OnPath;
using gtk_test::PixelOfPng;
using gtk_test::VirtualDisplay;

class ClickWindow : public kit_test::TestWindow {
 public:
  explicit ClickWindow(std::atomic<int>* escapes) : escapes_(escapes) {}
  ui::LRESULT OnKeyDown(uint32_t, ui::WPARAM key, ui::LPARAM, bool& handled) override {
    handled = false;
    if (key == ui::kKeyEscape) ++*escapes_;
    return 0;
  }

 private:
  std::atomic<int>* escapes_;
};

class GtkWindowTest : public kit_test::SkinTest {
 protected:
  // Runs thread 0 inside GTK's loop until the driver thread that open starts
  // quits it; the window open made is destroyed as the loop ends.
  void RunUi(std::function<void(gtk_test::GtkUiThread*)> open, kit_test::TestWindow*& window, std::thread& driver) {
    gtk_test::GtkUiThread ui(std::move(open), [&window] {
      if (window != nullptr) window->DestroyWindow();
    });
    ui.RunOnCurrentThreadWithLoop(nbase::LoopType::kUI);
    driver.join();
    ui::SetWindowBackend(nullptr);
  }
};

TEST_F(GtkWindowTest, AWindowUnderXvfbAnswersAClickAndAKeyAndIsPhotographed) {
  if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_TRUE(OnPath("xdotool"));
  ASSERT_TRUE(OnPath("import"));
  VirtualDisplay display;
  ASSERT_TRUE(gtk_test::UseGtkBackendOn(display)) << "Xvfb or GTK did not start";

  WriteTheme("global.xml", std::string(kit_test::kGlobalXml).replace(
                               std::string(kit_test::kGlobalXml).find("</Global>"), 9,
                               R"(<TextColor name="green" value="#ff00c000"/><TextColor name="gray" value="#ff808080"/><TextColor name="transbkblack" value="#80000000"/></Global>)"));
  WriteSkin(R"(<VBox bkcolor="gray" padding="20,20,20,20"><Label height="40" text="Tiếng Việt: xin chào"/><Button name="btn" width="200" height="60" bkcolor="blue" text="Bấm"/><RichEdit name="edit" width="200" height="30" bkcolor="white" tooltiptext="Gõ số"/></VBox>)",
            R"(size="300,200" caption="0,0,0,20" shadowattached="false")");
  WriteSkin(R"(<Box bkcolor="transbkblack"><Box name="panel" width="100" height="60" halign="center" valign="center" bkcolor="white"/></Box>)",
            R"(size="100,60" expand="0,0" edging="20,20,20,20" shadowattached="false")", "dialog.xml");
  Start();

  const std::string screenshot = std::string(LAUNCHER_BINARY_DIR) + "/gtk_window_test.png";
  std::atomic<int> clicks{0};
  std::atomic<int> escapes{0};
  std::atomic<bool> dialogShown{false};
  uint32_t dimmedPixel = 0;
  uint32_t panelPixel = 0;
  ui::UiRect button;
  ui::UiRect edit;
  ui::UiRect frame;
  uint32_t underToolTip = 0;
  uint32_t toolTipPixel = 0;
  std::string edited;
  std::thread driver;
  std::string failure;
  uint32_t clickedPixel = 0;

  kit_test::TestWindow* window = nullptr;
  RunUi([&](gtk_test::GtkUiThread* self) {
    window = new ClickWindow(&escapes);
    ASSERT_NE(window->Create(ui::kNoWindow, "GtkTestWindow"), ui::kNoWindow);
    window->SetWindowPos({100, 100, 400, 300});
    window->SetIcon(test_support::SolidPng(32, 32, 0xff2060c0));
    window->FindControl("btn")->AttachClick([&, window](const ui::EventArgs&) {
      window->FindControl("btn")->SetBkColor("green");
      ++clicks;
      return true;
    });
    window->ShowWindow(true, true);
    window->EnsureLayout();
    button = window->FindControl("btn")->GetPos();
    edit = window->FindControl("edit")->GetPos();
    frame = window->GetWindowRect();
    driver = std::thread([&, self] {
      auto run = [](std::vector<std::string> argv) {
        argv.insert(argv.begin(), {"timeout", "30"});
        return platform::SpawnAndWait(argv);
      };
      const ui::UiPoint target{frame.left + button.Center().x, frame.top + button.Center().y};
      if (!gtk_test::WaitForVisibleWindow("GtkTestWindow")) {
        failure = "the window never showed";
      } else if (run({"xdotool", "mousemove", std::to_string(target.x), std::to_string(target.y), "click", "1"}) != 0 ||
                 run({"xdotool", "key", "Escape"}) != 0) {
        failure = "xdotool failed";
      } else {
        // The click is seen once its repaint reached the screen; a few
        // photographs at most.
        for (int attempt = 0; attempt < 50; ++attempt) {
          if (run({"import", "-window", "root", screenshot}) != 0) continue;
          clickedPixel = PixelOfPng(screenshot, frame.left + button.left + 5, frame.top + button.top + 5);
          if (clickedPixel == 0xff00c000u && escapes > 0) break;
        }
        // Hovering the edit field shows its tooltip below the pointer, over
        // the window's grey; pressing hides it.
        const ui::UiPoint field{frame.left + edit.Center().x, frame.top + edit.Center().y};
        const ui::UiPoint probe{field.x + 24, field.y + 30};
        run({"xdotool", "mousemove", std::to_string(field.x), std::to_string(field.y)});
        const std::string hovered = std::string(LAUNCHER_BINARY_DIR) + "/gtk_window_test_tooltip.png";
        for (int attempt = 0; attempt < 50; ++attempt) {
          if (run({"import", "-window", "root", hovered}) != 0) continue;
          toolTipPixel = PixelOfPng(hovered, probe.x, probe.y);
          if (toolTipPixel != 0xff808080u) break;
        }
        // Typed digits, then Ctrl+A, Ctrl+C, End, Ctrl+V: the text twice.
        run({"xdotool", "click", "1"});
        run({"xdotool", "type", "--delay", "50", "12"});
        run({"xdotool", "key", "--delay", "50", "ctrl+a", "ctrl+c", "End", "ctrl+v"});
        for (int attempt = 0; attempt < 100 && edited != "1212"; ++attempt) {
          edited = gtk_test::OnUi<std::string>(
              [window] { return window->FindControlAs<ui::RichEdit>("edit")->GetText(); });
          if (edited != "1212") std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const std::string pressed = std::string(LAUNCHER_BINARY_DIR) + "/gtk_window_test_typed.png";
        if (run({"import", "-window", "root", pressed}) == 0) underToolTip = PixelOfPng(pressed, probe.x, probe.y);
        // A dialog over the window: its translucent root dims the owner
        // and its panel sits in the middle.
        nbase::ThreadManager::PostTask(ui::kUiThread, [window, &dialogShown] {
          auto* dialog = new kit_test::TestWindow;
          dialog->skinFile = "dialog.xml";
          if (dialog->Create(window->GetHWND(), "GtkTestDialog") == ui::kNoWindow) {
            delete dialog;
            return;
          }
          dialog->DisableOwner();
          dialog->CenterWindow();
          dialog->ShowWindow(true, true);
          dialogShown = true;
        });
        gtk_test::WaitForVisibleWindow("GtkTestDialog");
        const std::string dimmed = std::string(LAUNCHER_BINARY_DIR) + "/gtk_window_test_dialog.png";
        for (int attempt = 0; attempt < 50 && dialogShown; ++attempt) {
          if (run({"import", "-window", "root", dimmed}) != 0) continue;
          dimmedPixel = PixelOfPng(dimmed, frame.left + 5, frame.top + 5);
          panelPixel = PixelOfPng(dimmed, frame.left + 150, frame.top + 100);
          if (dimmedPixel == 0xff404040u && panelPixel == 0xffffffffu) break;
        }
      }
      nbase::ThreadManager::PostTask(ui::kUiThread, [self] { self->Quit(); });
    });
  }, window, driver);

  EXPECT_EQ(failure, "");
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(escapes, 1);
  EXPECT_TRUE(dialogShown);
  EXPECT_EQ(dimmedPixel, 0xff404040u);  // the window's grey, dimmed by half
  EXPECT_EQ(panelPixel, 0xffffffffu);
  EXPECT_EQ(clickedPixel, 0xff00c000u);  // the button drawn green after its click
  EXPECT_NE(toolTipPixel, 0xff808080u);   // the tooltip over the window's grey
  EXPECT_EQ(underToolTip, 0xff808080u);   // gone after the press
  EXPECT_EQ(edited, "1212");
  EXPECT_EQ(PixelOfPng(screenshot, frame.left + 5, frame.top + 5), 0xff808080u);  // the window's background
}

// A long tooltip near the screen's right edge: the real popup is the box the
// kit placed (as large as the wrapped text, inside the screen), drawn dark
// with the window's grey right outside it.
TEST_F(GtkWindowTest, TheToolTipWindowIsAsLargeAsItsTextAndStaysOnTheScreen) {
  if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_TRUE(OnPath("xdotool"));
  ASSERT_TRUE(OnPath("import"));
  VirtualDisplay display;  // 1024 x 768
  ASSERT_TRUE(gtk_test::UseGtkBackendOn(display)) << "Xvfb or GTK did not start";
  WriteTheme("global.xml", std::string(kit_test::kGlobalXml).replace(
                               std::string(kit_test::kGlobalXml).find("</Global>"), 9,
                               R"(<TextColor name="gray" value="#ff808080"/></Global>)"));
  WriteSkin(R"(<VBox bkcolor="gray"><HBox height="40"><Control/><Control name="tip" width="40" tooltiptext="Giới hạn tốc độ tải về áp dụng cho cả tải trò chơi và tải trước trò chơi"/></HBox><Control/></VBox>)",
            R"(size="500,200" shadowattached="false")");
  Start();

  ui::UiRect expected;  // the kit's box, on the screen
  ui::UiRect popup;     // the tooltip window the X server has
  uint32_t inside = 0;
  uint32_t leftOf = 0;
  uint32_t below = 0;
  std::string failure;
  std::thread driver;
  kit_test::TestWindow* window = nullptr;
  RunUi([&](gtk_test::GtkUiThread* self) {
    window = new kit_test::TestWindow;
    ASSERT_NE(window->Create(ui::kNoWindow, "GtkToolTipWindow"), ui::kNoWindow);
    window->SetWindowPos({1024 - 500, 400, 1024, 600});  // its "?" at the screen's right edge
    window->ShowWindow(true, true);
    window->EnsureLayout();
    const ui::UiRect frame = window->GetWindowRect();
    const ui::UiPoint target{frame.left + window->FindControl("tip")->GetPos().Center().x,
                             frame.top + window->FindControl("tip")->GetPos().Center().y};
    driver = std::thread([&, self, frame, target] {
      if (!gtk_test::WaitForVisibleWindow("GtkToolTipWindow")) {
        failure = "the window never showed";
      } else if (gtk_test::Run({"xdotool", "mousemove", std::to_string(target.x), std::to_string(target.y)}) != 0) {
        failure = "xdotool did not move the pointer";
      } else if (!test_support::WaitFor([&] {
                   return gtk_test::OnUi<bool>([&] { return !window->GetShownToolTip().empty(); });
                 })) {
        failure = "the tooltip never showed";
      } else {
        gtk_test::OnUi<bool>([&] {
          expected = window->GetShownToolTipRect().Offset(frame.left, frame.top);
          GList* windows = gtk_window_list_toplevels();
          for (GList* item = windows; item != nullptr; item = item->next) {
            GtkWindow* candidate = GTK_WINDOW(item->data);
            GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(candidate));
            if (gtk_window_get_type_hint(candidate) != GDK_WINDOW_TYPE_HINT_TOOLTIP || native == nullptr) continue;
            gdk_display_sync(gdk_display_get_default());
            int x = 0;
            int y = 0;
            gdk_window_get_origin(native, &x, &y);
            popup = {x, y, x + gdk_window_get_width(native), y + gdk_window_get_height(native)};
          }
          g_list_free(windows);
          return true;
        });
        const std::string shot = std::string(LAUNCHER_BINARY_DIR) + "/gtk_window_test_long_tooltip.png";
        test_support::WaitFor([&] {
          if (gtk_test::Run({"import", "-window", "root", shot}) != 0) return false;
          inside = PixelOfPng(shot, expected.right - 3, expected.bottom - 3);
          leftOf = PixelOfPng(shot, expected.left - 2, expected.bottom - 3);
          below = PixelOfPng(shot, expected.left + 3, expected.bottom + 1);
          return inside == 0xff202020u;
        });
      }
      nbase::ThreadManager::PostTask(ui::kUiThread, [self] { self->Quit(); });
    });
  }, window, driver);

  EXPECT_EQ(failure, "");
  EXPECT_EQ(popup, expected) << "the popup is the kit's box";
  EXPECT_LE(expected.Width(), ui::kToolTipMaxTextWidth + 16);
  EXPECT_LT(expected.Height(), 60) << "two lines of the default font";
  EXPECT_LE(expected.right, 1024) << "on the screen";
  EXPECT_EQ(inside, 0xff202020u);
  EXPECT_EQ(leftOf, 0xff808080u) << "the window's grey left of the box";
  EXPECT_EQ(below, 0xff808080u) << "the window's grey below the box";
}

// The game's start hides the main window while the settings window over it
// closes: the end of that dialog hands the focus back, and must not bring a
// hidden window back on the screen.
TEST_F(GtkWindowTest, AHiddenOwnerStaysHiddenWhenItsDialogCloses) {
  if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_TRUE(OnPath("xdotool"));
  VirtualDisplay display;
  ASSERT_TRUE(gtk_test::UseGtkBackendOn(display)) << "Xvfb or GTK did not start";
  WriteSkin(R"(<VBox bkcolor="blue"><Button name="btn" width="200" height="60"/></VBox>)",
            R"(size="300,200" caption="0,0,0,20" shadowattached="false")");
  WriteSkin(R"(<Box bkcolor="white"/>)", R"(size="100,60" shadowattached="false")", "dialog.xml");
  Start();

  std::atomic<bool> dialogGone{false};
  std::atomic<bool> ownerShownAfter{true};
  std::atomic<bool> onTheScreenAfter{true};
  std::thread driver;
  kit_test::TestWindow* window = nullptr;
  RunUi([&](gtk_test::GtkUiThread* self) {
    window = new kit_test::TestWindow;
    ASSERT_NE(window->Create(ui::kNoWindow, "GtkHiddenOwner"), ui::kNoWindow);
    window->SetWindowPos({100, 100, 400, 300});
    window->ShowWindow(true, true);
    auto* dialog = new kit_test::TestWindow;
    dialog->skinFile = "dialog.xml";
    ASSERT_NE(dialog->Create(window->GetHWND(), "GtkHiddenOwnersDialog"), ui::kNoWindow);
    dialog->DisableOwner();
    dialog->ShowWindow(true, true);
    const ui::WindowHandle dialogHandle = dialog->GetHWND();
    driver = std::thread([&, self, dialogHandle] {
      if (gtk_test::WaitForVisibleWindow("GtkHiddenOwnersDialog")) {
        // Hidden first, then the dialog closes (it fades out, then goes).
        gtk_test::OnUi<bool>([&] {
          window->ShowWindow(false);
          if (auto* open = ui::WindowImplBase::FromHandle(dialogHandle)) open->Close(0);
          return true;
        });
        for (int i = 0; i < 500 && !dialogGone; ++i) {
          dialogGone = gtk_test::OnUi<bool>([dialogHandle] { return !ui::IsWindow(dialogHandle); });
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // A round trip from the UI thread: whatever it asked of the X server
        // (a map of the owner included) is done before the server is asked.
        gtk_test::OnUi<bool>([] {
          gdk_display_sync(gdk_display_get_default());
          return true;
        });
        ownerShownAfter = gtk_test::OnUi<bool>([&] { return window->IsWindowVisible(); });
        onTheScreenAfter = gtk_test::Run({"sh", "-c",
                                          "xdotool search --onlyvisible --name '^GtkHiddenOwner$' | grep -q ."}) == 0;
      }
      nbase::ThreadManager::PostTask(ui::kUiThread, [self] { self->Quit(); });
    });
  }, window, driver);

  EXPECT_TRUE(dialogGone);
  EXPECT_FALSE(ownerShownAfter);
  EXPECT_FALSE(onTheScreenAfter);
}

}  // namespace
