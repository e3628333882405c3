// The launcher's main window under a real X server with the browser
// runtime: the publisher's activity page (its address from the directory)
// shows in the "webview" rectangle of the shipped skin, its link that asks
// for a new window, clicked through the X server, reaches the page opener
// while no window opens, and the close ends the loop only once no web view
// is alive. Screenshot: "gtk_main_window_test.png" in the build folder.
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/launcher_data.h"
#include "kit/gtk/gtk_backend.h"
#include "kit/windows/cef_control.h"
#include "kit/skin/global_manager.h"
#include "platform/resources.h"
#include "tests/gtk/xvfb_session.h"
#include "tests/support/file_tree.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_for.h"
#include "tools/publisher/activity_page.h"
#include "tools/publisher/publisher.h"
#include "ui/main_form.h"

namespace {

using gtk_test::PixelOfPng;

int VisibleToplevels() {
  int count = 0;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    if (gtk_widget_get_visible(GTK_WIDGET(item->data))) ++count;
  }
  g_list_free(windows);
  return count;
}

TEST(GtkMainWindow, ShowsTheActivityPageAndHandsItsNewWindowLinkToThePageOpener) {
  if (!gtk_test::OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_TRUE(gtk_test::OnPath("xdotool"));
  ASSERT_TRUE(gtk_test::OnPath("import"));
  test_support::TempFolder folder;
  test_support::ScopedWorkingDir cwd(folder.path());
  publisher::Publisher server(publisher::Options{.https = false});
  ASSERT_TRUE(server.Start());
  publisher::PublishActivityPage(server);

  gtk_test::VirtualDisplay display;
  ASSERT_TRUE(gtk_test::UseGtkBackendOn(display)) << "Xvfb or GTK did not start";
  ASSERT_TRUE(gtk_test::StartLauncherSkinWithBrowser(folder.path() + "/cef_temp/"));

  LauncherData& data = LauncherData::GetInstance();
  // The directory's address, which already names the language.
  data.activityUrl.Set(server.HttpUrl() + "activity?page=main&lang=vi");
  std::mutex mutex;
  std::vector<std::string> opened;
  data.SetPageOpener([&](const std::string& url) {
    std::lock_guard<std::mutex> lock(mutex);
    opened.push_back(url);
  });
  auto openedUrls = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    return opened;
  };

  const std::string shot = std::string(LAUNCHER_BINARY_DIR) + "/gtk_main_window_test.png";
  MainForm* form = nullptr;
  ui::UiPoint page;  // the webview's top-left corner on the screen
  std::atomic<bool> shown{false};
  uint32_t pagePixel = 0;
  uint32_t linkPixel = 0;
  std::atomic<int> toplevelsBefore{-1};
  std::atomic<int> toplevelsAfter{-1};
  std::atomic<int> browsersAtQuit{-1};
  std::string failure;
  std::thread driver;

  gtk_test::GtkUiThread ui([&](gtk_test::GtkUiThread* self) {
    form = new MainForm([&, self] {
      browsersAtQuit = nim_comp::CefManager::GetInstance()->GetBrowserCount();
      self->Quit();
    });
    ASSERT_NE(form->Create(ui::kNoWindow, "Launcher"), ui::kNoWindow);
    form->CenterWindow();
    form->ShowWindow(true, true);
    form->EnsureLayout();
    auto* webview = form->FindControlAs<nim_comp::CefControl>("webview");
    ASSERT_NE(webview, nullptr) << "the runtime runs, so the window has a browser control";
    const ui::UiRect frame = form->GetWindowRect();
    const ui::UiRect insets = form->GetShadowInsets();
    page = {frame.left + insets.left + webview->GetPos().left, frame.top + insets.top + webview->GetPos().top};
    driver = std::thread([&, self] {
      const int x = page.x;
      const int y = page.y;
      if (!gtk_test::WaitForVisibleWindow("Launcher")) {
        failure = "the window never showed";
      } else {
        // Shown once the load has ended and the page's background is on the screen.
        shown = test_support::WaitFor([&] {
          if (gtk_test::Run({"import", "-window", "root", shot}) != 0) return false;
          pagePixel = PixelOfPng(shot, x + 10, y + 150);
          linkPixel = PixelOfPng(shot, x + publisher::kActivityLinkBox[0] + 5, y + publisher::kActivityLinkBox[1] + 5);
          return pagePixel == publisher::kActivityBackground && linkPixel == publisher::kActivityLinkColour;
        });
        nbase::ThreadManager::PostTask(ui::kUiThread, [&] { toplevelsBefore = VisibleToplevels(); });
        const int linkX = x + publisher::kActivityLinkBox[0] + publisher::kActivityLinkBox[2] / 2;
        const int linkY = y + publisher::kActivityLinkBox[1] + publisher::kActivityLinkBox[3] / 2;
        if (gtk_test::Run({"xdotool", "mousemove", std::to_string(linkX), std::to_string(linkY), "click", "1"}) != 0) {
          failure = "xdotool failed";
        }
        test_support::WaitFor([&] { return !openedUrls().empty(); });
        nbase::ThreadManager::PostTask(ui::kUiThread, [&] { toplevelsAfter = VisibleToplevels(); });
        test_support::WaitFor([&] { return toplevelsAfter >= 0; });
      }
      // The launcher's close: the loop ends once the web view is gone.
      nbase::ThreadManager::PostTask(ui::kUiThread, [&] {
        if (LauncherData::GetInstance().MainWindow() != ui::kNoWindow) {
          ui::SendMessage(LauncherData::GetInstance().MainWindow(), ui::WM_CLOSE, 0, 0);
        }
      });
    });
  });
  ui.RunOnCurrentThreadWithLoop(nbase::LoopType::kUI);
  driver.join();
  nim_comp::CefManager::GetInstance()->Shutdown();
  data.SetPageOpener({});
  data.activityUrl.Set("");
  ui::GlobalManager::Shutdown();
  ui::SetWindowBackend(nullptr);

  EXPECT_EQ(failure, "");
  EXPECT_TRUE(shown);
  EXPECT_EQ(pagePixel, publisher::kActivityBackground) << "the page shows in the webview's rectangle";
  EXPECT_EQ(linkPixel, publisher::kActivityLinkColour);
  EXPECT_EQ(openedUrls(), std::vector<std::string>{publisher::kActivityLinkUrl});
  EXPECT_EQ(toplevelsAfter.load(), toplevelsBefore.load()) << "no second window appeared";
  EXPECT_EQ(browsersAtQuit.load(), 0) << "the loop ended only once no web view was alive";
}

}  // namespace
