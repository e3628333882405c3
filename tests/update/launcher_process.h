// A headless launcher that a test installs and starts as a player would: the
// build under test as "launcher.exe" in a launcher folder of its own, its
// service configuration pointing at the test's publisher, and the per-user
// folders it writes kept below the test's temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_tree.h"
#include "tests/support/temp_folder.h"
#include "tools/publisher/publisher.h"

namespace launcher_process {

// Lines the headless launcher prints.
// The main window's report once the update run has reached the idle state.
inline constexpr char kIdle[] = "launcher: state 6";
// The game's run has ended: idle (6) or in the update error (7) follows.
inline constexpr char kGameRunEnded[] = "launcher: game run ended";
// The launcher-update box: the restart question.
inline constexpr char kRestartQuestion[] = "launcher: box STRING_UPDATE_LAUNCHER";

// Installs the headless launcher as <folder>/launcher.exe (runnable) with a
// "save/setting.json" that asks the directory service at gateUrl. Returns
// the build's bytes.
inline std::string InstallHeadlessLauncher(const std::filesystem::path& folder,
                                           const std::string& gateUrl) {
  const std::string build = test_support::ReadFile(HEADLESS_LAUNCHER);
  test_support::MakeFile((folder / "launcher.exe").string(), build);
  std::filesystem::permissions(folder / "launcher.exe", std::filesystem::perms(0755));
  test_support::MakeFile((folder / "save/setting.json").string(),
                         R"({"GateURLs": [")" + gateUrl + R"("]})");
  return build;
}

// The environment of a launcher started below root: a private runtime
// folder (made here, as a login session's is), and the data and
// configuration folders, where the fonts and the registry go.
inline std::vector<std::string> LauncherEnvironment(const std::filesystem::path& root) {
  const std::filesystem::path run = root / "run";
  std::filesystem::create_directories(run);
  std::filesystem::permissions(run, std::filesystem::perms::owner_all);
  return {"XDG_RUNTIME_DIR=" + run.string(), "XDG_DATA_HOME=" + (root / "data").string(),
          "XDG_CONFIG_HOME=" + (root / "config").string()};
}

inline constexpr char kLauncherMap[] = "launcher_version_map.txt";

// A local publisher offering the headless launcher's own build (so the
// launcher stays as it is unless a test publishes more) and, once a test
// publishes it, the game in gameContent_; and that launcher installed as a
// player would, its game folder the default one.
class PublishedLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(publisher_.Start());
    const std::string build = InstallHeadlessLauncher(launcher_, publisher_.HttpUrl());
    test_support::MakeFile((launcherContent_ / "launcher.exe").string(), build);
    PublishLauncher();
    publisher::DirectoryConfig directory;
    directory.launcherDlcAddr = {publisher_.HttpUrl() + "cdn/"};
    directory.gameDlcAddr = {publisher_.HttpUrl() + "game/"};
    publisher_.SetDirectory(directory);
  }

  void PublishLauncher() {
    publisher_.PublishFolder("/cdn/", launcherContent_.string(), "1.0.30", kLauncherMap);
  }
  void PublishGame() { publisher_.PublishFolder("/game/", gameContent_.string(), "1020304_1_2"); }

  test_support::TempFolder temp_;
  std::filesystem::path root_{temp_.path()};
  std::filesystem::path launcher_{root_ / "Vandrel Launcher"};
  std::filesystem::path game_{launcher_ / "ZVK"};  // the default game folder
  std::filesystem::path launcherContent_{root_ / "launcher content"};
  std::filesystem::path gameContent_{root_ / "game content"};
  publisher::Publisher publisher_{publisher::Options{0, 0, false}};
};

}  // namespace launcher_process
