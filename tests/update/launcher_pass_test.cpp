// The launcher's own update against the local publisher: the launcher track
// downloads a new executable, browser-runtime files and a plain file, asks
// about the restart, and the confirmed restart hands over to a real process
// that puts everything in place and starts the new launcher.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>

#include "app/launcher_data.h"
#include "kit/base/thread.h"
#include "kit/windows/window_registry.h"
#include "tests/support/file_tree.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_thread.h"
#include "tests/support/wait_for.h"
#include "tools/publisher/publisher.h"
#include "update/download_manager.h"
#include "update/enter_game_state.h"
#include "update/prepare_state.h"
#include "update/self_update.h"

namespace fs = std::filesystem;

namespace {

using test_support::UiThread;


// Drives the real update states from a PrepareState on the launcher track until the hand-over
// starts, then waits for the separate hand-over process to finish and checks what it left in the
// launcher folder.
TEST(LauncherPass, UpdatesItselfAndRestartsThroughTheHandOver) {
  LauncherData& data = LauncherData::GetInstance();
  test_support::TempFolder root;
  const fs::path launcher = fs::path(root.path()) / "Vandrel Launcher";
  const fs::path content = fs::path(root.path()) / "content";
  // The installed launcher is the RECORD_STUB program; the new build is the same bytes plus a
  // marker line, so the content checks below can tell the two apart.
  const std::string stub = test_support::ReadFile(RECORD_STUB);
  const std::string newBuild = stub + "\nNEW LAUNCHER BUILD\n";
  test_support::MakeFile(launcher / "launcher.exe", stub);
  // The replaced executable is expected to end up with mode 0755, so the one being replaced is
  // given that mode first.
  fs::permissions(launcher / "launcher.exe", fs::perms(0755));
  test_support::MakeFile(content / "launcher.exe", newBuild);
  test_support::MakeFile(content / "cef/locales/vi.pak", "vi pak");
  test_support::MakeFile(content / "lang/extra.ini", "texts");

  publisher::Publisher publisher{publisher::Options{0, 0, false}};
  ASSERT_TRUE(publisher.Start());
  // Publishing also writes launcher_version_map.txt into the content folder; the installed map is
  // compared against that file at the end.
  publisher.PublishFolder("/cdn/", content.string(), "1.0.30", "launcher_version_map.txt");
  publisher::DirectoryConfig directory;
  directory.launcherDlcAddr = {publisher.HttpUrl() + "cdn/"};
  directory.gameDlcAddr = {publisher.HttpUrl() + "cdn/"};
  publisher.SetDirectory(directory);

  // The launcher folder becomes the working directory for the run, and the old one is restored at
  // the very end.
  const fs::path previous = fs::current_path();
  fs::current_path(launcher);
  ServiceConfig config;
  config.GateURLs = {publisher.HttpUrl()};
  data.serviceConfig.Set(config);
  // LauncherData is a shared singleton, so flags left by an earlier test are cleared;
  // promptLauncherUpdate is set so the restart question is asked.
  data.versionMaps.clear();
  data.launcherReplaced = false;
  data.cefUpdatePending = false;
  data.fontUpdatePending = false;
  data.promptLauncherUpdate = true;
  data.resourcesChanged = 0;
  // Clears any earlier hand-over so HandOverStarted begins false.
  ResetHandOverForTesting();
  DownloadManager::GetInstance().Init();

  // The main window and a message box that answers "confirm".
  UiThread ui;
  ASSERT_TRUE(ui.Start());
  ui::WindowHandle main = ui::kNoWindow;
  ui.Run([&] {
    main = ui::RegisterWindow("Launcher", [](uint32_t, ui::WPARAM, ui::LPARAM) { return 0; });
  });
  data.mainWindow = main;
  std::vector<std::string> asked;
  data.SetDialogFactories(
      [&](ui::WindowHandle, const ShowMsgBoxTask& request) {
        asked.push_back(request.contentKey);
        // The answer is posted to the UI thread rather than called inline, so it arrives on a
        // later heartbeat through the empty ui.Run in the loop below.
        nbase::ThreadManager::PostTask(kUiThreadId, [callback = request.callback] { callback(1); });
      },
      {});

  data.SetState(new PrepareState(kLauncherTrack));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Each pass is one heartbeat: the state's Update, the transfer pump, and a UI round that runs
  // posted tasks; the deadline bounds a broken build to 30 seconds.
  while (!HandOverStarted() && std::chrono::steady_clock::now() < deadline) {
    data.UpdateState();
    DownloadManager::GetInstance().Update();
    ui.Run([] {});
  }
  ASSERT_TRUE(HandOverStarted());
  EXPECT_EQ(asked, std::vector<std::string>{"STRING_UPDATE_LAUNCHER"});
  // This is checked before the hand-over has finished, which shows the plain file did not wait for
  // the restart.
  EXPECT_EQ(test_support::ReadFile(launcher / "lang/extra.ini"), "texts") << "plain files are placed at once";

  const fs::path record = launcher / "launcher.exe.record";
  // The hand-over runs in another process, so the test polls until the stub has written its record
  // and launcher_temp.exe is gone.
  ASSERT_TRUE(test_support::WaitFor(
      [&] { return fs::exists(record) && !fs::exists(launcher / "launcher_temp.exe"); }));
  EXPECT_EQ(test_support::ReadFile(launcher / "launcher.exe"), newBuild);
  struct stat info {};
  ASSERT_EQ(::stat((launcher / "launcher.exe").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  EXPECT_EQ(test_support::ReadFile(launcher / "cef/locales/vi.pak"), "vi pak");
  EXPECT_FALSE(fs::exists(launcher / "update/cef_update.txt"));
  EXPECT_EQ(test_support::ReadFile(record), launcher.string() + "\nfds:0\n");
  EXPECT_EQ(test_support::ReadFile(launcher / "launcher_version_map.txt"),
            test_support::ReadFile(content / "launcher_version_map.txt"));

  // The window and the dialog factories are detached before the UI thread stops, and the working
  // directory is put back last.
  data.mainWindow = ui::kNoWindow;
  data.SetDialogFactories({}, {});
  ui.Run([&] { ui::UnregisterWindow(main); });
  ui.Stop();
  data.ClearState();
  data.versionMaps.clear();
  DownloadManager::GetInstance().Stop();
  ResetHandOverForTesting();
  fs::current_path(previous);
}

}  // namespace
