// A headless launcher that a test installs and starts as a player would: the
// build under test as "launcher.exe" in a launcher folder of its own, its
// service configuration pointing at the test's publisher, and the per-user
// folders it writes kept below the test's temporary folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_tree.h"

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

}  // namespace launcher_process
