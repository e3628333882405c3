/*
 * Tests the ui window registry: registering windows with a handler, handles that are never reused,
 * direct sends to live windows, lookup through a property that holds a window's own handle, posted
 * messages delivered on a registered UI thread, and visibility and raising that an installed
 * activator answers. Each test unregisters the windows it registers.
 */
#include "kit/windows/window_registry.h"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <vector>

#include "kit/base/thread.h"

namespace {

// Thread 0 of the test: a registered framework thread to post messages to.
class UiThread : public nbase::FrameworkThread {
 public:
  UiThread() : nbase::FrameworkThread("ui") {}
  // Stopping in the destructor also ends the thread when an ASSERT leaves a test early.
  ~UiThread() override { Stop(); }

  // Runs fn on the UI thread and waits for it.
  template <typename F>
  void RunAndWait(F fn) {
    std::promise<void> done;
    ASSERT_TRUE(nbase::ThreadManager::PostTask(ui::kUiThread, [&] {
      fn();
      done.set_value();
    }));
    // Waiting here keeps fn and done, which the task captures by reference, alive until the task
    // has run.
    done.get_future().wait();
  }

 protected:
  // Init runs on the new thread, so kUiThread names this thread; Cleanup removes that name on
  // Stop, which is why a post after Stop fails.
  void Init() override { nbase::ThreadManager::RegisterThread(ui::kUiThread); }
  void Cleanup() override { nbase::ThreadManager::UnregisterThread(); }
};

TEST(WindowRegistry, HandlesAreUniqueAndNeverReused) {
  std::set<ui::WindowHandle> seen;
  for (int i = 0; i < 100; ++i) {
    const ui::WindowHandle window = ui::RegisterWindow("Test", nullptr);
    EXPECT_NE(window, ui::kNoWindow);
    // insert(...).second is false for a handle already seen, so any reuse after unregistering
    // fails here.
    EXPECT_TRUE(seen.insert(window).second);
    ui::UnregisterWindow(window);
    EXPECT_FALSE(ui::IsWindow(window));
  }
}

TEST(WindowRegistry, SendReachesOnlyALiveWindow) {
  std::vector<uint32_t> received;
  const ui::WindowHandle window =
      ui::RegisterWindow("Launcher", [&](uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam) {
        received.push_back(message);
        return static_cast<ui::LRESULT>(wParam) + lParam;
      });
  EXPECT_EQ(ui::GetClassName(window), "Launcher");
  // 64-bit parameters travel whole.
  EXPECT_EQ(ui::SendMessage(window, 2128, ui::WPARAM{1} << 40, 5), (ui::LRESULT{1} << 40) + 5);
  ui::UnregisterWindow(window);
  // A dead handle yields 0 without calling the handler, so received keeps only 2128.
  EXPECT_EQ(ui::SendMessage(window, 2129, 0, 0), 0);
  EXPECT_EQ(ui::GetClassName(window), "");
  EXPECT_EQ(received, std::vector<uint32_t>{2128});
}

TEST(WindowRegistry, AHandlerMayRemoveItsOwnWindow) {
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> alive = token;
  ui::WindowHandle window = ui::kNoWindow;
  // window is captured by reference because its value exists only after RegisterWindow returns;
  // token by value, so after the reset below the handler holds its only owner.
  window = ui::RegisterWindow("Test", [&window, token](uint32_t, ui::WPARAM, ui::LPARAM) {
    ui::UnregisterWindow(window);
    return ui::LRESULT{*token + 1};
  });
  token.reset();
  // The handler unregisters itself and still returns *token + 1 = 1.
  EXPECT_EQ(ui::SendMessage(window, 1, 0, 0), 1);
  EXPECT_TRUE(alive.expired()) << "the handler is released after its last message";
}

TEST(WindowRegistry, WindowIsFoundByAPropertyHoldingItsOwnHandle) {
  const ui::WindowHandle decoy = ui::RegisterWindow("Launcher", nullptr);
  const ui::WindowHandle main = ui::RegisterWindow("Launcher", nullptr);
  EXPECT_EQ(ui::FindWindowByOwnProperty("_ZVK_LAUNCHER_"), ui::kNoWindow);
  // The decoy's property holds main's handle, not its own, so the lookup still finds nothing.
  ASSERT_TRUE(ui::SetProp(decoy, "_ZVK_LAUNCHER_", main));  // names another window
  EXPECT_EQ(ui::FindWindowByOwnProperty("_ZVK_LAUNCHER_"), ui::kNoWindow);
  ASSERT_TRUE(ui::SetProp(main, "_ZVK_LAUNCHER_", main));
  EXPECT_EQ(ui::GetProp(main, "_ZVK_LAUNCHER_"), main);
  EXPECT_EQ(ui::FindWindowByOwnProperty("_ZVK_LAUNCHER_"), main);
  ui::RemoveProp(main, "_ZVK_LAUNCHER_");
  EXPECT_EQ(ui::GetProp(main, "_ZVK_LAUNCHER_"), 0u);
  EXPECT_EQ(ui::FindWindowByOwnProperty("_ZVK_LAUNCHER_"), ui::kNoWindow);
  ui::UnregisterWindow(decoy);
  ui::UnregisterWindow(main);
  EXPECT_FALSE(ui::SetProp(main, "_ZVK_LAUNCHER_", main));
}

TEST(WindowRegistry, PostedMessagesArriveInOrderOnTheUiThreadWhileTheWindowLives) {
  UiThread uiThread;
  ASSERT_TRUE(uiThread.Start());
  std::vector<ui::WPARAM> received;
  bool onUiThread = true;
  ui::WindowHandle window = ui::kNoWindow;
  uiThread.RunAndWait([&] {
    window = ui::RegisterWindow("Test", [&](uint32_t, ui::WPARAM wParam, ui::LPARAM) {
      onUiThread = onUiThread && nbase::ThreadManager::QueryThreadId() == ui::kUiThread;
      received.push_back(wParam);
      return ui::LRESULT{0};
    });
  });
  for (ui::WPARAM i = 0; i < 100; ++i) ASSERT_TRUE(ui::PostMessage(window, 1, i, 0));
  uiThread.RunAndWait([&] { ui::UnregisterWindow(window); });
  // The post succeeds because it only queues; the dead window is checked when the message arrives.
  EXPECT_TRUE(ui::PostMessage(window, 1, 1000, 0)) << "queued, then dropped on arrival";
  // Tasks run in order, so this empty task returns only after the dropped message was handled.
  uiThread.RunAndWait([] {});
  ASSERT_EQ(received.size(), 100u);
  for (ui::WPARAM i = 0; i < 100; ++i) EXPECT_EQ(received[i], i);
  EXPECT_TRUE(onUiThread);
  uiThread.Stop();
  EXPECT_FALSE(ui::PostMessage(window, 1, 0, 0)) << "no UI thread";
}

TEST(WindowRegistry, WindowsCountAsHiddenUntilTheWindowLayerSaysOtherwise) {
  const ui::WindowHandle window = ui::RegisterWindow("Test", nullptr);
  EXPECT_FALSE(ui::IsWindowVisible(window));
  ui::BringWindowToFront(window);  // nothing installed: nothing happens
  std::vector<ui::WindowHandle> raised;
  // The first function answers visibility, the second raises a window.
  ui::SetWindowActivator({[](ui::WindowHandle) { return true; },
                          [&raised](ui::WindowHandle w) { raised.push_back(w); }});
  EXPECT_TRUE(ui::IsWindowVisible(window));
  ui::BringWindowToFront(window);
  ui::UnregisterWindow(window);
  EXPECT_FALSE(ui::IsWindowVisible(window));
  // After unregistering, the window counts as hidden and is not raised, so raised holds it once.
  ui::BringWindowToFront(window);
  // Resetting leaves no activator for the tests that follow.
  ui::SetWindowActivator({});
  EXPECT_EQ(raised, std::vector<ui::WindowHandle>{window});
}

}  // namespace
