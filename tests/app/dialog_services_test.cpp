/*
 * Tests how LauncherData's message and options boxes reach the dialog factories: the owner each
 * request gets and when the factory runs on the UI thread.
 */
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "app/launcher_data.h"
#include "kit/base/thread.h"
#include "kit/windows/window_registry.h"
#include "tests/support/ui_thread.h"

namespace {

using test_support::UiThread;

// LauncherData is a singleton, so every test sets mainWindow and the factories here and clears
// them again in TearDown.
class DialogServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ui_.Start());
    ui_.Run([this] {
      // Both windows are registered on the UI thread with procedures that do nothing; only their
      // handles matter as owners.
      main_ = ui::RegisterWindow("Launcher", [](uint32_t, ui::WPARAM, ui::LPARAM) { return 0; });
      settings_ = ui::RegisterWindow("SettingForm", [](uint32_t, ui::WPARAM, ui::LPARAM) { return 0; });
    });
    data_.mainWindow = main_;
    // The factories only record the owner and the request, so the tests read what would have been
    // shown.
    data_.SetDialogFactories(
        [this](ui::WindowHandle owner, const ShowMsgBoxTask& request) {
          owners_.push_back(owner);
          boxes_.push_back(request);
        },
        [this](ui::WindowHandle owner, const ShowOptionsBoxTask& request) {
          owners_.push_back(owner);
          options_.push_back(request);
        });
  }
  void TearDown() override {
    data_.mainWindow = ui::kNoWindow;
    // The windows are unregistered on the UI thread before it stops, and the factories are cleared
    // afterwards.
    ui_.Run([this] {
      ui::UnregisterWindow(main_);
      ui::UnregisterWindow(settings_);
    });
    ui_.Stop();
    data_.SetDialogFactories({}, {});
  }

  LauncherData& data_ = LauncherData::GetInstance();
  UiThread ui_;
  ui::WindowHandle main_ = ui::kNoWindow;
  ui::WindowHandle settings_ = ui::kNoWindow;
  // Touched on thread 0 only, read after Run.
  std::vector<ui::WindowHandle> owners_;
  std::vector<ShowMsgBoxTask> boxes_;
  std::vector<ShowOptionsBoxTask> options_;
};

TEST_F(DialogServicesTest, ARequestFromTheUiThreadShowsOnlyAfterTheCallerReturned) {
  size_t seenInHandler = 99;
  // Called on the UI thread itself, ShowMsgBox must queue the request; seenInHandler stays 0 until
  // this task has returned.
  ui_.Run([&] {
    data_.ShowMsgBox(ui::kNoWindow, "T", "C", "N", "Y", [](int32_t) {});
    seenInHandler = boxes_.size();
  });
  // The empty task lets the queued request run before the checks read the recorded boxes.
  ui_.Run([] {});
  EXPECT_EQ(seenInHandler, 0u);
  ASSERT_EQ(boxes_.size(), 1u);
  // An owner of kNoWindow is replaced by the main window.
  EXPECT_EQ(owners_[0], main_);
  EXPECT_EQ(boxes_[0].titleKey, "T");
  EXPECT_EQ(boxes_[0].contentKey, "C");
  EXPECT_EQ(boxes_[0].noKey, "N");
  EXPECT_EQ(boxes_[0].yesKey, "Y");
}

TEST_F(DialogServicesTest, OwnerRules) {
  // A live owner is kept, an unregistered one becomes the main window, and with no main window
  // both the message box and the options box are dropped, leaving two owners.
  data_.ShowMsgBox(settings_, "T", "C", "", "Y", {});  // its own owner
  ui_.Run([] {});
  ui_.Run([this] { ui::UnregisterWindow(settings_); });
  data_.ShowMsgBox(settings_, "T", "C", "", "Y", {});  // gone: the main window
  ui_.Run([] {});
  data_.mainWindow = ui::kNoWindow;
  data_.ShowMsgBox(ui::kNoWindow, "T", "C", "", "Y", {});  // no owner: dropped
  data_.ShowOptionsBox("STRING_SHUT_OPTION_NOTICE", "shutdown_options",
                       {"STRING_SHUT_OPTION_TRAYICON", "STRING_SHUT_OPTION_EXIT"},
                       "STRING_CONFIRM", {});
  ui_.Run([] {});
  EXPECT_EQ(owners_, (std::vector<ui::WindowHandle>{settings_, main_}));

  data_.mainWindow = main_;
  data_.ShowOptionsBox("STRING_SHUT_OPTION_NOTICE", "shutdown_options",
                       {"STRING_SHUT_OPTION_TRAYICON", "STRING_SHUT_OPTION_EXIT"},
                       "STRING_CONFIRM", {});
  ui_.Run([] {});
  ASSERT_EQ(options_.size(), 1u);
  EXPECT_EQ(options_[0].groupName, "shutdown_options");
  EXPECT_EQ(options_[0].optionKeys.size(), 2u);
  // selectedIndex starts at the first option.
  EXPECT_EQ(options_[0].selectedIndex, 0);
  EXPECT_EQ(owners_.back(), main_);
}

}  // namespace
