// The browser control under a real X server: the publisher's activity page
// is loaded into a web view laid over a kit window, photographed where the
// control lies, and its link that asks for a new window is clicked through
// the X server: the control reports the address, no window opens and the
// page stays. A dialog over the window shows the page beneath it, also when
// the page moves as the dialog opens or paints only after the dialog opened.
// Screenshots: "gtk_web_view_test*.png" in the build folder.
#include <gtk/gtk.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "kit/gtk/gtk_backend.h"
#include "kit/windows/cef_control.h"
#include "tests/gtk/xvfb_session.h"
#include "tests/kit/skin_fixture.h"
#include "tests/support/wait_for.h"
#include "tools/publisher/activity_page.h"
#include "tools/publisher/publisher.h"

namespace {

using gtk_test::PixelOfPng;

class PageWindow : public kit_test::TestWindow {
 public:
  ui::LRESULT OnKeyDown(uint32_t, ui::WPARAM key, ui::LPARAM, bool& handled) override {
    handled = false;
    if (key == ui::kKeyEscape) ++escapes;
    return 0;
  }
  std::atomic<int> escapes{0};
  std::unique_ptr<ui::Control> CreateControl(const std::string& element) override {
    if (element == "CefControl") return std::make_unique<nim_comp::CefControl>();
    return nullptr;
  }
};

int VisibleToplevels() {
  int count = 0;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    if (gtk_widget_get_visible(GTK_WIDGET(item->data))) ++count;
  }
  g_list_free(windows);
  return count;
}

// On thread 0: a dialog over owner that holds the owner (without a
// compositor it draws a copy of its owner beneath its translucent root, the
// page included). False when it could not be made.
bool OpenDialogOver(ui::WindowImplBase* owner) {
  auto* dialog = new kit_test::TestWindow;
  dialog->skinFile = "dialog.xml";
  if (dialog->Create(owner->GetHWND(), "GtkWebViewDialog") == ui::kNoWindow) {
    delete dialog;
    return false;
  }
  dialog->DisableOwner();
  dialog->CenterWindow();
  dialog->ShowWindow(true, true);
  return true;
}

// Whether argb is colour dimmed by half, as the dialog's translucent black
// dims what lies beneath it.
bool IsDimmed(uint32_t argb, uint32_t colour) {
  for (int shift : {16, 8, 0}) {
    const int channel = static_cast<int>(argb >> shift & 0xff);
    if (std::abs(channel - static_cast<int>(colour >> shift & 0xff) / 2) > 1) return false;
  }
  return true;
}

// The page's blue, dimmed beneath the dialog (not a blank hole).
bool IsDimmedPage(uint32_t argb) { return IsDimmed(argb, publisher::kActivityBackground); }

// The windows' background ("gray" of the theme).
constexpr uint32_t kWindowGrey = 0xff808080u;

// The publisher's activity page served, GTK on an Xvfb of its own with the
// browser runtime, and a dialog skin whose translucent black covers its
// owner: each test writes its window's skin and starts the theme.
class GtkWebViewTest : public kit_test::SkinTest {
 protected:
  void SetUp() override {
    kit_test::SkinTest::SetUp();
    if (!gtk_test::OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(gtk_test::OnPath("xdotool"));
    ASSERT_TRUE(gtk_test::OnPath("import"));
    ASSERT_TRUE(server.Start());
    publisher::PublishActivityPage(server);
    pageUrl = server.HttpUrl() + "activity?page=main&lang=vi";
    ASSERT_TRUE(gtk_test::UseGtkBackendOn(display)) << "Xvfb or GTK did not start";
    ASSERT_TRUE(nim_comp::CefManager::GetInstance()->Initialize(folder.path() + "/cef_temp/"));
    WriteTheme("global.xml", std::string(kit_test::kGlobalXml).replace(
                                 std::string(kit_test::kGlobalXml).find("</Global>"), 9,
                                 R"(<TextColor name="gray" value="#ff808080"/><TextColor name="transbkblack" value="#80000000"/></Global>)"));
    WriteSkin(R"(<Box bkcolor="transbkblack"><Box width="100" height="60" halign="center" valign="center" bkcolor="white"/></Box>)",
              R"(size="100,60" expand="0,0" shadowattached="false")", "dialog.xml");
  }

  void TearDown() override {
    nim_comp::CefManager::GetInstance()->Shutdown();
    ui::SetWindowBackend(nullptr);
    kit_test::SkinTest::TearDown();
  }

  // The window on the screen and the page on the window's grey, in the
  // window; the page's background shows 150 pixels below its top and 10
  // from its left (left of its link, which lies from 200 to 280 down).
  static constexpr ui::UiPoint kWindowAt{100, 100};
  static constexpr ui::UiPoint kPageAt{10, 10};
  static constexpr ui::UiSize kPageSize{490, 305};
  static constexpr int kDrop = 60;  // a move down, still inside the window

  // A window whose page fills all but a grey frame of 10 pixels, at
  // kWindowAt with the page at kPageAt; each test makes its window with
  // ShowPageWindow.
  void StartPageWindowSkin() {
    WriteSkin("<VBox bkcolor=\"gray\" padding=\"10,10,10,10\"><CefControl name=\"webview\" width=\"" +
                  std::to_string(kPageSize.cx) + "\" height=\"" + std::to_string(kPageSize.cy) + "\"/></VBox>",
              R"(size="510,425" shadowattached="false")");
    Start();
  }

  // On thread 0: the window, loading the page and shown; none when it could
  // not be made. setUp runs on its page control before the load.
  PageWindow* ShowPageWindow(const std::function<void(nim_comp::CefControl*)>& setUp = {}) {
    auto* window = new PageWindow;
    if (window->Create(ui::kNoWindow, "GtkWebViewWindow") == ui::kNoWindow) {
      delete window;
      return nullptr;
    }
    window->SetWindowPos({kWindowAt.x, kWindowAt.y, kWindowAt.x + 510, kWindowAt.y + 425});
    auto* webview = window->FindControlAs<nim_comp::CefControl>("webview");
    if (setUp) setUp(webview);
    webview->LoadURL(pageUrl);
    window->ShowWindow(true, true);
    return window;
  }

  // The pixel at point (in the window) on a new screenshot; 0 when none
  // could be taken.
  static uint32_t PixelOnScreen(const std::string& shot, ui::UiPoint point) {
    if (gtk_test::Run({"import", "-window", "root", shot}) != 0) return 0;
    return PixelOfPng(shot, kWindowAt.x + point.x, kWindowAt.y + point.y);
  }

  // What a dialog shows beneath it at a point of its owner.
  struct Beneath {
    std::string failure;
    bool dialogShown = false;
    uint32_t pixel = 0;  // the last one seen
  };

  // Shows the page in a window; once it is on the screen, in one turn on
  // thread 0, runs change on its control and opens a dialog over the
  // window; then waits for the page's background, dimmed, at point (in the
  // window) beneath the dialog.
  Beneath OpenDialogAsThePageChanges(const std::function<void(PageWindow*, nim_comp::CefControl*)>& change,
                                     ui::UiPoint point) {
    StartPageWindowSkin();
    Beneath beneath;
    std::atomic<int> loads{0};
    std::atomic<bool> dialogShown{false};
    std::thread driver;
    PageWindow* window = nullptr;
    gtk_test::GtkUiThread ui(
        [&](gtk_test::GtkUiThread* self) {
          window = ShowPageWindow(
              [&](nim_comp::CefControl* webview) { webview->AttachLoadEnd([&](int) { ++loads; }); });
          if (window == nullptr) {
            beneath.failure = "no window";
            self->Quit();
            return;
          }
          auto* webview = window->FindControlAs<nim_comp::CefControl>("webview");
          driver = std::thread([&, self, webview] {
            const std::string shot = std::string(LAUNCHER_BINARY_DIR) + "/gtk_web_view_test_beneath.png";
            if (!gtk_test::WaitForVisibleWindow("GtkWebViewWindow")) {
              beneath.failure = "the window never showed";
            } else if (!test_support::WaitFor([&] { return loads > 0; })) {
              beneath.failure = "the page never finished loading";
            } else if (!test_support::WaitFor([&] {
                         return PixelOnScreen(shot, {kPageAt.x + 10, kPageAt.y + 150}) ==
                                publisher::kActivityBackground;
                       })) {
              beneath.failure = "the page never showed";
            } else {
              nbase::ThreadManager::PostTask(ui::kUiThread, [&, webview] {
                change(window, webview);
                dialogShown = OpenDialogOver(window);
              });
              gtk_test::WaitForVisibleWindow("GtkWebViewDialog");
              test_support::WaitFor([&] {
                if (!dialogShown) return false;
                beneath.pixel = PixelOnScreen(shot, point);
                return IsDimmedPage(beneath.pixel);
              });
            }
            nbase::ThreadManager::PostTask(ui::kUiThread, [self] { self->Quit(); });
          });
        },
        [&] {
          if (window != nullptr) window->DestroyWindow();
        });
    ui.RunOnCurrentThreadWithLoop(nbase::LoopType::kUI);
    if (driver.joinable()) driver.join();
    beneath.dialogShown = dialogShown;
    return beneath;
  }

  publisher::Publisher server{publisher::Options{.https = false}};
  std::string pageUrl;
  gtk_test::VirtualDisplay display;
};

TEST_F(GtkWebViewTest, TheActivityPageShowsInTheControlAndItsNewWindowLinkIsOnlyReported) {
  WriteSkin(R"(<VBox bkcolor="gray" padding="10,10,10,10"><CefControl name="webview" width="490" height="305"/><CefControl name="webview_debug" width="490" height="100"/></VBox>)",
            R"(size="510,425" shadowattached="false")");
  Start();

  const std::string shot = std::string(LAUNCHER_BINARY_DIR) + "/gtk_web_view_test.png";
  const std::string afterClick = std::string(LAUNCHER_BINARY_DIR) + "/gtk_web_view_test_click.png";
  std::atomic<int> loads{0};
  std::mutex mutex;
  std::string reported;
  ui::UiRect frame;
  ui::UiRect view;
  ui::UiRect debugArea;
  uint32_t debugPixel = 0;
  uint32_t pagePixel = 0;
  uint32_t linkPixel = 0;
  uint32_t pagePixelAfter = 0;
  uint32_t dimmedPagePixel = 0;
  std::atomic<bool> dialogShown{false};
  int escapes = -1;
  std::atomic<int> toplevelsBefore{-1};
  std::atomic<int> toplevelsAfter{-1};
  std::string failure;
  std::thread driver;
  PageWindow* window = nullptr;

  gtk_test::GtkUiThread ui(
      [&](gtk_test::GtkUiThread* self) {
        window = new PageWindow;
        ASSERT_NE(window->Create(ui::kNoWindow, "GtkWebViewWindow"), ui::kNoWindow);
        window->SetWindowPos({100, 100, 610, 525});
        auto* webview = window->FindControlAs<nim_comp::CefControl>("webview");
        ASSERT_NE(webview, nullptr);
        webview->AttachLoadEnd([&](int) { ++loads; });
        webview->AttachLinkClick([&](const std::string& url) {
          std::lock_guard<std::mutex> lock(mutex);
          reported = url;
          return false;
        });
        webview->LoadURL(pageUrl);
        webview->AttachDevTools(window->FindControlAs<nim_comp::CefControl>("webview_debug"));
        debugArea = window->FindControl("webview_debug")->GetPos();
        window->ShowWindow(true, true);
        window->EnsureLayout();
        view = webview->GetPos();
        frame = window->GetWindowRect();
        driver = std::thread([&, self] {
          auto reportedUrl = [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return reported;
          };
          const int x = frame.left + view.left;
          const int y = frame.top + view.top;
          if (!gtk_test::WaitForVisibleWindow("GtkWebViewWindow")) {
            failure = "the window never showed";
          } else if (!test_support::WaitFor([&] { return loads > 0; })) {
            failure = "the page never finished loading";
          } else {
            // The page is on the screen once its background shows below its text.
            test_support::WaitFor([&] {
              if (gtk_test::Run({"import", "-window", "root", shot}) != 0) return false;
              pagePixel = PixelOfPng(shot, x + 10, y + 150);
              linkPixel = PixelOfPng(shot, x + publisher::kActivityLinkBox[0] + 5,
                                     y + publisher::kActivityLinkBox[1] + 5);
              return pagePixel == publisher::kActivityBackground && linkPixel == publisher::kActivityLinkColour;
            });
            // The developer tools of the page show in their own area.
            test_support::WaitFor([&] {
              if (gtk_test::Run({"import", "-window", "root", shot}) != 0) return false;
              debugPixel = PixelOfPng(shot, frame.left + debugArea.left + 5, frame.top + debugArea.top + 5);
              return debugPixel != kWindowGrey && debugPixel != 0;
            });
            nbase::ThreadManager::PostTask(ui::kUiThread, [&] { toplevelsBefore = VisibleToplevels(); });
            const int linkX = x + publisher::kActivityLinkBox[0] + publisher::kActivityLinkBox[2] / 2;
            const int linkY = y + publisher::kActivityLinkBox[1] + publisher::kActivityLinkBox[3] / 2;
            if (gtk_test::Run({"xdotool", "mousemove", std::to_string(linkX), std::to_string(linkY), "click", "1"}) != 0) {
              failure = "xdotool failed";
            }
            test_support::WaitFor([&] { return !reportedUrl().empty(); });
            // What a popup or a navigation would show has had every chance to.
            test_support::WaitFor([&] {
              if (gtk_test::Run({"import", "-window", "root", afterClick}) != 0) return false;
              pagePixelAfter = PixelOfPng(afterClick, x + 10, y + 150);
              return true;
            });
            nbase::ThreadManager::PostTask(ui::kUiThread, [&] { toplevelsAfter = VisibleToplevels(); });
            test_support::WaitFor([&] { return toplevelsAfter >= 0; });
            // Keys go to the page once it has the focus, and back to the
            // window once the window's own area is clicked.
            if (gtk_test::Run({"xdotool", "mousemove", std::to_string(x + 10), std::to_string(y + 150), "click", "1",
                               "key", "Escape"}) != 0 ||
                gtk_test::Run({"xdotool", "mousemove", std::to_string(frame.left + 3), std::to_string(frame.top + 3),
                               "click", "1", "key", "Escape"}) != 0) {
              failure = "xdotool failed";
            }
            test_support::WaitFor([&] { return window->escapes > 0; });
            nbase::ThreadManager::PostTask(ui::kUiThread, [&] { dialogShown = OpenDialogOver(window); });
            gtk_test::WaitForVisibleWindow("GtkWebViewDialog");
            const std::string dimmed = std::string(LAUNCHER_BINARY_DIR) + "/gtk_web_view_test_dialog.png";
            test_support::WaitFor([&] {
              if (!dialogShown || gtk_test::Run({"import", "-window", "root", dimmed}) != 0) return false;
              dimmedPagePixel = PixelOfPng(dimmed, x + 10, y + 150);
              return dimmedPagePixel != pagePixel && dimmedPagePixel != 0;
            });
          }
          nbase::ThreadManager::PostTask(ui::kUiThread, [self] { self->Quit(); });
        });
      },
      [&] {
        if (window == nullptr) return;
        escapes = window->escapes;
        window->DestroyWindow();
      });
  ui.RunOnCurrentThreadWithLoop(nbase::LoopType::kUI);
  driver.join();

  EXPECT_EQ(failure, "");
  EXPECT_EQ(escapes, 1) << "the key pressed in the page went to the page only";
  EXPECT_EQ(pagePixel, publisher::kActivityBackground) << "the page shows in the control's rectangle";
  EXPECT_EQ(linkPixel, publisher::kActivityLinkColour);
  EXPECT_NE(debugPixel, kWindowGrey) << "the inspector covers the window's grey in its area";
  EXPECT_EQ(reported, publisher::kActivityLinkUrl);
  EXPECT_EQ(toplevelsAfter.load(), toplevelsBefore.load()) << "no window was opened for the link";
  EXPECT_EQ(pagePixelAfter, publisher::kActivityBackground) << "the page stayed where it was";
  EXPECT_TRUE(IsDimmedPage(dimmedPagePixel)) << std::hex << dimmedPagePixel;
}

// The page moves (and shrinks) in the turn a dialog opens over its window:
// the dialog draws the window beneath before GTK has given the page its new
// place, and GTK draws no widget before that (a CRITICAL says so). The
// dialog leaves the page out until it has its place, then shows it there.
TEST_F(GtkWebViewTest, APageMovedAsADialogOpensShowsBeneathItOnceLaidOut) {
  gtk_test::CriticalsLogged criticals;
  // The point lay on the window's grey before the move: a page still drawn
  // where it was misses it.
  const Beneath beneath = OpenDialogAsThePageChanges(
      [](PageWindow*, nim_comp::CefControl* webview) {
        webview->SetMargin({0, kDrop, 0, 0});
        webview->SetFixedHeight(kPageSize.cy - 5);
      },
      {kPageAt.x + 10, kPageAt.y + kDrop + 270});
  EXPECT_EQ(beneath.failure, "");
  EXPECT_TRUE(beneath.dialogShown);
  EXPECT_TRUE(IsDimmedPage(beneath.pixel)) << "where the page moved: " << std::hex << beneath.pixel;
  EXPECT_THAT(criticals.Messages(), ::testing::IsEmpty());
}

// Moved away and back before GTK lays the window out, the page ends where it
// was: GTK gives it no new size, yet it is drawn beneath the dialog.
TEST_F(GtkWebViewTest, APageMovedAwayAndBackAsADialogOpensShowsBeneathIt) {
  gtk_test::CriticalsLogged criticals;
  const Beneath beneath = OpenDialogAsThePageChanges(
      [](PageWindow* window, nim_comp::CefControl* webview) {
        webview->SetMargin({0, kDrop, 0, 0});
        window->EnsureLayout();
        webview->SetMargin({});
        window->EnsureLayout();
      },
      {kPageAt.x + 10, kPageAt.y + 150});
  EXPECT_EQ(beneath.failure, "");
  EXPECT_TRUE(beneath.dialogShown);
  EXPECT_TRUE(IsDimmedPage(beneath.pixel)) << "where the page lies: " << std::hex << beneath.pixel;
  EXPECT_THAT(criticals.Messages(), ::testing::IsEmpty());
}

// The dialog opens while the page's answer is still on its way, as the
// restart question does over a launcher that has just started. The page,
// hidden until it has loaded as the main window's is, then shows and paints
// its first frames with nothing else of the window changing: the dialog
// shows it beneath, dimmed.
TEST_F(GtkWebViewTest, APagePaintedAfterADialogOpenedShowsBeneathIt) {
  gtk_test::CriticalsLogged criticals;
  std::promise<void> answer;
  publisher::Fault held;
  held.heldUntil = answer.get_future().share();
  server.SetFault("/activity", held);
  StartPageWindowSkin();
  const ui::UiPoint point{kPageAt.x + 10, kPageAt.y + 150};
  std::atomic<int> loads{0};
  std::atomic<bool> dialogShown{false};
  uint32_t before = 0;  // beneath the dialog with the page held
  uint32_t after = 0;   // the last one seen once the page loaded
  std::string failure;
  std::thread driver;
  PageWindow* window = nullptr;
  gtk_test::GtkUiThread ui(
      [&](gtk_test::GtkUiThread* self) {
        window = ShowPageWindow([&](nim_comp::CefControl* webview) {
          webview->SetFadeVisible(false);
          webview->AttachLoadEnd([&, webview](int) {
            ++loads;
            webview->SetFadeVisible(true);
          });
        });
        if (window == nullptr) {
          failure = "no window";
          self->Quit();
          return;
        }
        driver = std::thread([&, self] {
          const std::string shot = std::string(LAUNCHER_BINARY_DIR) + "/gtk_web_view_test_painted.png";
          if (!gtk_test::WaitForVisibleWindow("GtkWebViewWindow")) {
            failure = "the window never showed";
          } else if (!test_support::WaitFor([&] { return server.CountRequests("/activity") > 0; })) {
            failure = "the page was never asked for";
          } else {
            nbase::ThreadManager::PostTask(ui::kUiThread, [&] { dialogShown = OpenDialogOver(window); });
            gtk_test::WaitForVisibleWindow("GtkWebViewDialog");
            // The dialog has drawn the window beneath it, without the page.
            test_support::WaitFor([&] {
              before = PixelOnScreen(shot, point);
              return dialogShown && IsDimmed(before, kWindowGrey);
            });
            answer.set_value();
            if (!test_support::WaitFor([&] { return loads > 0; })) failure = "the page never finished loading";
            test_support::WaitFor([&] {
              after = PixelOnScreen(shot, point);
              return IsDimmedPage(after);
            });
          }
          nbase::ThreadManager::PostTask(ui::kUiThread, [self] { self->Quit(); });
        });
      },
      [&] {
        if (window != nullptr) window->DestroyWindow();
      });
  ui.RunOnCurrentThreadWithLoop(nbase::LoopType::kUI);
  if (driver.joinable()) driver.join();

  EXPECT_EQ(failure, "");
  EXPECT_TRUE(dialogShown);
  EXPECT_TRUE(IsDimmed(before, kWindowGrey)) << "the window beneath with the page held: " << std::hex << before;
  EXPECT_TRUE(IsDimmedPage(after)) << "where the page lies: " << std::hex << after;
  EXPECT_THAT(criticals.Messages(), ::testing::IsEmpty());
}

}  // namespace
