// What the launcher's main window draws under a real X server, with the
// publisher's activity page shown in it: nothing while nothing changes (the
// pointer away, also with the restart question over it), and, without a
// compositor, itself beneath two stacked dialogs (the settings window and a
// message box over it), never black.
// Screens: "gtk_main_window_draws_*.png" in the build folder. Each GTK test
// runs in a process of its own.
#include <cairo.h>
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "app/launcher_data.h"
#include "kit/gtk/gtk_backend.h"
#include "kit/skin/global_manager.h"
#include "kit/windows/cef_control.h"
#include "kit/windows/modal_runner.h"
#include "platform/resources.h"
#include "tests/gtk/xvfb_session.h"
#include "tests/support/file_tree.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_for.h"
#include "tools/publisher/activity_page.h"
#include "tools/publisher/publisher.h"
#include "ui/main_form.h"
#include "ui/msg_box.h"
#include "ui/setting_form.h"

namespace {

using gtk_test::OnUi;

constexpr char kScreen[] = "1600x900x24";
const ui::UiPoint kPointerAway{1590, 890};  // below and right of the main window at (0, 0)

// A visible window with exactly this title.
bool WaitForWindowTitled(const std::string& title) {
  return gtk_test::WaitForVisibleWindow("^" + title + "$");
}

bool Screenshot(const std::string& path) { return gtk_test::Run({"import", "-window", "root", path}) == 0; }

// A screenshot read once, its pixels looked up many times.
class Shot {
 public:
  explicit Shot(const std::string& path) : image_(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Shot() { cairo_surface_destroy(image_); }
  Shot(const Shot&) = delete;
  Shot& operator=(const Shot&) = delete;
  bool Loaded() const { return cairo_surface_status(image_) == CAIRO_STATUS_SUCCESS; }
  // The brightest of the pixel's red, green and blue.
  int Level(int x, int y) const {
    const unsigned char* row = cairo_image_surface_get_data(image_) + y * cairo_image_surface_get_stride(image_);
    const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x];
    return std::max({(pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff});
  }

 private:
  cairo_surface_t* image_;
};

// The main window at the screen's top-left corner with the publisher's page
// in its "webview" rectangle, under an Xvfb of its own.
class MainWindowWithPage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_test::OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(gtk_test::OnPath("xdotool"));
    ASSERT_TRUE(gtk_test::OnPath("import"));
    ASSERT_TRUE(server_.Start());
    publisher::PublishActivityPage(server_);
    ASSERT_TRUE(gtk_test::UseGtkBackendOn(display_)) << "Xvfb or GTK did not start";
    ASSERT_TRUE(gtk_test::StartLauncherSkinWithBrowser(folder_.path() + "/cef_temp/"));
    LauncherData::GetInstance().activityUrl.Set(server_.HttpUrl() + "activity?page=main&lang=vi");
  }

  void TearDown() override {
    nim_comp::CefManager::GetInstance()->Shutdown();
    LauncherData::GetInstance().activityUrl.Set("");
    ui::AsyncModalRunnerManager::GetInstance().CancelAllThreads();
    ui::GlobalManager::Shutdown();
    ui::SetWindowBackend(nullptr);
  }

  // Shows the main window and, once its page is on the screen, runs drive
  // on a thread of its own; then closes the window and ends the loop.
  void RunWithPageShown(const std::function<void()>& drive) {
    std::thread driver;
    gtk_test::GtkUiThread ui([&](gtk_test::GtkUiThread* self) {
      main_ = MainForm::CreateAndShow([self] { self->Quit(); });
      ASSERT_NE(main_, nullptr);
      main_->SetWindowPos({0, 0, main_->GetFrameSize().cx, main_->GetFrameSize().cy});
      main_->EnsureLayout();
      auto* webview = main_->FindControlAs<nim_comp::CefControl>("webview");
      ASSERT_NE(webview, nullptr) << "the runtime runs, so the window has a browser control";
      const ui::UiRect insets = main_->GetShadowInsets();
      const ui::UiPoint page{insets.left + webview->GetPos().left, insets.top + webview->GetPos().top};
      driver = std::thread([&, page] {
        const std::string shot = Shots() + "page.png";
        if (!WaitForWindowTitled("Launcher")) {
          failure_ = "the main window never showed";
        } else if (!test_support::WaitFor([&] {
                     return Screenshot(shot) &&
                            gtk_test::PixelOfPng(shot, page.x + 10, page.y + 150) == publisher::kActivityBackground;
                   })) {
          failure_ = "the page never showed";
        } else {
          drive();
        }
        nbase::ThreadManager::PostTask(ui::kUiThread, [] {
          const ui::WindowHandle main = LauncherData::GetInstance().MainWindow();
          if (main != ui::kNoWindow) ui::SendMessage(main, ui::WM_CLOSE, 0, 0);
        });
      });
    });
    ui.RunOnCurrentThreadWithLoop(nbase::LoopType::kUI);
    driver.join();
  }

  static std::string Shots() { return std::string(LAUNCHER_BINARY_DIR) + "/gtk_main_window_draws_"; }

  test_support::TempFolder folder_;
  test_support::ScopedWorkingDir cwd_{folder_.path()};
  publisher::Publisher server_{publisher::Options{.https = false}};
  gtk_test::VirtualDisplay display_{kScreen};
  MainForm* main_ = nullptr;  // thread 0
  std::string failure_;
};

// Counts the frames GTK draws of a top-level window.
void CountDraws(GtkWidget* toplevel, std::atomic<int>* draws) {
  g_signal_connect(toplevel, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) -> gboolean {
                     ++*static_cast<std::atomic<int>*>(data);
                     return FALSE;
                   }),
                   draws);
}

GtkWidget* ToplevelTitled(const std::string& title) {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    const char* name = gtk_window_get_title(GTK_WINDOW(item->data));
    if (name != nullptr && title == name) found = GTK_WIDGET(item->data);
  }
  g_list_free(windows);
  return found;
}

// Waits until the kit window of this class (and title, as every launcher
// window is titled) has no animation running (its fades and hover fades
// ended), then for a frame of it drawn after that and sent to the X server:
// a screenshot taken then shows the window at rest, however slowly a loaded
// machine ran it.
bool WaitUntilDrawnAtRest(const std::string& name) {
  auto* window =
      OnUi<ui::WindowImplBase*>([&] { return ui::WindowImplBase::FromHandle(ui::FindWindowByClassName(name)); });
  if (window == nullptr) return false;
  if (!test_support::WaitFor([&] { return OnUi<bool>([&] { return !window->HasAnimations(); }); })) return false;
  std::atomic<int> draws{0};
  const gulong handler = OnUi<gulong>([&] {
    GtkWidget* toplevel = ToplevelTitled(name);
    if (toplevel == nullptr) return gulong{0};
    window->Invalidate();
    return g_signal_connect_after(toplevel, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) -> gboolean {
                                    ++*static_cast<std::atomic<int>*>(data);
                                    return FALSE;
                                  }),
                                  &draws);
  });
  if (handler == 0) return false;
  const bool drawn = test_support::WaitFor([&] { return draws > 0; });
  OnUi<bool>([&] {
    if (GtkWidget* toplevel = ToplevelTitled(name)) g_signal_handler_disconnect(toplevel, handler);
    gdk_display_sync(gdk_display_get_default());
    return true;
  });
  return drawn;
}

TEST_F(MainWindowWithPage, DrawsNothingWhileNothingChanges) {
  std::atomic<int> draws{0};
  int idleDraws = -1;
  bool drawnOnChange = false;
  RunWithPageShown([&] {
    ASSERT_TRUE(OnUi<bool>([&] {
      GtkWidget* toplevel = ToplevelTitled("Launcher");
      if (toplevel != nullptr) CountDraws(toplevel, &draws);
      return toplevel != nullptr;
    }));
    // A change is drawn, and counted.
    nbase::ThreadManager::PostTask(ui::kUiThread, [&] { main_->Invalidate(); });
    drawnOnChange = test_support::WaitFor([&] { return draws > 0; });
    gtk_test::Run({"xdotool", "mousemove", std::to_string(kPointerAway.x), std::to_string(kPointerAway.y)});
    // The pointer's leave reached the window and the hover's fade ended.
    ASSERT_TRUE(test_support::WaitFor([&] {
      return OnUi<bool>([&] { return main_->GetHotControl() == nullptr && !main_->HasAnimations(); });
    }));
    ASSERT_TRUE(WaitUntilDrawnAtRest("Launcher"));
    draws = 0;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    idleDraws = draws.load();
    Screenshot(Shots() + "idle.png");
  });
  EXPECT_EQ(failure_, "");
  EXPECT_TRUE(drawnOnChange) << "the count sees the window's frames";
  // A frame or two may still land (a late expose); an endless redraw is 60.
  EXPECT_LE(idleDraws, 2) << "frames drawn over an idle second";
}

// The restart question over the main window: the box draws the window and
// its page beneath it, and draws them again when the page draws a new
// frame; the box's own copy of the page is no new frame, so neither window
// draws while nothing changes.
TEST_F(MainWindowWithPage, DrawsNothingBeneathTheRestartQuestionWhileNothingChanges) {
  std::atomic<int> draws{0};
  int idleDraws = -1;
  bool boxShown = false;
  RunWithPageShown([&] {
    gtk_test::Run({"xdotool", "mousemove", std::to_string(kPointerAway.x), std::to_string(kPointerAway.y)});
    nbase::ThreadManager::PostTask(ui::kUiThread, [&] {
      ShowMsgBoxTask request;
      request.titleKey = "STRING_UPDATE_NOTICE";
      request.contentKey = "STRING_UPDATE_LAUNCHER";
      request.noKey = "STRING_CANCEL";
      request.yesKey = "STRING_CONFIRM";
      MsgBox::Show(main_->GetHWND(), request);
    });
    boxShown = WaitForWindowTitled("MsgBox") && WaitUntilDrawnAtRest("Launcher") && WaitUntilDrawnAtRest("MsgBox");
    if (!boxShown) return;
    ASSERT_TRUE(OnUi<bool>([&] {
      GtkWidget* box = ToplevelTitled("MsgBox");
      GtkWidget* main = ToplevelTitled("Launcher");
      if (box == nullptr || main == nullptr) return false;
      CountDraws(box, &draws);
      CountDraws(main, &draws);
      return true;
    }));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    idleDraws = draws.load();
    Screenshot(Shots() + "question.png");
    gtk_test::Run({"xdotool", "key", "Escape"});
    test_support::WaitFor(
        [&] { return OnUi<bool>([] { return ui::FindWindowByClassName("MsgBox") == ui::kNoWindow; }); });
  });
  EXPECT_EQ(failure_, "");
  EXPECT_TRUE(boxShown);
  // A frame or two may still land (a late expose); an endless redraw is 60.
  EXPECT_LE(idleDraws, 2) << "frames drawn of both windows over an idle second";
}

TEST_F(MainWindowWithPage, StaysDrawnBeneathTwoStackedDialogs) {
  ui::WindowHandle settings = ui::kNoWindow;
  bool boxShown = false;
  ui::UiRect panel;
  int compared = 0;
  int blackedOut = 0;
  RunWithPageShown([&] {
    settings = OnUi<ui::WindowHandle>([&] {
      SettingForm* form = SettingForm::Show(main_->GetHWND());
      return form != nullptr ? form->GetHWND() : ui::kNoWindow;
    });
    if (settings == ui::kNoWindow || !WaitForWindowTitled("SettingForm")) return;
    if (!WaitUntilDrawnAtRest("SettingForm")) {
      failure_ = "the settings window never came to rest";
      return;
    }
    const std::string overSettings = Shots() + "settings.png";
    Screenshot(overSettings);
    nbase::ThreadManager::PostTask(ui::kUiThread, [settings] {
      ShowMsgBoxTask request;
      request.contentText = "Thư mục trò chơi không tìm thấy";
      request.yesText = "OK";
      MsgBox::Show(settings, request);
    });
    boxShown = WaitForWindowTitled("MsgBox") && WaitUntilDrawnAtRest("MsgBox");
    // The box's panel on the screen, whose black text is no fault.
    panel = OnUi<ui::UiRect>([] {
      auto* box = ui::WindowImplBase::FromHandle(ui::FindWindowByClassName("MsgBox"));
      ui::Control* content = box != nullptr ? box->FindControl("content") : nullptr;
      if (content == nullptr || content->GetParent() == nullptr) return ui::UiRect{};
      const ui::UiRect frame = box->GetWindowRect();
      const ui::UiRect shadow = box->GetShadowInsets();
      return content->GetParent()->GetPos().Offset(frame.left + shadow.left, frame.top + shadow.top);
    });
    const std::string stacked = Shots() + "stacked.png";
    Screenshot(stacked);
    // The main window's whole frame: what showed under the settings window
    // shows under the box as well, dimmed once more (to about half), where
    // a window left undrawn is black. Its darkest colours are nearly black
    // already, so only the brighter points count, outside the box's panel.
    const Shot before(overSettings);
    const Shot after(stacked);
    ASSERT_TRUE(before.Loaded() && after.Loaded());
    const ui::UiSize frame = OnUi<ui::UiSize>([&] { return main_->GetFrameSize(); });
    for (int y = 5; y < frame.cy; y += 10) {
      for (int x = 5; x < frame.cx; x += 10) {
        if (before.Level(x, y) < 32 || panel.Contains({x, y})) continue;
        ++compared;
        if (after.Level(x, y) < 4) ++blackedOut;
      }
    }
    // The box (ESC, it has the focus) and the settings window close before
    // the main window.
    gtk_test::Run({"xdotool", "key", "Escape"});
    nbase::ThreadManager::PostTask(ui::kUiThread, [settings] {
      if (SettingForm* form = SettingForm::FindOpen()) form->OnCancel();
    });
    test_support::WaitFor([&] { return OnUi<bool>([settings] { return !ui::IsWindow(settings); }); });
  });
  EXPECT_EQ(failure_, "");
  EXPECT_NE(settings, ui::kNoWindow);
  EXPECT_TRUE(boxShown);
  EXPECT_FALSE(panel.IsEmpty()) << "the box's panel was found";
  EXPECT_GT(compared, 500) << "the settings window showed the main window beneath it";
  EXPECT_EQ(blackedOut, 0) << "of " << compared << " points of the main window";
}

}  // namespace
