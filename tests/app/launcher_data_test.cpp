/*
 * Tests for the LauncherData singleton: how it decides that the game is installed, how it marks
 * its main window with a property, and how its published state snapshot stays consistent while
 * another thread replaces the state. Every test shares the one instance, so each restores what it
 * changes: the setting is saved and set back, the windows are unregistered, and the state is
 * cleared at the end.
 */
#include "app/launcher_data.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>
#include <utility>

#include "kit/windows/window_registry.h"
#include "tests/support/temp_folder.h"

namespace {

using test_support::TempFolder;
using test_support::WriteFile;

TEST(LauncherData, GameIsInstalledOnlyWithARegularKeldExe) {
  TempFolder withGame;
  TempFolder withDirectory;
  TempFolder empty;
  ASSERT_TRUE(WriteFile(withGame / "KELD.exe", "MZ"));
  std::filesystem::create_directory(withDirectory / "KELD.exe");
  LauncherData& data = LauncherData::GetInstance();
  // The shared setting is saved here and set back at the end so that other tests see it unchanged.
  const LauncherSetting saved = data.setting.Get();

  struct Case {
    std::string gamePath;
    std::string folder;
    bool installed;
  };
  // A non-empty folder argument takes precedence over gamePath. Only a regular file named KELD.exe
  // in the chosen folder counts, and a trailing slash on gamePath is accepted.
  const Case cases[] = {
      {"", "", false},  // never the current folder
      {withGame.path(), "", true},
      {withGame.path() + "/", "", true},
      {"", withGame.path(), true},
      {empty.path(), withGame.path(), true},
      {withGame.path(), empty.path(), false},
      {withDirectory.path(), "", false},  // a folder named KELD.exe is no game
      {"", withGame / "missing", false},
  };
  for (const Case& c : cases) {
    data.setting.Update([&](LauncherSetting& s) { s.gamePath = c.gamePath; });
    EXPECT_EQ(data.IsGameInstalled(c.folder), c.installed)
        << "gamePath=" << c.gamePath << " folder=" << c.folder;
  }
  data.setting.Set(saved);
}

TEST(LauncherData, MainWindowCarriesTheInstancePropertyWhileSet) {
  LauncherData& data = LauncherData::GetInstance();
  const ui::WindowHandle first = ui::RegisterWindow("Launcher", nullptr);
  const ui::WindowHandle second = ui::RegisterWindow("Launcher", nullptr);
  data.SetMainWindow(first);
  EXPECT_EQ(data.MainWindow(), first);
  // Only the current main window carries the property: setting another window clears it from the
  // first, and kNoWindow clears it entirely.
  EXPECT_EQ(ui::FindWindowByOwnProperty("_ZVK_LAUNCHER_"), first);
  data.SetMainWindow(second);
  EXPECT_EQ(ui::GetProp(first, "_ZVK_LAUNCHER_"), 0u);
  EXPECT_EQ(ui::FindWindowByOwnProperty("_ZVK_LAUNCHER_"), second);
  data.SetMainWindow(ui::kNoWindow);
  EXPECT_EQ(data.MainWindow(), ui::kNoWindow);
  EXPECT_EQ(ui::FindWindowByOwnProperty("_ZVK_LAUNCHER_"), ui::kNoWindow);
  ui::UnregisterWindow(first);
  ui::UnregisterWindow(second);
  data.OpenPage("Privacy");  // no window: nothing opens, nothing fails
}

// A minimal State whose type comes from the template argument and whose transitions do nothing,
// used only to publish pairs of type and track.
template <StateType kType>
class FakeState : public State {
 public:
  using State::State;
  StateType GetType() const override { return kType; }
  void Enter(State*) override {}
  void Update() override {}
  void Exit(State*) override {}
};

TEST(LauncherData, StateSnapshotIsNeverReadTorn) {
  LauncherData& data = LauncherData::GetInstance();
  std::atomic<bool> stop{false};
  // Thread 1's role: alternate between two states of different type and
  // track, publishing each.
  std::thread worker([&] {
    for (int i = 0; i < 20000; ++i) {
      data.SetState(new FakeState<kPrepareState>(kLauncherTrack));
      data.SetState(new FakeState<kEnterGameState>(kGameTrack));
    }
    data.ClearState();
    stop = true;
  });
  // {-1, 0} is the snapshot with no state. Each other pair comes from a single state, so a mixed
  // pair would mean the type and the track were read from different states.
  const std::set<std::pair<int32_t, int32_t>> allowed = {
      {-1, 0}, {kPrepareState, kLauncherTrack}, {kEnterGameState, kGameTrack}};
  int reads = 0;
  // Reads go on until the worker finishes, and happen at least once even if the worker finishes
  // first.
  while (!stop || reads == 0) {
    const StateSnapshot snapshot = data.stateSnapshot.load();
    ASSERT_TRUE(allowed.count({snapshot.type, snapshot.track}))
        << snapshot.type << "/" << snapshot.track;
    ++reads;
  }
  worker.join();
  // After ClearState the snapshot shows no state and no update running.
  EXPECT_EQ(data.stateSnapshot.load().type, -1);
  EXPECT_FALSE(data.stateSnapshot.load().UpdateRunning());
}

}  // namespace
