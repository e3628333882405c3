/*
 * Tests the idle state after the checks: how minute settings become timer periods, when the
 * refresh and update timers fire against a test tick count, how tracking events go out one per
 * heartbeat, and how a play request starts the game or ends in a message box. The fixture records
 * every message the main window gets on a UI thread and every box the dialog factory is asked for,
 * both under one mutex. Messages() and Boxes() first run an empty task on the UI thread, so
 * anything posted before them has been handled when they copy the records.
 */
#include "update/enter_game_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <mutex>
#include <vector>

#include "app/launcher_data.h"
#include "app/util/md5.h"
#include "kit/base/thread.h"
#include "kit/windows/window_registry.h"
#include "platform/tick.h"
#include "tests/support/failure_point.h"
#include "tests/support/file_tree.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_thread.h"
#include "tests/support/wait_for.h"
#include "tools/publisher/publisher.h"
#include "update/download_manager.h"
#include "update/exception_state.h"
#include "update/self_update.h"
#include "update/tracking.h"

namespace fs = std::filesystem;

namespace {

using test_support::UiThread;


// Only 1 to 99 minutes are taken as given; anything else falls back to the default passed in.
TEST(IdlePeriods, MinutesOneToNinetyNineElseTheDefault) {
  // 0, 100 and -5 lie outside 1..99 and give the refresh default 28800000; 1 gives 60000 and 99
  // gives 99 * 60000 = 5940000.
  const std::pair<int32_t, uint32_t> refresh[] = {
      {0, 28800000}, {100, 28800000}, {-5, 28800000}, {1, 60000}, {99, 99 * 60000}};
  for (const auto& [minutes, expected] : refresh) {
    EXPECT_EQ(PeriodFromMinutes(minutes, kDefaultRefreshPeriodMs), expected) << minutes;
  }
  // The same rule with the update default: 0 falls back to 43200000, while 2 minutes gives 120000.
  EXPECT_EQ(PeriodFromMinutes(0, kDefaultUpdatePeriodMs), 43200000u);
  EXPECT_EQ(PeriodFromMinutes(2, kDefaultUpdatePeriodMs), 120000u);
}

class EnterGameTest : public ::testing::Test {
 protected:
  // LauncherData is a process-wide instance, so every flag a test reads is reset here rather than
  // left from the previous test.
  void SetUp() override {
    ASSERT_TRUE(publisher_.Start());
    previous_ = fs::current_path();
    fs::current_path(launcher_.path());
    // The game folder's path holds blanks, so the start is exercised with such a path.
    game_ = fs::path(root_.path()) / "Program Files" / "Vandrel Online";
    fs::create_directories(game_);
    data_.setting.Update([&](LauncherSetting& s) { s.gamePath = game_.string(); });
    data_.serviceConfig.Set(ServiceConfig{});
    data_.launcherReplaced = false;
    data_.cefUpdatePending = false;
    data_.fontUpdatePending = false;
    data_.promptLauncherUpdate = true;
    data_.startGameRequested = false;
    // The tick source reads tick_, so a test moves time just by assigning it.
    platform::SetTickSourceForTesting([this] { return tick_; });
    ASSERT_TRUE(ui_.Start());
    // The window is registered on the UI thread, and its handler runs there, so it records under
    // the mutex that the test thread reads under.
    ui_.Run([this] {
      mainWindow_ = ui::RegisterWindow("Launcher", [this](uint32_t message, ui::WPARAM, ui::LPARAM) {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(message);
        return ui::LRESULT{0};
      });
    });
    data_.mainWindow = mainWindow_;
    // Each requested box and its owner window are stored side by side, so owners_[i] belongs to
    // boxes_[i].
    data_.SetDialogFactories(
        [this](ui::WindowHandle owner, const ShowMsgBoxTask& request) {
          std::lock_guard<std::mutex> lock(mutex_);
          boxes_.push_back(request);
          owners_.push_back(owner);
        },
        {});
    DownloadManager& manager = DownloadManager::GetInstance();
    manager.Init();
    // Tracking events go to the local publisher, and the queue is emptied so no earlier test's
    // events are counted.
    manager.trackUrl = publisher_.HttpUrl() + "track/json_track";
    manager.trackQueue.clear();
  }
  // Undoes SetUp step by step, restoring the shared instance, the tick source and the working
  // folder for the next test.
  void TearDown() override {
    data_.mainWindow = ui::kNoWindow;
    ui_.Run([this] { ui::UnregisterWindow(mainWindow_); });
    ui_.Stop();
    data_.SetDialogFactories({}, {});
    platform::SetTickSourceForTesting({});
    DownloadManager::GetInstance().Stop();
    fs::current_path(previous_);
  }

  std::vector<uint32_t> Messages() {
    // An empty task works as a barrier: it runs only after everything posted to the UI thread
    // before it.
    ui_.Run([] {});
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }

  std::vector<ShowMsgBoxTask> Boxes() {
    ui_.Run([] {});  // everything posted so far has run
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
  }

  LauncherData& data_ = LauncherData::GetInstance();
  publisher::Publisher publisher_;
  test_support::TempFolder launcher_;
  test_support::TempFolder root_;
  fs::path game_;
  fs::path previous_;
  // Starting at 5000 keeps room below it, so the last case of the timer test can move the tick
  // under the bases.
  uint32_t tick_ = 5000;
  UiThread ui_;
  ui::WindowHandle mainWindow_ = ui::kNoWindow;
  std::mutex mutex_;
  std::vector<uint32_t> messages_;
  std::vector<ShowMsgBoxTask> boxes_;
  std::vector<ui::WindowHandle> owners_;
};

// With 1 and 2 minutes the periods are 60000 and 120000; the track window, 180000 here, equals
// their sum in this case.
TEST_F(EnterGameTest, TimersFireOnTheirPeriodsAndTrackingPostsOnePerHeartbeat) {
  ServiceConfig config;
  config.RefreshInterval = 1;
  config.UpdateInterval = 2;
  data_.serviceConfig.Set(config);
  // refreshBase is static, so it is set to the current tick to make the refresh timer count from
  // 5000.
  EnterGameState::refreshBase = tick_;
  EnterGameState state;
  state.Enter(nullptr);
  EXPECT_EQ(state.refreshPeriod, 60000u);
  EXPECT_EQ(state.updatePeriod, 120000u);
  EXPECT_EQ(state.trackWindow, 180000u);

  // Fixed facts make each built event match the expected string; all three clicks are queued
  // before the first heartbeat.
  SetTrackFactsSourceForTesting([] { return TrackFacts{"dev", "2026-01-02", "2026-01-02 03:04:05"}; });
  for (const char* action : {"install", "play", "continue"}) UiClickTrackTask("click_button", action);
  SetTrackFactsSourceForTesting({});

  std::vector<std::string> expected;
  // After the k-th Update the publisher holds exactly the first k events, so each heartbeat sends
  // one.
  for (const char* action : {"install", "play", "continue"}) {
    expected.push_back(BuildClickEvent("click_button", action,
                                       TrackFacts{"dev", "2026-01-02", "2026-01-02 03:04:05"}));
    state.Update();
    EXPECT_EQ(publisher_.TrackEvents(), expected) << "one event per heartbeat, in order";
  }

  const auto refreshes = [this] {
    const auto all = Messages();
    return std::count(all.begin(), all.end(), static_cast<uint32_t>(WM_REFRESH_CONTENT));
  };
  // 59999 ms after the base is one short of the period: no refresh, base unchanged.
  tick_ = 5000 + 59999;
  state.Update();
  EXPECT_EQ(EnterGameState::refreshBase, 5000u);
  EXPECT_EQ(refreshes(), 0);
  // At exactly 60000 ms the refresh posts once and the base moves to the current tick, 65000.
  tick_ = 5000 + 60000;
  state.Update();
  EXPECT_EQ(EnterGameState::refreshBase, 65000u);
  EXPECT_EQ(refreshes(), 1);

  // At 125000 the update timer fires, its base moves to 125000 and the pending play request is
  // dropped.
  data_.startGameRequested = true;
  tick_ = 5000 + 120000;
  state.Update();
  EXPECT_EQ(EnterGameState::updateBase, 125000u);
  EXPECT_FALSE(data_.startGameRequested) << "the update check clears the play request";

  // A tick below the bases (the count wrapped) fires both at once.
  tick_ = 10;
  state.Update();
  EXPECT_EQ(EnterGameState::refreshBase, 10u);
  EXPECT_EQ(EnterGameState::updateBase, 10u);
}

TEST_F(EnterGameTest, StartsTheGameThroughArgvInItsFolderAndMovesGid) {
  fs::copy_file(RECORD_STUB, game_ / "KELD.exe");
  test_support::MakeFile(game_ / "version_map.txt", "{\"version\":\"1\"}");
  test_support::MakeFile(launcher_ / "save/gid.txt", "gid-42");
  std::string md5;
  uint32_t size = 0;
  // The MD5 of the game's version map is the argument the record must show.
  ASSERT_TRUE(ComputeFileMd5((game_ / "version_map.txt").string(), md5, size));
  data_.startGameRequested = true;

  EnterGameState state;
  state.Enter(nullptr);

  const fs::path record = game_ / "KELD.exe.record";
  ASSERT_TRUE(test_support::WaitFor([&] { return fs::exists(record); }));
  EXPECT_EQ(test_support::ReadFile(record), game_.string() + "\n" + md5 + "\nfds:0\n");
  EXPECT_EQ(test_support::ReadFile(game_ / "save/gid.txt"), "gid-42");
  EXPECT_FALSE(fs::exists(launcher_ / "save/gid.txt"));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Messages(), (std::vector<uint32_t>{WM_REFRESH_UI, WM_HIDE_MAIN}));
}

// Whether KELD.exe can start is the system's answer. One without its run
// bits at the start (placed by this run's apply on a mount that ignores
// modes) gets them and starts; one its owner alone may run (0744 on a mount
// with fixed modes) starts as it is. When it cannot be run (the bits do not
// take, a "noexec" mount), or the system will not start it (no format it
// knows, a "#!" line naming a missing interpreter), the play request ends
// in the box that says the game cannot be started from the folder: nothing
// started, the window back or never hidden. A missing one is no candidate:
// its start fails as before, without a box, the window back.
TEST_F(EnterGameTest, AGameTheSystemCannotRunEndsThePlayInTheCannotRunBox) {
  test_support::MakeFile(game_ / "version_map.txt", "{}");
  const fs::path executable = game_ / "KELD.exe";
  const fs::path record = game_ / "KELD.exe.record";
  const std::string stub = test_support::ReadFile(RECORD_STUB);
  // Refused at the check: a box and the window never hidden; refused by the start: a box after the
  // window was hidden and shown again; fails silently: no box, hidden then shown, the request
  // kept.
  enum Outcome { kStarts, kRefusedAtTheCheck, kRefusedByTheStart, kFailsSilently };
  struct Case {
    const char* label;
    const char* fault;
    std::string bytes;  // empty: missing
    // mode is set before the run and after is the mode expected once it ends; for example 0644
    // becomes 0755 when the run bits are given.
    fs::perms mode, after;
    Outcome outcome;
  } cases[] = {
      {"run bits given", "", stub, fs::perms(0644), fs::perms(0755), kStarts},
      {"owner may run", "ignore-modes", stub, fs::perms(0744), fs::perms(0744), kStarts},
      {"bits refused", "set-run-bits", stub, fs::perms(0644), fs::perms(0644), kRefusedAtTheCheck},
      {"bits ignored", "ignore-modes", stub, fs::perms(0644), fs::perms(0644), kRefusedAtTheCheck},
      {"no modes at all", "no-mode-changes", stub, fs::perms(0644), fs::perms(0644), kRefusedAtTheCheck},
      {"noexec mount", "noexec", stub, fs::perms(0755), fs::perms(0755), kRefusedAtTheCheck},
      {"no format", "", "neither a program nor a script\n", fs::perms(0755), fs::perms(0755),
       kRefusedByTheStart},
      {"bad interpreter", "", "#!/nonexistent/interpreter\n", fs::perms(0755), fs::perms(0755),
       kRefusedByTheStart},
      {"missing", "noexec", "", fs::perms(0), fs::perms(0), kFailsSilently},
  };
  // Each case removes the executable, the record and the moved gid, and places the launcher's gid
  // again, so no case sees another's leftovers.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(executable);
    fs::remove(record);
    fs::remove(game_ / "save/gid.txt");
    if (!c.bytes.empty()) {
      test_support::MakeFile(executable, c.bytes);
      fs::permissions(executable, c.mode);
    }
    test_support::MakeFile(launcher_ / "save/gid.txt", "gid-42");
    // Counts taken before the run let each case compare only what it caused itself.
    const size_t boxesBefore = Boxes().size();
    const size_t messagesBefore = Messages().size();
    data_.startGameRequested = true;
    {
      // The fault lasts only for this block, so the state is built, entered and destroyed while it
      // holds.
      test_support::ScopedFailurePoint fault(c.fault);
      EnterGameState state;
      state.Enter(nullptr);
    }
    const auto messages = Messages();
    const std::vector<uint32_t> sent(messages.begin() + messagesBefore, messages.end());
    const auto boxes = Boxes();
    if (!c.bytes.empty()) {
      EXPECT_EQ(fs::status(executable).permissions(), c.after);
    }
    if (c.outcome == kRefusedAtTheCheck || c.outcome == kRefusedByTheStart) {
      EXPECT_EQ(boxes.size(), boxesBefore + 1);
      // Guarded so back() is never read when no new box appeared.
      if (boxes.size() > boxesBefore) {
        EXPECT_EQ(boxes.back().titleKey, "STRING_ERROR_NOTICE");
        EXPECT_EQ(boxes.back().contentKey, "STRING_ERROR_GAME_CANNOT_RUN");
      }
      EXPECT_FALSE(data_.startGameRequested) << "the play request is cleared";
      EXPECT_FALSE(fs::exists(record));
      if (c.outcome == kRefusedAtTheCheck) {
        EXPECT_EQ(test_support::ReadFile(launcher_ / "save/gid.txt"), "gid-42");
        EXPECT_EQ(sent, std::vector<uint32_t>{WM_REFRESH_UI}) << "not hidden";
      } else {
        EXPECT_EQ(sent, (std::vector<uint32_t>{WM_REFRESH_UI, WM_HIDE_MAIN, WM_SHOW_MAIN}));
      }
      continue;
    }
    // Both the start and the silent failure keep the play request and show no box.
    EXPECT_EQ(boxes.size(), boxesBefore);
    EXPECT_TRUE(data_.startGameRequested);
    if (c.outcome == kStarts) {
      EXPECT_TRUE(test_support::WaitFor([&] { return fs::exists(record); }));
      EXPECT_EQ(sent, (std::vector<uint32_t>{WM_REFRESH_UI, WM_HIDE_MAIN}));
    } else {
      EXPECT_EQ(sent, (std::vector<uint32_t>{WM_REFRESH_UI, WM_HIDE_MAIN, WM_SHOW_MAIN}));
    }
  }
  // Cleared because the shared instance outlives this test.
  data_.startGameRequested = false;
}

// No version map exists, so no MD5 can be computed: the check-failed box has only a confirm button
// and no callback, the gid stays in the launcher folder, and the window is never hidden.
TEST_F(EnterGameTest, AnUnreadableVersionMapShowsTheCheckFailedBoxAndStartsNothing) {
  fs::copy_file(RECORD_STUB, game_ / "KELD.exe");
  test_support::MakeFile(launcher_ / "save/gid.txt", "gid-42");
  data_.startGameRequested = true;
  EnterGameState state;
  state.Enter(nullptr);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].titleKey, "STRING_ERROR_NOTICE");
  EXPECT_EQ(boxes[0].contentKey, "STRING_ERROR_CHECK_GAME_FAILED");
  EXPECT_EQ(boxes[0].noKey, "");
  EXPECT_EQ(boxes[0].yesKey, "STRING_CONFIRM");
  EXPECT_FALSE(boxes[0].callback);
  EXPECT_EQ(test_support::ReadFile(launcher_ / "save/gid.txt"), "gid-42");
  EXPECT_EQ(Messages(), std::vector<uint32_t>{WM_REFRESH_UI}) << "not hidden";
}

// A pending CEF update makes the play request ask first, with a callback box over the main window;
// clearing promptLauncherUpdate is what lets the next idle state start the game without asking
// again.
TEST_F(EnterGameTest, AWaitingLauncherUpdateIsAskedAboutOnceAndTheGameWaits) {
  fs::copy_file(RECORD_STUB, game_ / "KELD.exe");
  test_support::MakeFile(game_ / "version_map.txt", "{}");
  data_.cefUpdatePending = true;
  data_.startGameRequested = true;
  {
    EnterGameState state;
    state.Enter(nullptr);
  }
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].titleKey, "STRING_UPDATE_NOTICE");
  EXPECT_EQ(boxes[0].contentKey, "STRING_UPDATE_LAUNCHER");
  EXPECT_EQ(boxes[0].noKey, "STRING_CANCEL");
  EXPECT_EQ(boxes[0].yesKey, "STRING_CONFIRM");
  EXPECT_TRUE(boxes[0].callback);
  EXPECT_EQ(owners_[0], mainWindow_);
  EXPECT_FALSE(data_.promptLauncherUpdate);
  EXPECT_FALSE(fs::exists(game_ / "KELD.exe.record"));
  EXPECT_EQ(Messages(), (std::vector<uint32_t>{WM_REFRESH_UI, WM_SHOW_MAIN}));

  // Answered no: the next idle state starts the game.
  EnterGameState next;
  next.Enter(nullptr);
  EXPECT_TRUE(test_support::WaitFor([&] { return fs::exists(game_ / "KELD.exe.record"); }));
  EXPECT_EQ(Boxes().size(), 1u);
}

// The suffix is ":" then the reason as given, a leading blank kept, then the detail in
// parentheses; an empty detail adds no parentheses.
TEST_F(EnterGameTest, TheUpdateErrorBoxCarriesTheReasonAndDetailAfterTheLanguageText) {
  EXPECT_EQ(UpdateErrorSuffix(" md5 error", "KELD.exe"), ": md5 error(KELD.exe)");
  EXPECT_EQ(UpdateErrorSuffix("Apply Failed", " a b"), ":Apply Failed( a b)");
  EXPECT_EQ(UpdateErrorSuffix("DownloadFile URL is empty", ""), ":DownloadFile URL is empty");

  // The exception box carries that suffix after its language text, with only a confirm button.
  ExceptionState state("Apply Failed", " a.dat");
  state.Enter(nullptr);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].titleKey, "STRING_ERROR_NOTICE");
  EXPECT_EQ(boxes[0].contentKey, "STRING_ERROR_UPDATE");
  EXPECT_EQ(boxes[0].contentSuffix, ":Apply Failed( a.dat)");
  EXPECT_EQ(boxes[0].noKey, "");
  EXPECT_EQ(boxes[0].yesKey, "STRING_CONFIRM");

  // Any answer closes the main window.
  ui_.Run([&] { boxes[0].callback(0); });
  // The Run above already waited for the callback, so the messages are read directly under the
  // lock.
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_EQ(messages_.back(), static_cast<uint32_t>(WM_EXIT_MAIN));
}

// Answer 0 keeps launcherReplaced and starts nothing; answer 1 clears it, leaves
// fontUpdatePending, starts the hand-over and closes the main window, after which StartSelfUpdate
// refuses a second one.
TEST_F(EnterGameTest, AConfirmedRestartClosesTheWindowAndStartsTheOnlyHandOver) {
  // The hand-over flag is reset before and after, so no other test sees it set.
  ResetHandOverForTesting();
  data_.launcherReplaced = true;
  data_.fontUpdatePending = true;
  ui_.Run([] { EnterGameState::OnLauncherUpdateResult(0); });
  EXPECT_TRUE(data_.launcherReplaced);
  EXPECT_FALSE(HandOverStarted());

  ui_.Run([] { EnterGameState::OnLauncherUpdateResult(1); });
  EXPECT_FALSE(data_.launcherReplaced);
  EXPECT_TRUE(data_.fontUpdatePending);
  EXPECT_TRUE(HandOverStarted());
  EXPECT_FALSE(StartSelfUpdate("", true)) << "the exit starts no second hand-over";
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(messages_.back(), static_cast<uint32_t>(WM_EXIT_MAIN));
  }
  ResetHandOverForTesting();
}

// No KELD.exe exists in the game folder, so the launch fails and only WM_SHOW_MAIN is posted.
TEST_F(EnterGameTest, AGameThatCannotStartBringsTheWindowBack) {
  EXPECT_FALSE(data_.LaunchGame("0123456789abcdef0123456789abcdef"));
  EXPECT_EQ(Messages(), std::vector<uint32_t>{WM_SHOW_MAIN});
}

}  // namespace
