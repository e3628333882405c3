// The install-path dialog: its space texts and colours, its answers, the
// invalid-disk-space box, and the folder picker it opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <optional>

#include "kit/windows/folder_browser.h"
#include "kit/controls/label.h"
#include "kit/windows/modal_runner.h"
#include "tests/support/failure_point.h"
#include "tests/support/file_tree.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_for.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/setup_path_form.h"
#include "ui/size_text.h"

namespace fs = std::filesystem;

namespace ui_test {
namespace {

TEST(FormatSizeText, UnitsAtTheirBoundariesInSinglePrecision) {
  struct Case {
    uint64_t bytes;
    const char* text;
  };
  const Case cases[] = {
      {0, " 0.00KB"},
      {1023, " 1.00KB"},
      {0xFFFFF, "1024.00KB"},
      {0x100000, " 1.00M"},
      {734003200, "700.00M"},  // 700 MiB
      {0x3FFFFFFF, "1024.00M"},
      {0x40000000, " 1.00G"},
      {1079110540, " 1.00G"},  // 1.0050000064 G in double precision would print 1.01
      {0x5FFFFFFF, " 1.50G"},
      {500ull << 30, "500.00G"},
      {std::numeric_limits<uint64_t>::max(), "17179869184.00G"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatSizeText(c.bytes), c.text) << c.bytes;
  EXPECT_EQ(FormatGigabytesText(1.5f), " 1.50G");
}

class SetupPathFormTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    previousFolder_ = fs::current_path();
    fs::current_path(work_.path());  // the settings are saved under "./save"
    previousGamePath_ = data.setting.Get().gamePath;
    SetGamePathQuietly(work_ / "Vandrel");
    SetupPathForm::SetDiskSpaceReaderForTesting([this](const std::string& path, uint64_t& total, uint64_t& free) {
      if (path.find("unreadable") != std::string::npos) return false;
      total = 1ull << 40;
      free = freeBytes;
      return true;
    });
  }
  void TearDown() override {
    ui::AsyncModalRunnerManager::GetInstance().CancelAllThreads();
    DialogTest::TearDown();
    SetupPathForm::SetDiskSpaceReaderForTesting({});
    SetGamePathQuietly(previousGamePath_);
    fs::current_path(previousFolder_);
  }
  void SetGamePathQuietly(const std::string& path) {
    data.setting.Update([&](LauncherSetting& s) { s.gamePath = path; });
  }
  SetupPathForm* Open() {
    SetupPathForm* form = nullptr;
    Run([&] { form = SetupPathForm::Show(mainHandle, Recorder()); });
    return form;
  }
  static std::string Text(ui::WindowImplBase* window, const std::string& name) {
    return ui::HeadlessDriver(window).GetText(name);
  }
  static std::string FreeColor(SetupPathForm* form) {
    return form->FindControlAs<ui::Label>("lable_free_space")->GetTextColor(ui::ControlState::kNormal);
  }
  // The dialog's error box for a folder it cannot use, with its one
  // button, owned by the dialog and laid over it, which stays shown and
  // waits under it (thread 0); null when none is shown.
  // The box over the dialog: by default the one for a folder the game
  // cannot take.
  MsgBox* InvalidFolderBox(SetupPathForm* form,
                           const std::string& content = "Không thể tính toán dung lượng còn trống. Chọn thư mục khác.") {
    auto* box = FindWindow<MsgBox>("MsgBox");
    if (box == nullptr) return nullptr;
    EXPECT_EQ(box->GetOwner(), form);
    EXPECT_TRUE(form->IsWindowVisible());
    EXPECT_FALSE(form->IsWindowEnabled());
    const ui::UiRect under = form->GetWindowRect();
    EXPECT_EQ(box->GetWindowRect().Intersect(under), under) << "the box covers the dialog, dimming it";
    EXPECT_EQ(Text(box, "title"), "LƯU Ý");
    EXPECT_EQ(Text(box, "content"), content);
    EXPECT_FALSE(ui::HeadlessDriver(box).IsVisible("btn_no"));
    return box;
  }
  // Answers the error box; the dialog takes input again, the main window
  // stays held by the dialog.
  void CloseInvalidFolderBox(SetupPathForm* form, MsgBox* box) {
    Run([&] {
      Make(box, Gesture::kClickYes);
      EXPECT_TRUE(form->IsWindowEnabled());
      EXPECT_FALSE(main->IsWindowEnabled()) << "the install-path dialog still holds it";
    });
    EndFade(box);
  }
  // The kit's folder browser once the picker has shown it (from the test's thread).
  ui::FolderBrowserWindow* WaitForBrowser() {
    ui::FolderBrowserWindow* browser = nullptr;
    test_support::WaitFor([&] {
      Run([&] { browser = FindWindow<ui::FolderBrowserWindow>("FolderBrowser"); });
      return browser != nullptr;
    });
    return browser;
  }
  void WaitForPickerAnswer(SetupPathForm* form) {
    EXPECT_TRUE(test_support::WaitFor([&] {
      bool open = true;
      Run([&] { open = form->IsPickerOpen(); });
      return !open;
    }));
  }

  uint64_t freeBytes = 500ull << 30;  // read on thread 0
  test_support::TempFolder work_;

 private:
  fs::path previousFolder_;
  std::string previousGamePath_;
};

TEST_F(SetupPathFormTest, SpaceTextsAndColours) {
  SetupPathForm* form = Open();
  ASSERT_NE(form, nullptr);
  Run([&] {
    EXPECT_FALSE(main->IsWindowEnabled());
    EXPECT_EQ(Text(form, "text_set_path"), work_ / "Vandrel");
    EXPECT_EQ(Text(form, "lable_need_space"), "Dung lượng trống cần có:  1.50G");
    EXPECT_EQ(Text(form, "lable_free_space"), "Dung lượng đĩa trống: 500.00G");
    EXPECT_EQ(FreeColor(form), "graya2");
  });
  struct Case {
    uint64_t free;
    const char* text;
    const char* color;
  };
  const Case cases[] = {
      {1610612735, "Dung lượng đĩa trống:  1.50G", "red"},
      {1610612736, "Dung lượng đĩa trống:  1.50G", "graya2"},
      {700ull << 20, "Dung lượng đĩa trống: 700.00M", "red"},
      {512ull << 10, "Dung lượng đĩa trống: 512.00KB", "red"},
      {500ull << 30, "Dung lượng đĩa trống: 500.00G", "graya2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free);
    Run([&] {
      freeBytes = c.free;
      form->UpdateSpace(work_ / "Trò chơi", false);
      EXPECT_EQ(Text(form, "text_set_path"), work_ / "Trò chơi");
      EXPECT_EQ(Text(form, "lable_free_space"), c.text);
      EXPECT_EQ(FreeColor(form), c.color);
    });
  }
  EXPECT_EQ(data.setting.Get().gamePath, work_ / "Vandrel") << "shown only, not stored";
  Run([&] {
    freeBytes = 1610612735;
    form->UpdateSpace("/home/người chơi/Trò chơi/Vandrel Online/bản cài đặt mới nhất", false);
    SaveRenderOverMain(form, "setup_low_space");
  });
}

TEST_F(SetupPathFormTest, EachGestureAnswersOnce) {
  struct Case {
    Gesture gesture;
    int32_t answer;
  };
  const Case cases[] = {{Gesture::kClickOk, 1},    {Gesture::kEnter, 1},    {Gesture::kEscape, 0},
                        {Gesture::kSysClose, 0},   {Gesture::kClickClose, 0}};
  freeBytes = 1;  // a red text does not keep OK from answering
  std::vector<int32_t> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(GestureName(c.gesture));
    SetupPathForm* form = Open();
    ASSERT_NE(form, nullptr);
    Run([&] {
      Make(form, c.gesture);
      EXPECT_EQ(AnswerCountHere(), expected.size());
      EXPECT_TRUE(main->IsWindowEnabled());
      for (Gesture again : {Gesture::kClickOk, Gesture::kClickClose, Gesture::kEnter, Gesture::kSysClose}) {
        Make(form, again);
      }
    });
    EndFade(form);
    expected.push_back(c.answer);
    EXPECT_EQ(Answers(), expected);
  }
}

// The space of a folder that cannot be read: the error box over the
// dialog, the dialog unchanged under it; the main window is enabled again
// only when both have closed.
TEST_F(SetupPathFormTest, AnUnreadableDriveShowsTheErrorBoxAndChangesNothing) {
  SetupPathForm* form = Open();
  ASSERT_NE(form, nullptr);
  Run([&] { form->UpdateSpace(work_ / "unreadable", true); });
  MsgBox* box = nullptr;
  Run([&] {
    box = InvalidFolderBox(form);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Text(form, "text_set_path"), work_ / "Vandrel");
    EXPECT_EQ(Text(form, "lable_free_space"), "Dung lượng đĩa trống: 500.00G");
    SaveRenderOverMain({form, box}, "setup_error_box");
  });
  ASSERT_NE(box, nullptr);
  CloseInvalidFolderBox(form, box);
  EXPECT_EQ(data.setting.Get().gamePath, work_ / "Vandrel");
  Run([&] { Make(form, Gesture::kEscape); });
  Run([&] { EXPECT_TRUE(main->IsWindowEnabled()); });
  EndFade(form);
  EXPECT_EQ(Answers(), std::vector<int32_t>{0});
}

// A folder the game cannot be written into (here: below a regular file,
// which root cannot write either) is refused before anything is
// downloaded: OK and ENTER show the dialog's error box and leave it open;
// once another folder is picked, OK answers.
TEST_F(SetupPathFormTest, OkRefusesAFolderTheGameCannotBeWrittenInto) {
  ASSERT_TRUE(test_support::WriteFile(work_ / "file", "x"));
  const std::string blocked = work_ / "file/Vandrel";
  SetGamePathQuietly(blocked);
  SetupPathForm* form = Open();
  ASSERT_NE(form, nullptr);
  for (Gesture gesture : {Gesture::kClickOk, Gesture::kEnter}) {
    SCOPED_TRACE(GestureName(gesture));
    Run([&] { Make(form, gesture); });
    MsgBox* box = nullptr;
    Run([&] {
      box = InvalidFolderBox(form);
      ASSERT_NE(box, nullptr);
      EXPECT_FALSE(form->IsClosing());
    });
    ASSERT_NE(box, nullptr);
    CloseInvalidFolderBox(form, box);
    EXPECT_EQ(Answers(), std::vector<int32_t>{});
  }
  EXPECT_EQ(data.setting.Get().gamePath, blocked);

  const std::string writable = work_ / "Trò chơi/Vandrel";
  Run([&] {
    form->UpdateSpace(writable, true);
    Make(form, Gesture::kClickOk);
    EXPECT_TRUE(form->IsClosing());
  });
  EndFade(form);
  Run([&] { EXPECT_EQ(CountWindows("MsgBox"), 0); });
  EXPECT_EQ(Answers(), std::vector<int32_t>{1});
  EXPECT_TRUE(fs::is_directory(writable));
  EXPECT_TRUE(fs::is_empty(writable)) << "the check leaves nothing in it";
}

// A folder the game could be written into but never started from (its
// mount runs no files: "noexec") is refused at OK as well, with the box
// that says so over the dialog, which stays open; the folder levels the
// check made go again. Without the fault the same folder is taken.
TEST_F(SetupPathFormTest, OkRefusesAFolderTheGameCouldNeverBeStartedFrom) {
  const std::string folder = work_ / "noexec mount/Vandrel";
  SetGamePathQuietly(folder);
  SetupPathForm* form = Open();
  ASSERT_NE(form, nullptr);
  {
    test_support::ScopedFailurePoint noexec("noexec");
    for (Gesture gesture : {Gesture::kClickOk, Gesture::kEnter}) {
      SCOPED_TRACE(GestureName(gesture));
      Run([&] { Make(form, gesture); });
      MsgBox* box = nullptr;
      Run([&] {
        box = InvalidFolderBox(form, "Không thể khởi động trò chơi từ thư mục này. Chọn thư mục khác.");
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(form->IsClosing());
        if (gesture == Gesture::kClickOk) SaveRenderOverMain({form, box}, "setup_cannot_run_box");
      });
      ASSERT_NE(box, nullptr);
      CloseInvalidFolderBox(form, box);
      EXPECT_EQ(Answers(), std::vector<int32_t>{});
      EXPECT_FALSE(fs::exists(work_ / "noexec mount")) << "the levels the check made are gone";
    }
  }
  Run([&] {
    Make(form, Gesture::kClickOk);
    EXPECT_TRUE(form->IsClosing());
  });
  EndFade(form);
  EXPECT_EQ(Answers(), std::vector<int32_t>{1});
  EXPECT_TRUE(fs::is_empty(folder)) << "the check leaves nothing in it";
}

TEST_F(SetupPathFormTest, AFolderThatDoesNotExistYetTakesItsAncestorsSpace) {
  SetupPathForm::SetDiskSpaceReaderForTesting({});  // the real disk
  SetupPathForm* form = Open();
  ASSERT_NE(form, nullptr);
  const std::string folder = work_ / "not/created/yet";
  Run([&] {
    form->UpdateSpace(folder, true);
    EXPECT_EQ(FindWindow<MsgBox>("MsgBox"), nullptr);
    EXPECT_EQ(Text(form, "text_set_path"), folder);
    EXPECT_NE(Text(form, "lable_free_space").find("Dung lượng đĩa trống: "), std::string::npos);
  });
  EXPECT_EQ(data.setting.Get().gamePath, folder);
  EXPECT_FALSE(fs::exists(folder)) << "reading its space creates nothing";
}

TEST_F(SetupPathFormTest, TheFolderPickersAnswer) {
  const std::string chosen = work_ / "Trò chơi";
  fs::create_directories(chosen);
  struct Case {
    const char* what;
    std::string folder;
    bool choose;
    bool formGoneFirst;
    bool saveFails;
    bool stored;
    bool refused;  // with the error box over the dialog
    bool flushFails = false;
  };
  const Case cases[] = {
      {"a chosen folder is stored and saved", chosen, true, false, false, true, false},
      {"cancel changes nothing", chosen, false, false, false, false, false},
      {"an answer after the dialog is gone is dropped", chosen, true, true, false, false, false},
      // No file can be made in /proc, also as root.
      {"a folder the game cannot be written into is refused", "/proc", true, false, false, false, true},
      {"a folder that cannot be saved is not stored", chosen, true, false, true, false, true},
      // In place, it is what the next start loads.
      {"a folder saved but not flushed is stored, with the notice", chosen, true, false, false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetGamePathQuietly(work_ / "Vandrel");
    fs::remove_all(work_ / "save");
    std::optional<test_support::BlockedFile> blocked;
    if (c.saveFails) blocked.emplace(work_ / "save/EnvConfig.json");
    std::optional<test_support::ScopedFailurePoint> flushFails;
    if (c.flushFails) flushFails.emplace("sync-folder");
    SetupPathForm* form = Open();
    ASSERT_NE(form, nullptr);
    Run([&] {
      main->messages.clear();
      ui::HeadlessDriver driver(form);
      // Twice before the picker has taken the input: still one picker.
      EXPECT_TRUE(driver.Click("btn_change"));
      EXPECT_TRUE(driver.Click("btn_change"));
    });
    ui::FolderBrowserWindow* browser = WaitForBrowser();
    ASSERT_NE(browser, nullptr);
    Run([&] {
      EXPECT_EQ(CountWindows("FolderBrowser"), 1);
      EXPECT_EQ(browser->GetOwner(), form) << "the picker is modal to the dialog that opened it";
      EXPECT_FALSE(form->IsWindowEnabled());
      EXPECT_TRUE(form->IsPickerOpen());
      EXPECT_EQ(Text(browser, "title"), "Chọn thư mục");
      ASSERT_TRUE(browser->Navigate(c.folder));
      if (c.stored) SaveRenderOverMain(browser, "folder_picker");
      ui::HeadlessDriver(browser).Click(c.choose ? "btn_ok" : "btn_cancel");
      // The answer crosses the runner's thread: the dialog is gone first.
      if (c.formGoneFirst) form->DestroyWindow();
    });
    if (c.formGoneFirst) {
      // Wait until the runner has finished and its posted answer has run.
      ui::AsyncModalRunnerManager::GetInstance().CancelAllThreads();
      Flush();
    } else {
      WaitForPickerAnswer(form);
      Flush();  // the box the answer asked for
    }
    flushFails.reset();
    const std::string stored = c.stored ? chosen : work_ / "Vandrel";
    EXPECT_EQ(data.setting.Get().gamePath, stored);
    EXPECT_EQ(fs::is_regular_file(work_ / "save/EnvConfig.json"), c.stored);
    if (blocked) {
      EXPECT_TRUE(blocked->Intact());
    }
    if (c.stored) {
      SetGamePathQuietly("");
      EXPECT_TRUE(data.LoadSettings());
      EXPECT_EQ(data.setting.Get().gamePath, chosen) << "saved";
    }
    if (c.formGoneFirst) continue;
    MsgBox* box = nullptr;
    Run([&] {
      EXPECT_EQ(Text(form, "text_set_path"), stored);
      EXPECT_EQ(main->Received(WM_REFRESH_UI), c.stored) << "the main window refreshes for a stored folder";
      // A folder the game could take but the settings could not keep: the
      // update-error text, not the folder's.
      box = c.saveFails || c.flushFails ? InvalidFolderBox(form, "Lỗi cập nhật, vui lòng thử lại.")
                                        : InvalidFolderBox(form);
      EXPECT_EQ(box != nullptr, c.refused);
    });
    if (box != nullptr) CloseInvalidFolderBox(form, box);
    Run([&] {
      EXPECT_TRUE(form->IsWindowEnabled());
      Make(form, Gesture::kEscape);
    });
    EndFade(form);
  }
  EXPECT_EQ(Answers(), (std::vector<int32_t>{0, 0, 0, 0, 0}));
}

// At shutdown the runner's waiting thread is let go: the picker answers
// "cancelled" and nothing is stored.
TEST_F(SetupPathFormTest, ShutdownReleasesAWaitingPicker) {
  SetupPathForm* form = Open();
  ASSERT_NE(form, nullptr);
  Run([&] { ui::HeadlessDriver(form).Click("btn_change"); });
  ASSERT_NE(WaitForBrowser(), nullptr);
  ui::AsyncModalRunnerManager::GetInstance().CancelAllThreads();  // returns: the thread was let go
  Flush();
  Run([&] { EXPECT_FALSE(form->IsPickerOpen()); });
  EXPECT_EQ(data.setting.Get().gamePath, work_ / "Vandrel");
}

}  // namespace
}  // namespace ui_test
