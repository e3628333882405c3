// The player's road through the real launcher in this process: the UI
// thread with the main window, the worker with the update engine, and the
// local publisher serving a small game. Headless; the window is driven by
// control name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/launcher_data.h"
#include "app/main_thread.h"
#include "app/util/md5.h"
#include "kit/base/thread.h"
#include "kit/skin/global_manager.h"
#include "kit/headless/headless.h"
#include "kit/headless/headless_backend.h"
#include "kit/windows/window_registry.h"
#include "tests/support/failure_point.h"
#include "tests/support/file_tree.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_for.h"
#include "tests/ui/dialog_fixture.h"
#include "tests/ui/notice_box.h"
#include "tools/publisher/publisher.h"
#include "ui/asset_pages.h"
#include "ui/main_form.h"
#include "ui/msg_box.h"
#include "ui/size_text.h"
#include "update/update_engine.h"

namespace fs = std::filesystem;

namespace {

// What the download page showed right after each of its notices.
struct Seen {
  uint32_t message;
  std::string info, speed, time;
};

// The main window, with a record of what it showed.
class ObservedMainForm : public MainForm {
 public:
  ui::LRESULT HandleMessage(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam) override {
    const ui::LRESULT result = MainForm::HandleMessage(message, wParam, lParam);
    if (message == WM_DOWNLOAD_PROGRESS || message == WM_DOWNLOAD_SPEED || message == WM_REFRESH_UI) {
      Seen seen{message, Text("text_download_info"), Text("text_download_speed"), Text("text_download_time")};
      if (message == WM_REFRESH_UI) {
        auto* tabs = FindControlAs<ui::TabBox>("tab_assets");
        seen.info = tabs ? std::to_string(tabs->GetCurSel()) : "";
      }
      std::lock_guard<std::mutex> lock(mutex);
      log.push_back(seen);
    }
    return result;
  }
  std::string Text(const char* name) const {
    auto* label = FindControlAs<ui::Label>(name);
    return label ? label->GetText() : std::string();
  }

  std::mutex mutex;
  std::vector<Seen> log;
};

class MainWindowRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(publisher_.Start());
    const fs::path root = root_.path();
    launcherDir_ = root / "Vandrel Launcher";
    gameDir_ = root / "Games" / "Vandrel Online";  // not there yet
    const fs::path game = root / "published game";
    const fs::path launcher = root / "published launcher";
    fs::create_directories(launcher);
    fs::create_directories(launcherDir_ / "save");
    fs::create_directories(game);
    fs::copy_file(RECORD_STUB, game / "KELD.exe");
    fs::permissions(game / "KELD.exe", fs::perms(0755));
    std::string level(6 << 20, '\0');
    for (size_t i = 0; i < level.size(); ++i) level[i] = static_cast<char>((i * 2654435761u) >> 13);
    test_support::MakeFile((game / "KELD_Data/level0").string(), level);
    gameBytes_ = fs::file_size(game / "KELD.exe") + level.size();
    publisher_.PublishFolder("/game/", game.string(), "1020304_1_2");
    publisher_.PublishFolder("/launcher/", launcher.string(), "1.0.29", "launcher_version_map.txt");
    publisher::DirectoryConfig directory;
    directory.launcherDlcAddr = {publisher_.HttpUrl() + "launcher/"};
    directory.gameDlcAddr = {publisher_.HttpUrl() + "game/"};
    publisher_.SetDirectory(directory);

    std::ofstream(launcherDir_ / "save/setting.json")
        << R"({"GateURLs": [")" << publisher_.HttpUrl() << R"("], "TrackURL": ")" << publisher_.HttpUrl()
        << R"(track/json_track?token=local"})";
    // A speed limit makes the download last long enough to report its
    // speed at least once, also with the small stub of an optimised build.
    std::ofstream(launcherDir_ / "save/EnvConfig.json")
        << R"({"languageType": 5, "gamePath": ")" << gameDir_.string()
        << R"(", "closeToHide": false, "downloadLimit": true, "downloadSpeed": 4096, "automaticStart": false})";
    cwd_ = std::make_unique<test_support::ScopedWorkingDir>(launcherDir_.string());
    ui::InstallHeadlessBackend();
  }

  void TearDown() override {
    if (launcher_.joinable()) {
      const ui::WindowHandle window = LauncherData::GetInstance().MainWindow();
      if (window != ui::kNoWindow) ui::PostMessage(window, WM_EXIT_MAIN, 0, 0);
      launcher_.join();
    }
    cwd_.reset();
    ui::SetWindowBackend(nullptr);
  }

  // Runs the launcher's UI thread (and through it the worker) as the entry
  // does, until its main window closes.
  void StartLauncher() {
    std::promise<void> created;
    launcher_ = std::thread([this, &created] {
      MainThreadHooks hooks;
      hooks.makeWorkerEngine = [] { return std::make_unique<UpdateEngine>(); };
      hooks.startUiKit = [] {
        ui::GlobalManager::SetSystemFontFamilies("Noto Sans", "Noto Sans", "Noto Sans");
        ui::GlobalManager::Startup("resources/", nullptr, false, "themes/default", "vi");
      };
      hooks.shutdownUiKit = [] { ui::GlobalManager::Shutdown(); };
      hooks.createMainWindow = [this, &created] {
        // As MainForm::CreateAndShow, with the observing subclass.
        auto form = std::make_unique<ObservedMainForm>();
        if (form->Create(ui::kNoWindow, "Launcher") != ui::kNoWindow) {
          form_ = form.release();
          form_->CenterWindow();
          form_->ShowWindow(true, true);
          driver_ = std::make_unique<ui::HeadlessDriver>(form_);
        }
        created.set_value();
      };
      MainThread mainThread(std::move(hooks));
      mainThread.Run();
      driver_.reset();
    });
    created.get_future().wait();
    ASSERT_NE(form_, nullptr);
  }

  // Runs fn on the launcher's UI thread and waits for it.
  void OnUi(const std::function<void()>& fn) {
    std::promise<void> done;
    ASSERT_TRUE(nbase::ThreadManager::PostTask(kUiThreadId, [&] {
      fn();
      done.set_value();
    }));
    done.get_future().wait();
  }
  // Whether the game button reads textId and takes clicks.
  bool ButtonReads(const char* textId) {
    bool reads = false;
    OnUi([&] {
      auto* button = form_->FindControlAs<ui::Button>("btn_game");
      reads = button && button->IsEnabled() && button->GetTextId() == textId;
    });
    return reads;
  }
  bool WindowVisible() {
    bool visible = false;
    OnUi([&] { visible = form_->IsWindowVisible(); });
    return visible;
  }
  std::vector<Seen> Log() {
    std::lock_guard<std::mutex> lock(form_->mutex);
    return form_->log;
  }
  bool GameStarted() const { return fs::exists(gameDir_ / "KELD.exe.record"); }
  // How the game was started: its working folder, the MD5 of its version
  // map as its one argument, nothing inherited.
  std::string ExpectedStartRecord() const {
    std::string md5;
    uint32_t size = 0;
    EXPECT_TRUE(ComputeFileMd5((gameDir_ / "version_map.txt").string(), md5, size));
    return gameDir_.string() + "\n" + md5 + "\nfds:0\n";
  }
  bool Tracked(const std::string& action) const {
    for (const std::string& event : publisher_.TrackEvents()) {
      if (event.find("\"action\":\"" + action + "\"") != std::string::npos) return true;
    }
    return false;
  }

  // The panel went from the check page to the download page, which showed
  // the whole game's progress, the speed and the time left.
  void ExpectDownloadShown() {
    std::string done, speedPrefix, timePrefix;
    OnUi([&] {
      const std::string total = FormatSizeText(gameBytes_);
      done = ui::FillPlaceholder(ui::MultiLanguage::GetStringViaID("STRING_DOWNLOAD_ASSET"),
                                 "100.00% (" + total + "/" + total + ")");
      speedPrefix = ui::FillPlaceholder(ui::MultiLanguage::GetStringViaID("STRING_DOWNLOAD_SPEED"), "");
      timePrefix = ui::FillPlaceholder(ui::MultiLanguage::GetStringViaID("STRING_DOWNLOAD_TIME"), "");
    });
    speedPrefix = speedPrefix.substr(0, speedPrefix.find("/S"));
    bool checkShown = false, downloadShown = false, finalProgress = false, speedShown = false;
    for (const Seen& seen : Log()) {
      if (seen.message == WM_REFRESH_UI && seen.info == "3") checkShown = true;
      if (seen.message == WM_REFRESH_UI && seen.info == "2" && checkShown) downloadShown = true;
      if (seen.message == WM_DOWNLOAD_PROGRESS && seen.info == done) finalProgress = true;
      if (seen.message == WM_DOWNLOAD_SPEED && seen.speed.rfind(speedPrefix, 0) == 0 &&
          seen.time.rfind(timePrefix, 0) == 0 && seen.time.size() > timePrefix.size())
        speedShown = true;
    }
    EXPECT_TRUE(checkShown);
    EXPECT_TRUE(downloadShown);
    EXPECT_TRUE(finalProgress) << done;
    EXPECT_TRUE(speedShown);
  }

  test_support::TempFolder root_;
  fs::path launcherDir_, gameDir_;
  uint64_t gameBytes_ = 0;
  publisher::Publisher publisher_{publisher::Options{0, 0, false}};
  std::unique_ptr<test_support::ScopedWorkingDir> cwd_;
  std::thread launcher_;
  ObservedMainForm* form_ = nullptr;             // UI thread only, while it lives
  std::unique_ptr<ui::HeadlessDriver> driver_;  // UI thread only
};

TEST_F(MainWindowRoad, GetDownloadsTheGameAndStartsIt) {
  StartLauncher();
  // The launcher's own check ends: the game is missing, so it offers to get it.
  ASSERT_TRUE(test_support::WaitFor([&] { return ButtonReads("STRING_GET_GAME"); }));
  OnUi([&] {
    EXPECT_EQ(form_->FindControlAs<ui::TabBox>("tab_assets")->GetCurSel(), 1);
    EXPECT_EQ(driver_->GetText("text_set_path"), gameDir_.string());
    ASSERT_TRUE(driver_->Click("btn_game"));
  });
  EXPECT_TRUE(fs::is_directory(gameDir_)) << "GET creates the game folder";

  ASSERT_TRUE(test_support::WaitFor([&] { return GameStarted(); }));
  EXPECT_EQ(test_support::ReadFile((gameDir_ / "KELD.exe.record").string()), ExpectedStartRecord());
  EXPECT_TRUE(test_support::WaitFor([&] { return !WindowVisible(); })) << "hidden while the game runs";
  EXPECT_TRUE(test_support::WaitFor([&] { return Tracked("install"); }));

  // The panel went from the check page to the download page, which showed
  // the progress and the speed.
  ExpectDownloadShown();
}

}  // namespace

namespace {

TEST_F(MainWindowRoad, SetPathInstallsWithoutStartingThenStartStarts) {
  fs::create_directories(gameDir_);  // empty
  StartLauncher();
  ASSERT_TRUE(test_support::WaitFor([&] { return ButtonReads("STRING_GET_GAME"); }));
  OnUi([&] { ASSERT_TRUE(driver_->Click("btn_set_path")); });

  // The install-path dialog over the main window, confirmed.
  ui::WindowImplBase* dialog = nullptr;
  ASSERT_TRUE(test_support::WaitFor([&] {
    OnUi([&] { dialog = ui::WindowImplBase::FromHandle(ui::FindWindowByClassName("SetupPathForm")); });
    return dialog != nullptr;
  }));
  OnUi([&] {
    EXPECT_EQ(dialog->GetOwner(), form_);
    ui::HeadlessDriver driver(dialog);
    EXPECT_EQ(driver.GetText("text_set_path"), gameDir_.string());
    ASSERT_TRUE(driver.Click("btn_ok"));
  });

  // The installation runs to its end; the game does not start by itself.
  ASSERT_TRUE(test_support::WaitFor([&] { return ButtonReads("STRING_START_GAME"); }));
  EXPECT_TRUE(fs::exists(gameDir_ / "KELD.exe"));
  EXPECT_TRUE(fs::exists(gameDir_ / "version_map.txt"));
  EXPECT_TRUE(WindowVisible()) << "a start would have hidden the window right after this refresh";
  EXPECT_FALSE(GameStarted());
  ExpectDownloadShown();
  EXPECT_TRUE(test_support::WaitFor([&] { return Tracked("install"); }));

  // START checks the installation again and starts the game.
  OnUi([&] { ASSERT_TRUE(driver_->Click("btn_game")); });
  ASSERT_TRUE(test_support::WaitFor([&] { return GameStarted(); }));
  EXPECT_EQ(test_support::ReadFile((gameDir_ / "KELD.exe.record").string()), ExpectedStartRecord());
  EXPECT_TRUE(test_support::WaitFor([&] { return !WindowVisible(); }));
  EXPECT_TRUE(test_support::WaitFor([&] { return Tracked("play"); }));
}

}  // namespace

namespace {

// An installed game in a folder that can no longer be written (a read-only
// mount: here the folder's check finds it so, and the run's pending map
// cannot be written either) and a newer version published: START checks
// the game, finds files to place and refuses before any byte, with the
// invalid-folder box over the main window. The window is idle again and
// the game not started. Once the folder takes files, START updates and
// plays.
TEST_F(MainWindowRoad, StartRefusesAnUpdateTheGameFolderCannotTake) {
  const fs::path published = fs::path(root_.path()) / "published game";
  fs::create_directories(gameDir_.parent_path());
  fs::copy(published, gameDir_, fs::copy_options::recursive);  // installed, up to date
  test_support::MakeFile((published / "KELD_Data/level0").string(), "level zero, patched");
  fs::remove(published / "version_map.txt");
  publisher_.PublishFolder("/game/", published.string(), "1020304_1_3");
  std::mutex mutex;
  std::vector<std::pair<ui::WindowHandle, ShowMsgBoxTask>> boxes;
  LauncherData::GetInstance().SetDialogFactories(
      [&](ui::WindowHandle owner, const ShowMsgBoxTask& request) {
        {
          std::lock_guard<std::mutex> lock(mutex);
          boxes.emplace_back(owner, request);
        }
        MsgBox::Show(owner, request);
      },
      {});
  auto boxCount = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    return boxes.size();
  };
  auto gameRequests = [&] {
    size_t count = 0;
    for (const auto& request : publisher_.Requests()) {
      count += request.path.rfind("/game/", 0) == 0 && request.path != "/game/version_map.txt";
    }
    return count;
  };
  {
    std::optional<test_support::ScopedFailurePoint> readOnly(std::in_place, "write-in-folder");
    std::optional<test_support::BlockedFile> noPendingMap(std::in_place, (gameDir_ / "tmp_version_map.txt").string());
    StartLauncher();
    ASSERT_TRUE(test_support::WaitFor([&] { return ButtonReads("STRING_START_GAME"); }));
    OnUi([&] { ASSERT_TRUE(driver_->Click("btn_game")); });
    ASSERT_TRUE(test_support::WaitFor([&] { return boxCount() == 1; }));
    ASSERT_TRUE(test_support::WaitFor([&] { return ButtonReads("STRING_START_GAME"); }));
    EXPECT_EQ(gameRequests(), 0u) << "nothing downloaded";
    EXPECT_FALSE(GameStarted());
    EXPECT_TRUE(WindowVisible());
    EXPECT_EQ(test_support::ReadFile((gameDir_ / "KELD_Data/level0").string()).size(), 6u << 20);
    {
      std::lock_guard<std::mutex> lock(mutex);
      EXPECT_EQ(boxes[0].first, form_->GetHWND());
      ui_test::ExpectNoticeBox(boxes[0].second, "STRING_ERROR_INVALID_DISKSPACE");
    }
    // As the player sees it: the box over the idle window, then the window.
    const std::string renders = LAUNCHER_BINARY_DIR "/main_form_renders";
    fs::create_directories(renders);
    OnUi([&] {
      EXPECT_EQ(form_->FindControlAs<ui::TabBox>("tab_assets")->GetCurSel(), 0);
      auto* box = ui::WindowImplBase::FromHandle(ui::FindWindowByClassName("MsgBox"));
      ASSERT_NE(box, nullptr);
      ui_test::SaveRenderOver(form_, {box}, renders + "/start_refused_box.png");
      EXPECT_TRUE(ui::HeadlessDriver(box).Click("btn_yes"));
    });
    ASSERT_TRUE(test_support::WaitFor([&] {
      bool enabled = false;
      OnUi([&] { enabled = form_->IsWindowEnabled() && ui::FindWindowByClassName("MsgBox") == ui::kNoWindow; });
      return enabled;
    }));
    OnUi([&] {
      driver_->Render();
      EXPECT_TRUE(driver_->SavePng(renders + "/start_refused.png"));
    });
  }

  OnUi([&] { ASSERT_TRUE(driver_->Click("btn_game")); });
  ASSERT_TRUE(test_support::WaitFor([&] { return GameStarted(); }));
  EXPECT_EQ(test_support::ReadFile((gameDir_ / "KELD_Data/level0").string()), "level zero, patched");
  EXPECT_EQ(boxCount(), 1u);
  LauncherData::GetInstance().SetDialogFactories({}, {});
}

}  // namespace
