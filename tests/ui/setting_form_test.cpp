// The settings window on the headless backend, over a stand-in main window,
// with the shipped skins: opening, tabs and scrolling, keys, confirm and
// cancel, the speed field, the pages' buttons and their actions.
#include "ui/setting_form.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/settings.h"
#include "kit/windows/folder_browser.h"
#include "kit/skin/global_manager.h"
#include "kit/headless/headless.h"
#include "kit/headless/headless_backend.h"
#include "kit/controls/rich_edit.h"
#include "platform/autostart.h"
#include "platform/executable_path.h"
#include "platform/files.h"
#include "platform/resources.h"
#include "tests/support/config_home.h"
#include "tests/support/failure_point.h"
#include "tests/support/file_tree.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_thread.h"
#include "tests/support/wait_for.h"
#include "tests/ui/notice_box.h"
#include "ui/setting_components.h"
#include "update/download_manager.h"
#include "update/version_map.h"

namespace {

using SettingComponents::CommittedSpeed;
using SettingComponents::TypedSpeedText;
using test_support::ReadFile;

// Stands in for the main window: the owner the settings window covers.
class OwnerWindow : public ui::WindowImplBase {
 public:
  std::string GetSkinFolder() override { return "main"; }
  std::string GetWindowClassName() const override { return "OwnerWindow"; }

 protected:
  bool ReadSkin(std::string* bytes, std::string* path) override {
    *path = "owner";
    *bytes = R"(<?xml version="1.0" encoding="UTF-8"?><Window size="1340,750" shadowattached="false"><Box bkcolor="white"/></Window>)";
    return true;
  }
};

// What reached the layers the window talks to.
struct Recorded {
  std::mutex mutex;
  std::vector<int64_t> speedLimits;  // posted to thread 1
  std::vector<std::pair<std::string, std::string>> settingChanges;  // auto-start, close choice
  std::vector<ShowMsgBoxTask> boxes;
};

class SettingFormTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ui::GlobalManager::SetSystemFontFamilies("Noto Sans", "Noto Sans", "Noto Sans");
    ASSERT_TRUE(ui::GlobalManager::OpenResZip(platform::FindResource("RESOURCES", 129)));
    ui::GlobalManager::Startup("resources\\", {}, false, "themes\\default", "vi");
    std::filesystem::create_directories(kRenders);
  }
  static void TearDownTestSuite() { ui::GlobalManager::Shutdown(); }

  void SetUp() override {
    LauncherSetting setting;
    setting.gamePath = launcher_ / "game";
    data().setting.Set(setting);
    data().stateSnapshot = StateSnapshot{};
    data().launcherVersion.Set("1.0.29");
    data().gameVersionText.Set("2.3.0.1");
    data().startGameRequested = true;
    SettingsHooks hooks;
    hooks.applySpeedLimit = [this](int64_t limit) {
      std::lock_guard<std::mutex> lock(recorded_.mutex);
      recorded_.speedLimits.push_back(limit);
    };
    hooks.trackSettingChange = [this](const std::string& autoStart, const std::string& closeChoice) {
      std::lock_guard<std::mutex> lock(recorded_.mutex);
      recorded_.settingChanges.emplace_back(autoStart, closeChoice);
    };
    SetSettingsHooks(std::move(hooks));
    data().SetDialogFactories(
        [this](ui::WindowHandle, const ShowMsgBoxTask& request) {
          std::lock_guard<std::mutex> lock(recorded_.mutex);
          recorded_.boxes.push_back(request);
        },
        {});
    backend_ = ui::InstallHeadlessBackend();
    backend_->SetAnimationPump(false);
    ASSERT_TRUE(ui_.Start());
    ASSERT_TRUE(worker_.Start());
    Run([&] {
      owner_ = new OwnerWindow();
      ASSERT_NE(owner_->Create(ui::kNoWindow, "owner"), ui::kNoWindow);
      ownerHandle_ = owner_->GetHWND();
      owner_->ShowWindow();
      data().SetMainWindow(ownerHandle_);
    });
  }

  void TearDown() override {
    Run([&] {
      data().SetMainWindow(ui::kNoWindow);
      if (auto* owner = ui::WindowImplBase::FromHandle(ownerHandle_)) owner->DestroyWindow();
    });
    Flush();
    worker_.Run([] {
      LauncherData::GetInstance().ClearState();
      DownloadManager::GetInstance().trackQueue.clear();
    });
    worker_.Stop();
    ui_.Stop();
    ui::SetWindowBackend(nullptr);
    data().SetDialogFactories({}, {});
    SetSettingsHooks({});
  }

  static LauncherData& data() { return LauncherData::GetInstance(); }
  void Run(const std::function<void()>& fn) { ui_.Run(fn); }
  void Flush() { Run([] {}); }
  // Everything posted to the worker so far has run.
  void DrainWorker() { worker_.Run([] {}); }
  void ClearState() { worker_.Run([] { LauncherData::GetInstance().ClearState(); }); }
  // The click events queued for the tracking endpoint so far (thread 1's).
  std::vector<std::string> TrackedClicks() {
    std::vector<std::string> clicks;
    worker_.Run([&] {
      for (const std::string& event : DownloadManager::GetInstance().trackQueue) {
        if (event.find("\"uitype\":\"setting_button\"") != std::string::npos) clicks.push_back(event);
      }
    });
    return clicks;
  }

  // Opens the settings window over the owner, laid out.
  SettingForm* Open() {
    SettingForm* form = nullptr;
    Run([&] {
      form = SettingForm::Show(ownerHandle_);
      ASSERT_NE(form, nullptr);
      form->EnsureLayout();
      driver_ = std::make_unique<ui::HeadlessDriver>(form);
    });
    handle_ = form->GetHWND();
    return form;
  }
  // Runs the window's animations on, by ms of the clock.
  void Advance(SettingForm* form, int64_t ms) {
    Run([&] {
      clock_.Advance(ms);
      form->RunAnimations();
    });
  }
  // Lets a closing window fade out and go.
  void FinishClose(SettingForm* form) {
    Advance(form, ui::kCloseFadeMs);
    Flush();
    Flush();
    EXPECT_FALSE(ui::IsWindow(handle_));
  }
  bool Closing(SettingForm* form) {
    bool closing = false;
    Run([&] { closing = !ui::IsWindow(handle_) || form->IsClosing(); });
    return closing;
  }
  // The page list's item top offsets and its vertical scroll range.
  std::pair<std::vector<int>, int> PageScroll(SettingForm* form) {
    std::pair<std::vector<int>, int> scroll;
    Run([&] { scroll = {form->pageList->GetItemTopOffsets(), form->pageList->GetScrollRange().cy}; });
    return scroll;
  }
  ui::RichEdit* SpeedField(SettingForm* form) { return form->FindControlAs<ui::RichEdit>("text_speed"); }
  // Tab i's name is shown highlighted (in its disabled colour).
  static std::vector<bool> Highlights(SettingForm* form) {
    std::vector<bool> highlighted;
    for (int i = 0; i < 3; ++i) {
      auto* tab = dynamic_cast<SettingComponents::TabLabel*>(form->tabList->GetItemAt(i));
      highlighted.push_back(tab->IsSelected() && !tab->nameLabel->IsEnabled());
    }
    return highlighted;
  }
  static std::vector<bool> Only(int tab) {
    std::vector<bool> highlighted(3, false);
    highlighted[tab] = true;
    return highlighted;
  }

  static constexpr const char* kRenders = LAUNCHER_BINARY_DIR "/skin_renders";

  test_support::TempFolder launcher_;
  test_support::ScopedWorkingDir cwd_{launcher_.path()};
  test_support::ScopedConfigHome configHome_;
  Recorded recorded_;
  ui::ManualAnimationClock clock_;
  std::unique_ptr<ui::HeadlessDriver> driver_;
  ui::WindowHandle handle_ = ui::kNoWindow;
  OwnerWindow* owner_ = nullptr;
  ui::WindowHandle ownerHandle_ = ui::kNoWindow;

  ui::HeadlessBackend* backend_ = nullptr;

 private:
  test_support::UiThread ui_;
  test_support::RegisteredThread worker_{kWorkerThreadId};
};

TEST_F(SettingFormTest, OpensOverTheDisabledOwnerWithACopyOfTheSettingsShownOnItsPages) {
  LauncherSetting setting;
  setting.languageType = 5;
  setting.languageCode = "vi";
  setting.gamePath = "/srv/Vandrel trò chơi";
  setting.closeToHide = true;
  setting.downloadLimit = true;
  setting.downloadSpeed = 2500;
  setting.automaticStart = true;
  data().setting.Set(setting);
  SettingForm* form = Open();
  Run([&] {
    const LauncherSetting& e = form->editedSetting;
    EXPECT_EQ(std::tie(e.languageType, e.languageCode, e.gamePath, e.closeToHide, e.downloadLimit, e.downloadSpeed,
                       e.automaticStart),
              std::tie(setting.languageType, setting.languageCode, setting.gamePath, setting.closeToHide,
                       setting.downloadLimit, setting.downloadSpeed, setting.automaticStart));
    EXPECT_FALSE(owner_->IsWindowEnabled());
    EXPECT_EQ(form->GetClientSize(), (ui::UiSize{1340 + 40, 750 + 40})) << "the owner's size and the edging";
    EXPECT_EQ(form->currentTab, 0);
    EXPECT_EQ(Highlights(form), Only(0));
    EXPECT_FALSE(form->pageList->IsKeyboardEnabled());
    EXPECT_EQ(dynamic_cast<SettingComponents::TabLabel*>(form->tabList->GetItemAt(0))->nameLabel->GetText(),
              "Cài đặt chung");
    EXPECT_EQ(driver_->GetText("text_game_path"), "/srv/Vandrel trò chơi");
    EXPECT_TRUE(driver_->IsSelected("checkbox_start"));
    EXPECT_TRUE(driver_->IsSelected("option_trayicon"));
    EXPECT_FALSE(driver_->IsSelected("option_exit"));
    EXPECT_TRUE(driver_->IsSelected("option_limit_speed"));
    EXPECT_EQ(driver_->GetText("text_speed"), "2500");
    EXPECT_TRUE(driver_->IsEnabled("text_speed"));
    EXPECT_EQ(form->FindControl("speed_tip")->GetToolTipText(),
              "Giới hạn tốc độ tải về áp dụng cho cả tải trò chơi và tải trước trò chơi");
    EXPECT_EQ(form->FindControl("local_tip")->GetToolTipText(),
              "Điều hướng đến thư mục cài đặt để khởi động trò chơi");
  });
  Run([&] { form->OnCancel(); });
  FinishClose(form);
  Run([&] { EXPECT_TRUE(owner_->IsWindowEnabled()); });
}

// A tab click scrolls its page to the top; the highlight stays on the
// clicked tab while the scroll passes the pages between, and the wheel
// moves it again once the scroll is over.
TEST_F(SettingFormTest, TabClickScrollsToThePageAndKeepsItsHighlight) {
  SettingForm* form = Open();
  const auto [offsets, range] = PageScroll(form);
  ASSERT_EQ(offsets.size(), 3u);
  ASSERT_GT(range, offsets[1]);
  Run([&] { EXPECT_TRUE(driver_->Click("2")); });
  for (int step = 0; step < 4; ++step) {
    Advance(form, 50);
    Run([&] {
      EXPECT_EQ(Highlights(form), Only(2));
      EXPECT_TRUE(form->pageList->AreScrollReportsMuted()) << "muted until the last step";
    });
  }
  Advance(form, 1000);
  Run([&] {
    EXPECT_EQ(form->pageList->GetScrollPos().y, std::min(offsets[2], range));
    EXPECT_EQ(Highlights(form), Only(2));
    EXPECT_EQ(form->currentTab, 2);
    EXPECT_FALSE(form->pageList->AreScrollReportsMuted());
    driver_->Wheel("setting_pages", 20);  // back to the top
    EXPECT_EQ(form->pageList->GetScrollPos().y, 0);
    EXPECT_EQ(Highlights(form), Only(0));
  });

  // A click that needs no scroll gives the reports back at once.
  Run([&] {
    EXPECT_TRUE(driver_->Click("1"));
    EXPECT_TRUE(driver_->Click("0"));
  });
  Advance(form, 1000);
  Run([&] {
    EXPECT_EQ(form->pageList->GetScrollPos().y, 0) << "the second click scrolled back from where the first was heading";
    EXPECT_FALSE(form->pageList->AreScrollReportsMuted());
    EXPECT_EQ(Highlights(form), Only(0));
    EXPECT_TRUE(driver_->Click("0"));  // already there
    EXPECT_FALSE(form->pageList->AreScrollReportsMuted());
  });
}

// What may come while a tab click's scroll runs: the wheel stops it and the
// highlight follows the wheel again; another tab click scrolls on from
// where the list was heading and keeps its own highlight to the end.
TEST_F(SettingFormTest, WheelOrTabClickDuringATabScroll) {
  SettingForm* form = Open();
  const auto [offsets, range] = PageScroll(form);
  ASSERT_EQ(offsets.size(), 3u);
  ASSERT_GT(range, offsets[1]);

  // The wheel half way through the scroll to the last page.
  Run([&] { EXPECT_TRUE(driver_->Click("2")); });
  Advance(form, 60);
  Run([&] {
    EXPECT_EQ(form->pageList->GetScrollTarget().y, std::min(offsets[2], range));
    driver_->Wheel("setting_pages", 20);  // back to the top
    EXPECT_FALSE(form->pageList->IsAnimating());
    EXPECT_FALSE(form->pageList->AreScrollReportsMuted());
    EXPECT_EQ(form->pageList->GetScrollPos().y, 0);
    EXPECT_EQ(Highlights(form), Only(0)) << "the wheel's scroll moved the highlight";
  });
  Advance(form, 1000);
  Run([&] {
    EXPECT_EQ(form->pageList->GetScrollPos().y, 0) << "the stopped scroll stays stopped";
    driver_->Wheel("setting_pages", -1);
    EXPECT_EQ(Highlights(form), Only(offsets[1] <= form->pageList->GetScrollPos().y ? 1 : 0));
    form->pageList->SetScrollPos({0, offsets[1]});
    EXPECT_EQ(Highlights(form), Only(1)) << "reports flow";
    form->pageList->SetScrollPos({0, 0});
    EXPECT_EQ(Highlights(form), Only(0));
  });

  // A second tab click half way through the first one's scroll.
  Run([&] { EXPECT_TRUE(driver_->Click("2")); });
  Advance(form, 60);
  Run([&] { EXPECT_TRUE(driver_->Click("1")); });
  for (int step = 0; step < 4; ++step) {
    Advance(form, 50);
    Run([&] {
      EXPECT_EQ(Highlights(form), Only(1));
      EXPECT_TRUE(form->pageList->AreScrollReportsMuted());
    });
  }
  Advance(form, 1000);
  Run([&] {
    EXPECT_EQ(form->pageList->GetScrollPos().y, offsets[1]) << "the clicked page's top, not short of it";
    EXPECT_EQ(Highlights(form), Only(1));
    EXPECT_FALSE(form->pageList->AreScrollReportsMuted());
  });
}

// The highlight follows the scroll position: the last page whose top is at
// or above it.
TEST_F(SettingFormTest, ScrollingMovesTheHighlightToThePageInView) {
  SettingForm* form = Open();
  const auto [offsets, range] = PageScroll(form);
  ASSERT_EQ(offsets.size(), 3u);
  struct Row {
    int y;
    int tab;
  };
  std::vector<Row> rows = {{offsets[1], 1}, {offsets[1] - 1, 0}, {range, range >= offsets[2] ? 2 : 1},
                           {offsets[1] + 1, 1}, {0, 0}};
  if (range >= offsets[2]) rows.push_back({offsets[2], 2});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.y);
    Run([&] {
      form->pageList->SetScrollPos({0, row.y});
      EXPECT_EQ(form->currentTab, row.tab);
      EXPECT_EQ(Highlights(form), Only(row.tab));
    });
  }
}

// ESC and ENTER: with no focus, in the speed field and on another control.
TEST_F(SettingFormTest, EscapeAndEnterByWhereTheFocusIs) {
  struct Row {
    int key;
    const char* focus;  // "" none
    const char* typed;  // into the speed field first
    bool closes;
    bool applied;            // the edited close choice reached the settings
    const char* speedShown;  // the field afterwards
  };
  const Row rows[] = {
      {ui::kKeyEscape, "", "", true, false, "4096"},
      {ui::kKeyEscape, "text_speed", "", false, false, "100"},
      {ui::kKeyEscape, "btn_find_game", "", true, false, "4096"},
      {ui::kKeyReturn, "", "", true, true, "4096"},
      {ui::kKeyReturn, "text_speed", "50", false, false, "100"},
      {ui::kKeyReturn, "btn_find_game", "", true, true, "4096"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.key) + " " + row.focus);
    data().setting.Set(LauncherSetting{});
    SettingForm* form = Open();
    Run([&] {
      ASSERT_TRUE(driver_->Click("option_trayicon"));
      ASSERT_TRUE(driver_->Click("option_limit_speed"));
      if (std::string(row.focus) == "text_speed") {
        ui::RichEdit* field = SpeedField(form);
        field->SetFocus();
        field->SetText("");
        driver_->Type(row.typed);
      } else if (*row.focus != '\0') {
        form->FindControl(row.focus)->SetFocus();
      } else {
        form->KillFocus();
      }
      driver_->PressKey(row.key);
      EXPECT_EQ(form->GetFocus(), nullptr);
      EXPECT_EQ(SpeedField(form)->GetText(), row.speedShown);
    });
    EXPECT_EQ(Closing(form), row.closes);
    EXPECT_EQ(data().setting.Get().closeToHide, row.applied);
    if (std::string(row.focus) == "text_speed") {
      Run([&] { EXPECT_EQ(form->editedSetting.downloadSpeed, 100); });
      Run([&] { driver_->PressKey(ui::kKeyEscape); });  // nothing focused now: cancels
      EXPECT_TRUE(Closing(form));
      EXPECT_FALSE(data().setting.Get().closeToHide);
    }
    FinishClose(form);
    Run([&] { EXPECT_TRUE(owner_->IsWindowEnabled()); });
  }
}

// While one settings window fades out, the gear button may open the next:
// that one is the open window the main window refreshes and cancels.
TEST_F(SettingFormTest, TheOpenWindowIsNotTheOneFadingOut) {
  SettingForm* first = Open();
  Run([&] {
    EXPECT_EQ(SettingForm::FindOpen(), first);
    first->OnCancel();
    EXPECT_EQ(SettingForm::FindOpen(), nullptr);
  });
  const ui::WindowHandle firstHandle = handle_;
  SettingForm* second = Open();
  Run([&] {
    EXPECT_TRUE(ui::IsWindow(firstHandle));
    EXPECT_EQ(SettingForm::FindOpen(), second);
    second->OnCancel();
  });
  Advance(second, ui::kCloseFadeMs);
  Run([&] { first->RunAnimations(); });
  Flush();
  Flush();
  EXPECT_FALSE(ui::IsWindow(firstHandle));
  EXPECT_FALSE(ui::IsWindow(handle_));
}

TEST_F(SettingFormTest, SystemCloseCancels) {
  SettingForm* form = Open();
  Run([&] {
    driver_->Click("option_trayicon");
    ui::SendMessage(form->GetHWND(), ui::WM_SYSCOMMAND, ui::SC_CLOSE, 0);
  });
  EXPECT_TRUE(Closing(form));
  FinishClose(form);
  EXPECT_FALSE(data().setting.Get().closeToHide);
  Run([&] { EXPECT_TRUE(owner_->IsWindowEnabled()); });
}

TEST_F(SettingFormTest, ConfirmWithNothingChangedWritesNothing) {
  SettingForm* form = Open();
  Run([&] { EXPECT_TRUE(driver_->Click("btn_confirm")); });
  EXPECT_TRUE(Closing(form));
  FinishClose(form);
  DrainWorker();
  EXPECT_FALSE(std::filesystem::exists(EnvConfigPath()));
  std::lock_guard<std::mutex> lock(recorded_.mutex);
  EXPECT_TRUE(recorded_.speedLimits.empty());
}

// A speed typed and then confirmed with the mouse: the press moves the
// focus, which commits the field before the click confirms.
TEST_F(SettingFormTest, ConfirmAfterASpeedChangeSavesItAndLimitsRunningDownloads) {
  SettingForm* form = Open();
  Run([&] {
    ASSERT_TRUE(driver_->Click("option_limit_speed"));
    ASSERT_TRUE(driver_->Click("text_speed"));
    ui::RichEdit* field = SpeedField(form);
    EXPECT_TRUE(field->IsFocused());
    driver_->PressKey(ui::kKeyA, ui::kModControl);
    driver_->Type("2");
    driver_->Type("048");
    ASSERT_TRUE(driver_->Click("btn_confirm"));
  });
  FinishClose(form);
  DrainWorker();
  EXPECT_TRUE(data().setting.Get().downloadLimit);
  EXPECT_EQ(data().setting.Get().downloadSpeed, 2048);
  const std::string saved = ReadFile(EnvConfigPath());
  EXPECT_NE(saved.find("\"downloadSpeed\" : 2048"), std::string::npos) << saved;
  std::lock_guard<std::mutex> lock(recorded_.mutex);
  EXPECT_EQ(recorded_.speedLimits, (std::vector<int64_t>{2048 * 1024}));
}

TEST_F(SettingFormTest, CancelDropsTheEdits) {
  SettingForm* form = Open();
  Run([&] {
    driver_->Click("option_limit_speed");
    driver_->Click("text_speed");
    driver_->Type("9");
    driver_->Click("checkbox_start");
    EXPECT_TRUE(driver_->Click("btn_cancel"));
  });
  FinishClose(form);
  DrainWorker();
  EXPECT_FALSE(data().setting.Get().downloadLimit);
  EXPECT_EQ(data().setting.Get().downloadSpeed, 4096);
  EXPECT_FALSE(data().setting.Get().automaticStart);
  EXPECT_FALSE(std::filesystem::exists(EnvConfigPath()));
  std::lock_guard<std::mutex> lock(recorded_.mutex);
  EXPECT_TRUE(recorded_.speedLimits.empty());
}

// The auto-start box and the close choice: clicked, shown and edited at
// once, and in force (saved, mirrored at login, reported) after a confirm.
TEST_F(SettingFormTest, AutoStartAndCloseChoiceTakeEffectOnConfirm) {
  struct Row {
    bool autoStart, closeToHide;      // in force when the window opens
    std::vector<const char*> clicks;  // in order
    bool editedAutoStart, editedCloseToHide;
    std::pair<std::string, std::string> tracked;  // "" for what did not change
  };
  const std::vector<Row> rows = {
      {false, true, {"checkbox_start", "option_exit"}, true, false, {"1", "2"}},
      {true, false, {"checkbox_start", "option_trayicon", "option_exit"}, false, false, {"0", ""}},
      {false, false, {"option_trayicon"}, false, true, {"", "1"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.clicks.front());
    LauncherSetting setting = data().setting.Get();
    setting.automaticStart = row.autoStart;
    setting.closeToHide = row.closeToHide;
    data().setting.Set(setting);
    if (row.autoStart) {
      ASSERT_TRUE(platform::WriteAutostartEntry(platform::GetExecutablePath()));
    } else {
      ASSERT_TRUE(platform::RemoveAutostartEntry());
    }
    {
      std::lock_guard<std::mutex> lock(recorded_.mutex);
      recorded_.settingChanges.clear();
    }
    SettingForm* form = Open();
    Run([&] {
      for (const char* name : row.clicks) EXPECT_TRUE(driver_->Click(name)) << name;
      EXPECT_EQ(driver_->IsSelected("checkbox_start"), row.editedAutoStart);
      EXPECT_EQ(driver_->IsSelected("option_exit"), !row.editedCloseToHide);
      EXPECT_EQ(driver_->IsSelected("option_trayicon"), row.editedCloseToHide);
      EXPECT_EQ(form->editedSetting.automaticStart, row.editedAutoStart);
      EXPECT_EQ(form->editedSetting.closeToHide, row.editedCloseToHide);
    });
    EXPECT_EQ(data().setting.Get().automaticStart, row.autoStart) << "nothing in force before the confirm";
    Run([&] { EXPECT_TRUE(driver_->Click("btn_confirm")); });
    FinishClose(form);
    DrainWorker();
    EXPECT_EQ(data().setting.Get().automaticStart, row.editedAutoStart);
    EXPECT_EQ(data().setting.Get().closeToHide, row.editedCloseToHide);
    EXPECT_EQ(platform::CanOpenFileForReading(platform::AutostartEntryPath()), row.editedAutoStart);
    const std::string saved = ReadFile(EnvConfigPath());
    EXPECT_NE(saved.find(std::string("\"automaticStart\" : ") + (row.editedAutoStart ? "true" : "false")),
              std::string::npos)
        << saved;
    EXPECT_NE(saved.find(std::string("\"closeToHide\" : ") + (row.editedCloseToHide ? "true" : "false")),
              std::string::npos)
        << saved;
    std::lock_guard<std::mutex> lock(recorded_.mutex);
    EXPECT_EQ(recorded_.settingChanges, (std::vector<std::pair<std::string, std::string>>{row.tracked}));
  }
}

TEST(SpeedText, WhileTypingAndWhenCommitted) {
  struct Row {
    std::string text;
    std::string previous;
    std::string typed;  // shown while typing
    int32_t committed;  // with 777 in force
  };
  const Row rows[] = {
      {"1234", "123", "1234", 1234},
      {"12345", "1234", "10240", 10240},
      {"10241", "1024", "10240", 10240},
      {"05", "0", "5", 100},
      {"0", "", "0", 100},
      {"5", "", "5", 100},
      {"", "5", "", 100},
      {"100", "10", "100", 100},
      {"10240", "1024", "10240", 10240},
      {std::string(30, '9'), "", "10240", 10240},
      {"000000000000000000000000000042", "", "42", 100},
      {"abc", "300", "300", 777},
      {"12a", "12", "12", 777},
      {"-5", "5", "5", 777},
      {" 7", "", "", 777},
      {"٣", "3", "3", 777},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(TypedSpeedText(row.text, row.previous), row.typed);
    EXPECT_EQ(CommittedSpeed(row.text, 777), row.committed);
  }
}

// The field itself: keystrokes, pastes from the clipboard, texts set in
// one piece from outside, and leaving it.
TEST_F(SettingFormTest, SpeedFieldTypingAndPasting) {
  struct Row {
    // Keystrokes; "^text" pastes text at the caret (Ctrl+V), "=text" sets
    // the whole text.
    std::vector<std::string> typed;
    std::string shown;      // while the field has the focus
    std::string committed;  // after leaving it
  };
  const std::vector<Row> rows = {
      {{"1", "2", "3", "4", "5"}, "10240", "10240"},
      {{"0", "5"}, "5", "100"},
      {{"5"}, "5", "100"},
      {{}, "", "100"},
      {{"3", "0", "0", "^abc"}, "300", "300"},
      {{"^" + std::string(30, '9')}, "10240", "10240"},
      {{"2", "^5x0"}, "250", "250"},
      {{"3", "0", "0", "=abc"}, "300", "300"},
      {{"=" + std::string(30, '7')}, "10240", "10240"},
      {{"=-20"}, "", "100"},
      {{"=0077"}, "77", "100"},
      {{"2", "x", "5"}, "25", "100"},
  };
  SettingForm* form = Open();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.committed);
    Run([&] {
      driver_->Click("option_limit_speed");
      ui::RichEdit* field = SpeedField(form);
      field->SetFocus();
      field->SetText("");
      for (const std::string& piece : row.typed) {
        if (piece[0] == '=') {
          field->SetText(piece.substr(1));
        } else if (piece[0] == '^') {
          backend_->GetClipboard().SetText(piece.substr(1));
          driver_->PressKey(ui::kKeyV, ui::kModControl);
        } else {
          driver_->Type(piece);
        }
      }
      EXPECT_EQ(field->GetText(), row.shown);
      form->KillFocus();
      EXPECT_EQ(field->GetText(), row.committed);
      EXPECT_EQ(form->editedSetting.downloadSpeed, std::stoi(row.committed));
    });
  }
  // The no-limit choice greys the field out and keeps its number.
  Run([&] {
    driver_->Click("option_nolimit_speed");
    EXPECT_FALSE(driver_->IsEnabled("text_speed"));
    EXPECT_EQ(driver_->GetText("text_speed"), "100");
    EXPECT_FALSE(form->editedSetting.downloadLimit);
    EXPECT_EQ(form->editedSetting.downloadSpeed, 100);
  });
}

TEST_F(SettingFormTest, ButtonsFollowThePublishedUpdateState) {
  struct Row {
    StateSnapshot snapshot;
    bool find;
    bool others;
  };
  const Row rows[] = {
      {{-1, kLauncherTrack}, true, true},
      {{kPrepareState, kLauncherTrack}, true, false},
      {{kEnterGameState, kLauncherTrack}, true, false},
      {{kPrepareState, kGameTrack}, false, false},
      {{kDownloadFilesState, kGameTrack}, false, false},
      {{kApplyUpdateState, kGameTrack}, false, false},
      {{kEnterGameState, kGameTrack}, true, true},
      {{kExceptionState, kGameTrack}, true, true},
  };
  SettingForm* form = Open();
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.snapshot.type) + "/" + std::to_string(row.snapshot.track));
    data().stateSnapshot = row.snapshot;
    Run([&] {
      form->RefreshPages();
      EXPECT_EQ(driver_->IsEnabled("btn_find_game"), row.find);
      for (const char* name : {"btn_repair_game", "btn_launcher_update", "btn_game_update"}) {
        EXPECT_EQ(driver_->IsEnabled(name), row.others) << name;
      }
    });
  }
}

// The version lines put the version in the placeholder as it is.
TEST_F(SettingFormTest, VersionLinesFillThePlaceholderLiterally) {
  data().gameVersionText.Set("");
  SettingForm* form = Open();
  Run([&] {
    EXPECT_EQ(driver_->GetText("label_launcher_version"), "Phiên bản hiện tại: 1.0.29");
    EXPECT_EQ(driver_->GetText("label_game_version"), "Phiên bản hiện tại: ");
  });
  data().gameVersionText.Set("%s%n%ls 2.0");
  data().launcherVersion.Set(std::string(400, '9'));
  Run([&] {
    form->RefreshPages();
    EXPECT_EQ(driver_->GetText("label_game_version"), "Phiên bản hiện tại: %s%n%ls 2.0");
    // At most 259 characters; the prefix is 20 of them.
    EXPECT_EQ(driver_->GetText("label_launcher_version"), "Phiên bản hiện tại: " + std::string(259 - 20, '9'));
  });
}

TEST_F(SettingFormTest, RepairClosesTheWindowDeletesTheGameMapAndStartsTheGameTrack) {
  const std::string game = launcher_ / "game";
  launcher_.Write("game/KELD.exe", "game");
  launcher_.Write(std::string("game/") + kGameMapFile, R"({"version":"2.3.0.1","list":{}})");
  SettingForm* form = Open();
  Run([&] {
    form->SelectTab(1);
    driver_->Click("option_trayicon");  // an edit the repair drops
  });
  Advance(form, 1000);
  Run([&] { ASSERT_TRUE(driver_->Click("btn_repair_game")); });
  EXPECT_TRUE(Closing(form));
  EXPECT_FALSE(std::filesystem::exists(game + "/" + kGameMapFile));
  // The check's first state is current (the test runs no heartbeat).
  EXPECT_TRUE(test_support::WaitFor([] {
    const StateSnapshot snapshot = data().stateSnapshot.load();
    return snapshot.type == kPrepareState && snapshot.track == kGameTrack;
  }));
  EXPECT_FALSE(data().startGameRequested);
  const std::vector<std::string> clicks = TrackedClicks();
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_NE(clicks[0].find("\"action\":\"click_repair\""), std::string::npos) << clicks[0];
  FinishClose(form);
  EXPECT_FALSE(data().setting.Get().closeToHide);
}

TEST_F(SettingFormTest, UpdateButtonsCloseTheWindowAndStartTheirTrackWithoutTheGame) {
  // The check's first state is current (the test runs no heartbeat).
  struct Row {
    const char* button;
    UpdateTrack track;
  };
  for (const Row& row : {Row{"btn_launcher_update", kLauncherTrack}, Row{"btn_game_update", kGameTrack}}) {
    SCOPED_TRACE(row.button);
    ClearState();
    data().startGameRequested = true;
    SettingForm* form = Open();
    Run([&] { form->SelectTab(2); });
    Advance(form, 1000);
    Run([&] {
      ASSERT_TRUE(driver_->Click(row.button));
      EXPECT_FALSE(driver_->IsEnabled(row.button));
    });
    EXPECT_TRUE(Closing(form));
    EXPECT_FALSE(data().startGameRequested);
    EXPECT_TRUE(test_support::WaitFor([&] {
      const StateSnapshot snapshot = data().stateSnapshot.load();
      return snapshot.type == kPrepareState && snapshot.track == row.track;
    }));
    FinishClose(form);
  }
}

// A folder with the game is applied at once (saved atomically, kept after
// a cancel); one without it, or one that cannot be saved, brings the error
// box over the settings window.
TEST_F(SettingFormTest, ChosenGameFolderIsCheckedAndAppliedAtOnce) {
  const std::string other = launcher_ / "other game";
  launcher_.Write("other game/KELD.exe", "game");
  launcher_.Write("empty/readme.txt", "no game");
  SettingForm* form = Open();
  auto* page = [&] {
    SettingComponents::TabPageResource* found = nullptr;
    Run([&] { found = dynamic_cast<SettingComponents::TabPageResource*>(form->pageList->GetItemAt(1)); });
    return found;
  }();
  ASSERT_NE(page, nullptr);
  Run([&] {
    page->OnGamePathSelected(false, other);  // cancelled
    page->OnGamePathSelected(true, launcher_ / "empty");
    page->OnGamePathSelected(true, "");
  });
  {
    // The game is there, but the folder cannot be saved: not in force.
    test_support::BlockedFile blocked(EnvConfigPath());
    Run([&] {
      page->OnGamePathSelected(true, other);
      EXPECT_EQ(driver_->GetText("text_game_path"), launcher_ / "game");
      EXPECT_EQ(form->editedSetting.gamePath, launcher_ / "game");
    });
    EXPECT_TRUE(blocked.Intact());
  }
  Flush();
  {
    std::lock_guard<std::mutex> lock(recorded_.mutex);
    ASSERT_EQ(recorded_.boxes.size(), 3u);
    for (const ShowMsgBoxTask& box : recorded_.boxes) EXPECT_EQ(box.parent, handle_);
    ui_test::ExpectNoticeBox(recorded_.boxes[0], "STRING_ERROR_INVALID_GAME_PATH");
    ui_test::ExpectNoticeBox(recorded_.boxes[1], "STRING_ERROR_INVALID_GAME_PATH");
    ui_test::ExpectNoticeBox(recorded_.boxes[2], "STRING_ERROR_UPDATE");  // the folder was not saved
  }
  EXPECT_EQ(data().setting.Get().gamePath, launcher_ / "game");
  EXPECT_FALSE(std::filesystem::exists(EnvConfigPath()));
  EXPECT_TRUE(TrackedClicks().empty());

  // Through the picker: one picker for two quick clicks, modal to the
  // settings window.
  Run([&] { form->SelectTab(1); });
  Advance(form, 1000);
  Run([&] {
    EXPECT_TRUE(driver_->Click("btn_find_game"));
    EXPECT_TRUE(driver_->Click("btn_find_game"));
  });
  ui::FolderBrowserWindow* browser = nullptr;
  ASSERT_TRUE(test_support::WaitFor([&] {
    Run([&] {
      browser = dynamic_cast<ui::FolderBrowserWindow*>(
          ui::WindowImplBase::FromHandle(ui::FindWindowByClassName("FolderBrowser")));
    });
    return browser != nullptr;
  }));
  Run([&] {
    int pickers = 0;
    for (ui::Window* window : ui::GlobalManager::Windows()) pickers += dynamic_cast<ui::FolderBrowserWindow*>(window) ? 1 : 0;
    EXPECT_EQ(pickers, 1);
    EXPECT_EQ(browser->GetOwner(), form);
    ASSERT_TRUE(browser->Navigate(other));
    EXPECT_TRUE(ui::HeadlessDriver(browser).Click("btn_ok"));
  });
  ASSERT_TRUE(test_support::WaitFor([&] { return data().setting.Get().gamePath == other; }));
  Flush();  // the answer's handler has ended
  const std::vector<std::string> clicks = TrackedClicks();
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_NE(clicks[0].find("\"action\":\"game_path\""), std::string::npos) << clicks[0];
  Run([&] {
    EXPECT_EQ(driver_->GetText("text_game_path"), other);
    EXPECT_EQ(form->editedSetting.gamePath, other);
    form->OnCancel();
  });
  FinishClose(form);
  EXPECT_EQ(data().setting.Get().gamePath, other);
  EXPECT_NE(ReadFile(EnvConfigPath()).find("other game"), std::string::npos);
  // Written whole through a temporary file: nothing else is left in the folder.
  std::vector<std::string> saved;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(EnvConfigPath()).parent_path())) {
    saved.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(saved, (std::vector<std::string>{"EnvConfig.json"}));
}

// Confirmed while the settings cannot be saved: nothing is in force (the
// values, the auto-start entry, the running downloads' limit, the tracking),
// the window stays open with its edits and a notice over it. Once the save
// works, the same confirm goes through.
TEST_F(SettingFormTest, AConfirmThatCannotBeSavedKeepsTheWindowAndItsEdits) {
  ASSERT_TRUE(platform::RemoveAutostartEntry());
  SettingForm* form = Open();
  Run([&] {
    for (const char* name : {"checkbox_start", "option_trayicon", "option_limit_speed"}) {
      EXPECT_TRUE(driver_->Click(name)) << name;
    }
  });
  {
    test_support::BlockedFile blocked(EnvConfigPath());
    Run([&] { EXPECT_TRUE(driver_->Click("btn_confirm")); });
    Flush();
    DrainWorker();
    EXPECT_FALSE(Closing(form));
    EXPECT_TRUE(blocked.Intact());
    const LauncherSetting now = data().setting.Get();
    EXPECT_FALSE(now.automaticStart || now.closeToHide || now.downloadLimit);
    EXPECT_FALSE(platform::CanOpenFileForReading(platform::AutostartEntryPath()));
    Run([&] {
      EXPECT_TRUE(form->editedSetting.automaticStart && form->editedSetting.closeToHide &&
                  form->editedSetting.downloadLimit);
      EXPECT_TRUE(driver_->IsSelected("checkbox_start"));
      EXPECT_TRUE(driver_->IsSelected("option_trayicon"));
      EXPECT_TRUE(driver_->IsSelected("option_limit_speed"));
      EXPECT_FALSE(owner_->IsWindowEnabled());
    });
    std::lock_guard<std::mutex> lock(recorded_.mutex);
    EXPECT_TRUE(recorded_.speedLimits.empty());
    EXPECT_TRUE(recorded_.settingChanges.empty());
    ASSERT_EQ(recorded_.boxes.size(), 1u);
    EXPECT_EQ(recorded_.boxes[0].parent, handle_);
    ui_test::ExpectNoticeBox(recorded_.boxes[0], "STRING_ERROR_UPDATE");
  }
  Run([&] { EXPECT_TRUE(driver_->Click("btn_confirm")); });
  EXPECT_TRUE(Closing(form));
  FinishClose(form);
  DrainWorker();
  EXPECT_TRUE(data().setting.Get().automaticStart && data().setting.Get().closeToHide);
  EXPECT_TRUE(platform::CanOpenFileForReading(platform::AutostartEntryPath()));
  EXPECT_NE(ReadFile(EnvConfigPath()).find("\"closeToHide\" : true"), std::string::npos);
  std::lock_guard<std::mutex> lock(recorded_.mutex);
  EXPECT_EQ(recorded_.speedLimits.size(), 1u);
  EXPECT_EQ(recorded_.settingChanges.size(), 1u);
  EXPECT_EQ(recorded_.boxes.size(), 1u);
}

// A save whose new file is in place but could not be flushed is in force,
// as the next start loads that file: the folder chosen is shown and edited,
// a confirm's values, auto-start entry and posts take effect, and each
// brings the notice. The window stays open with its edits, so that a
// retry writes the file again.
TEST_F(SettingFormTest, ASaveNotFlushedIsInForceAndTheWindowStaysForARetry) {
  ASSERT_TRUE(platform::RemoveAutostartEntry());
  const std::string other = launcher_ / "other game";
  launcher_.Write("other game/KELD.exe", "game");
  SettingForm* form = Open();
  SettingComponents::TabPageResource* page = nullptr;
  Run([&] { page = dynamic_cast<SettingComponents::TabPageResource*>(form->pageList->GetItemAt(1)); });
  ASSERT_NE(page, nullptr);
  {
    test_support::ScopedFailurePoint flushFails("sync-folder");
    Run([&] {
      page->OnGamePathSelected(true, other);
      EXPECT_EQ(driver_->GetText("text_game_path"), other);
      EXPECT_EQ(form->editedSetting.gamePath, other);
      for (const char* name : {"checkbox_start", "option_trayicon", "option_limit_speed"}) {
        EXPECT_TRUE(driver_->Click(name)) << name;
      }
      EXPECT_TRUE(driver_->Click("btn_confirm"));
    });
    Flush();
    DrainWorker();
  }
  EXPECT_FALSE(Closing(form));
  const LauncherSetting now = data().setting.Get();
  EXPECT_EQ(now.gamePath, other);
  EXPECT_TRUE(now.automaticStart && now.closeToHide && now.downloadLimit);
  EXPECT_TRUE(platform::CanOpenFileForReading(platform::AutostartEntryPath()));
  EXPECT_NE(ReadFile(EnvConfigPath()).find("\"closeToHide\" : true"), std::string::npos);
  EXPECT_EQ(TrackedClicks().size(), 1u) << "the folder chosen";
  {
    std::lock_guard<std::mutex> lock(recorded_.mutex);
    EXPECT_EQ(recorded_.speedLimits.size(), 1u);
    EXPECT_EQ(recorded_.settingChanges.size(), 1u);
    ASSERT_EQ(recorded_.boxes.size(), 2u);
    for (const ShowMsgBoxTask& box : recorded_.boxes) {
      EXPECT_EQ(box.parent, handle_);
      ui_test::ExpectNoticeBox(box, "STRING_ERROR_UPDATE");
    }
  }

  // The retry puts the file in place anew and closes; nothing is posted twice.
  const uint64_t unflushed = test_support::InodeOf(EnvConfigPath());
  Run([&] { EXPECT_TRUE(driver_->Click("btn_confirm")); });
  EXPECT_TRUE(Closing(form));
  FinishClose(form);
  DrainWorker();
  EXPECT_NE(test_support::InodeOf(EnvConfigPath()), unflushed);
  EXPECT_EQ(data().setting.Get().gamePath, other);
  std::lock_guard<std::mutex> lock(recorded_.mutex);
  EXPECT_EQ(recorded_.speedLimits.size(), 1u);
  EXPECT_EQ(recorded_.settingChanges.size(), 1u);
  EXPECT_EQ(recorded_.boxes.size(), 2u);
}

// The repair and the game update download into the game folder: one that
// cannot take the game (here below a regular file, which root cannot
// write into either) refuses them with the error box over the settings
// window, which stays open; nothing starts and no click is tracked. The
// launcher update writes beside the launcher and goes on.
TEST_F(SettingFormTest, RepairAndGameUpdateRefuseAGameFolderThatCannotTakeTheGame) {
  launcher_.Write("a file", "x");
  data().setting.Update([&](LauncherSetting& s) { s.gamePath = launcher_ / "a file/game"; });
  struct Row {
    const char* button;
    int tab;
    bool refused;
  };
  for (const Row& row : {Row{"btn_repair_game", 1, true}, Row{"btn_game_update", 2, true},
                         Row{"btn_launcher_update", 2, false}}) {
    SCOPED_TRACE(row.button);
    ClearState();
    data().startGameRequested = true;
    {
      std::lock_guard<std::mutex> lock(recorded_.mutex);
      recorded_.boxes.clear();
    }
    SettingForm* form = Open();
    Run([&] { form->SelectTab(row.tab); });
    Advance(form, 1000);
    Run([&] { ASSERT_TRUE(driver_->Click(row.button)); });
    Flush();
    DrainWorker();
    EXPECT_EQ(Closing(form), !row.refused);
    EXPECT_EQ(data().startGameRequested, row.refused) << "as it was when refused";
    EXPECT_TRUE(TrackedClicks().empty());
    {
      std::lock_guard<std::mutex> lock(recorded_.mutex);
      ASSERT_EQ(recorded_.boxes.size(), row.refused ? 1u : 0u);
      if (row.refused) {
        EXPECT_EQ(recorded_.boxes[0].parent, handle_);
        ui_test::ExpectNoticeBox(recorded_.boxes[0], "STRING_ERROR_INVALID_DISKSPACE");
      }
    }
    if (row.refused) {
      Run([&] { EXPECT_TRUE(driver_->IsEnabled(row.button)); });
      EXPECT_EQ(data().stateSnapshot.load().type, -1) << "no check was started";
      Run([&] { form->OnCancel(); });
    } else {
      EXPECT_TRUE(test_support::WaitFor([] {
        const StateSnapshot snapshot = data().stateSnapshot.load();
        return snapshot.type == kPrepareState && snapshot.track == kLauncherTrack;
      }));
    }
    FinishClose(form);
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(launcher_ / "a file"));
}

// Each page drawn headless (PNG under the build folder's "skin_renders"),
// while the game downloads: the page buttons are disabled, and their texts,
// which name no disabled colour, show in the skin's default disabled grey
// instead of their blue; once usable again they are blue.
TEST_F(SettingFormTest, RendersEachPage) {
  constexpr uint32_t kBlue = 0xff006DD9, kDisabledGrey = 0xffa1aebc;
  const std::vector<std::vector<const char*>> buttonsOnTab = {
      {}, {"btn_find_game", "btn_repair_game"}, {"btn_launcher_update", "btn_game_update"}};
  // Pixels of exactly the colour argb in the visible part of the button.
  auto pixelsOf = [&](SettingForm* form, const char* name, uint32_t argb) {
    const ui::UiRect shown = driver_->GetPos(name).Intersect(form->pageList->GetPos());
    int count = 0;
    for (int y = shown.top; y < shown.bottom; ++y) {
      for (int x = shown.left; x < shown.right; ++x) count += driver_->PixelAt(x, y) == argb ? 1 : 0;
    }
    return count;
  };
  data().stateSnapshot = StateSnapshot{kDownloadFilesState, kGameTrack};
  SettingForm* form = Open();
  for (int tab = 0; tab < 3; ++tab) {
    Run([&] { form->SelectTab(tab); });
    Advance(form, 1000);
    Run([&] {
      driver_->Render();
      ASSERT_TRUE(driver_->SavePng(std::string(kRenders) + "/setting_page" + std::to_string(tab) + ".png"));
      for (const char* name : buttonsOnTab[tab]) {
        EXPECT_FALSE(driver_->IsEnabled(name)) << name;
        EXPECT_GT(pixelsOf(form, name, kDisabledGrey), 50) << name;
        EXPECT_EQ(pixelsOf(form, name, kBlue), 0) << name;
      }
    });
  }
  data().stateSnapshot = StateSnapshot{};
  for (int tab = 1; tab < 3; ++tab) {
    Run([&] {
      form->RefreshPages();
      form->SelectTab(tab);
    });
    Advance(form, 1000);
    Run([&] {
      driver_->Render();
      ASSERT_TRUE(
          driver_->SavePng(std::string(kRenders) + "/setting_page" + std::to_string(tab) + "_enabled.png"));
      for (const char* name : buttonsOnTab[tab]) {
        EXPECT_TRUE(driver_->IsEnabled(name)) << name;
        EXPECT_GT(pixelsOf(form, name, kBlue), 50) << name;
        EXPECT_EQ(pixelsOf(form, name, kDisabledGrey), 0) << name;
      }
    });
  }
}

}  // namespace
