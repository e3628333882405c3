// The message box over the main window: which buttons it shows, how each
// close gesture answers (once, on a later turn of the UI loop), the owner
// rule, and the update engine's error box.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/controls/box.h"
#include "kit/controls/label.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/dialog_fixture.h"
#include "update/enter_game_state.h"
#include "update/exception_state.h"

namespace ui_test {
namespace {

class MsgBoxTest : public DialogTest {
 protected:
  // Asks for a box as any thread does and lets thread 0 make it.
  MsgBox* Ask(ShowMsgBoxTask request) {
    data.PostMsgBoxTask(std::move(request));
    MsgBox* box = nullptr;
    Run([&] { box = FindWindow<MsgBox>("MsgBox"); });
    return box;
  }
  ShowMsgBoxTask Request(std::string noKey, std::string yesKey) {
    ShowMsgBoxTask request;
    request.titleKey = "STRING_NOTICE";
    request.contentKey = "STRING_CLOSE_CONFIRM_FOR_DOWNLOAD";
    request.noKey = std::move(noKey);
    request.yesKey = std::move(yesKey);
    request.callback = Recorder();
    return request;
  }
};

TEST_F(MsgBoxTest, ButtonSet) {
  struct Case {
    const char* noKey;
    const char* yesKey;
    const char* noText;
    const char* yesText;
    bool noShown, yesShown;
    const char* shownNo;   // the text each button shows
    const char* shownYes;
    const char* focused;
  };
  const Case cases[] = {
      {"", "STRING_CONFIRM", "", "", false, true, "", "XÁC NHẬN", "btn_yes"},
      {"STRING_CANCEL", "STRING_CONFIRM", "", "", true, true, "HỦY", "XÁC NHẬN", "btn_yes"},
      {"STRING_CANCEL", "", "", "", true, false, "HỦY", "", "btn_no"},
      // Literal texts are shown as they are, never looked up.
      {"", "", "STRING_CANCEL", "Đồng ý %s", true, true, "STRING_CANCEL", "Đồng ý %s", "btn_yes"},
      // A key the language file lacks: an empty text, but the button stays.
      {"", "STRING_NO_SUCH_KEY", "", "", false, true, "", "", "btn_yes"},
      {"", "", "", "", false, false, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.noKey) + "|" + c.yesKey + "|" + c.noText + "|" + c.yesText);
    ShowMsgBoxTask request = Request(c.noKey, c.yesKey);
    request.noText = c.noText;
    request.yesText = c.yesText;
    MsgBox* box = Ask(request);
    ASSERT_NE(box, nullptr);
    Run([&] {
      ui::HeadlessDriver driver(box);
      driver.Render();
      EXPECT_EQ(driver.IsVisible("btn_no"), c.noShown);
      EXPECT_EQ(driver.IsVisible("btn_yes"), c.yesShown);
      EXPECT_EQ(driver.GetText("btn_no"), c.shownNo);
      EXPECT_EQ(driver.GetText("btn_yes"), c.shownYes);
      EXPECT_EQ(driver.GetText("title"), "Cảnh báo");
      ui::Control* focus = box->GetFocus();
      EXPECT_EQ(focus != nullptr ? focus->GetName() : "", c.focused);
      if (c.yesShown != c.noShown) {
        // One button alone stands in the middle of the panel.
        const ui::UiRect button = driver.GetPos(c.yesShown ? "btn_yes" : "btn_no");
        EXPECT_NEAR((button.left + button.right) / 2, box->GetClientSize().cx / 2, 2);
      }
      box->DestroyWindow();
    });
    Flush();
  }
  EXPECT_TRUE(Answers().empty()) << "a box that goes away unanswered answers nothing";
}

TEST_F(MsgBoxTest, EachGestureAnswersOnceOnALaterTurn) {
  struct Case {
    Gesture gesture;
    int32_t answer;
  };
  const Case cases[] = {{Gesture::kClickYes, 1}, {Gesture::kClickNo, 0}, {Gesture::kEscape, 0},
                        {Gesture::kSysClose, 0}, {Gesture::kEnter, 1},   {Gesture::kSpace, 1}};
  std::vector<int32_t> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(GestureName(c.gesture));
    MsgBox* box = Ask(Request("STRING_CANCEL", "STRING_CONFIRM"));
    ASSERT_NE(box, nullptr);
    Run([&] {
      EXPECT_FALSE(main->IsWindowEnabled()) << "the owner takes no input while the box is open";
      const size_t before = AnswerCountHere();
      Make(box, c.gesture);
      EXPECT_EQ(AnswerCountHere(), before) << "never answered inside the handler";
      EXPECT_TRUE(box->IsClosing());
      // The owner is back before the fade has even started.
      EXPECT_TRUE(main->IsWindowEnabled());
      // Every gesture again, during the fade.
      for (Gesture again : {Gesture::kClickYes, Gesture::kClickNo, Gesture::kEscape, Gesture::kSysClose,
                            Gesture::kEnter}) {
        Make(box, again);
      }
    });
    Run([&] {
      clock.Advance(ui::kCloseFadeMs / 2);
      box->RunAnimations();
      Make(box, Gesture::kClickYes);
      Make(box, Gesture::kSysClose);
    });
    EndFade(box);
    expected.push_back(c.answer);
    EXPECT_EQ(Answers(), expected);
    Run([&] {
      EXPECT_EQ(FindWindow<MsgBox>("MsgBox"), nullptr);
      EXPECT_TRUE(dynamic_cast<ui::HeadlessNativeWindow*>(main->GetNativeWindow())->IsActive());
    });
  }
}

TEST_F(MsgBoxTest, AnEmptyCallbackClosesWithoutAnswer) {
  ShowMsgBoxTask request = Request("", "STRING_CONFIRM");
  request.callback = nullptr;
  MsgBox* box = Ask(request);
  ASSERT_NE(box, nullptr);
  Run([&] { Make(box, Gesture::kClickYes); });
  EndFade(box);
  Run([&] {
    EXPECT_EQ(FindWindow<MsgBox>("MsgBox"), nullptr);
    EXPECT_TRUE(main->IsWindowEnabled());
  });
}

TEST_F(MsgBoxTest, NoMainWindowDropsTheRequest) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  ui::WindowHandle foreign = ui::kNoWindow;
  const Case cases[] = {
      {"no main window", [&] { data.mainWindow = ui::kNoWindow; }},
      {"a main window that is not a kit window",
       [&] {
         Run([&] { foreign = ui::RegisterWindow("Launcher", [](uint32_t, ui::WPARAM, ui::LPARAM) { return 0; }); });
         data.mainWindow = foreign;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    EXPECT_EQ(Ask(Request("STRING_CANCEL", "STRING_CONFIRM")), nullptr);
    data.ShowOptionsBox("STRING_SHUT_OPTION_NOTICE", "shutdown_options", {"STRING_SHUT_OPTION_TRAYICON"},
                        "STRING_CONFIRM", Recorder());
    Run([&] { EXPECT_EQ(FindWindow<OptionsBox>("OptionsBox"), nullptr); });
    Run([&] { EXPECT_TRUE(main->IsWindowEnabled()); });
  }
  Run([&] { ui::UnregisterWindow(foreign); });
  data.mainWindow = mainHandle;
  EXPECT_TRUE(Answers().empty());
}

TEST_F(MsgBoxTest, ABoxOverADialogLeavesTheMainWindowToThatDialog) {
  // The settings window stands over the main window; a box over it.
  MsgBox* settings = Ask(Request("STRING_CANCEL", "STRING_CONFIRM"));
  ASSERT_NE(settings, nullptr);
  ShowMsgBoxTask request = Request("", "STRING_CONFIRM");
  request.parent = settings->GetHWND();
  data.PostMsgBoxTask(request);
  MsgBox* box = nullptr;
  Run([&] {
    for (ui::Window* window : ui::GlobalManager::Windows()) {
      auto* candidate = dynamic_cast<MsgBox*>(window);
      if (candidate != nullptr && candidate != settings) box = candidate;
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetOwner(), settings);
    EXPECT_FALSE(settings->IsWindowEnabled());
    Make(box, Gesture::kClickYes);
    EXPECT_TRUE(settings->IsWindowEnabled());
    EXPECT_FALSE(main->IsWindowEnabled()) << "still held by the dialog under the box";
  });
  EndFade(box);
  Run([&] { Make(settings, Gesture::kEscape); });
  Run([&] { EXPECT_TRUE(main->IsWindowEnabled()); });
  EndFade(settings);
  EXPECT_EQ(Answers(), (std::vector<int32_t>{1, 0}));
}

// The update engine's error box: the language text, then the failure's
// reason and detail as they are; any close of it ends the program (the
// main window is told to exit).
TEST_F(MsgBoxTest, TheUpdateErrorBoxShowsItsSuffixAndEveryCloseEndsTheProgram) {
  for (Gesture gesture : {Gesture::kClickYes, Gesture::kEscape, Gesture::kSysClose, Gesture::kEnter}) {
    SCOPED_TRACE(GestureName(gesture));
    Run([&] { main->messages.clear(); });
    ExceptionState failed("Apply Failed", " a%s.dat %ls");
    failed.Enter(nullptr);
    MsgBox* box = nullptr;
    Run([&] { box = FindWindow<MsgBox>("MsgBox"); });
    ASSERT_NE(box, nullptr);
    Run([&] {
      ui::HeadlessDriver driver(box);
      EXPECT_EQ(driver.GetText("title"), "LƯU Ý");
      EXPECT_EQ(driver.GetText("content"), "Lỗi cập nhật, vui lòng thử lại.:Apply Failed( a%s.dat %ls)");
      EXPECT_FALSE(driver.IsVisible("btn_no"));
      EXPECT_EQ(driver.GetText("btn_yes"), "XÁC NHẬN");
      if (gesture == Gesture::kClickYes) {
        driver.Render();
        SaveRenderOverMain(box, "msgbox_update_error");
      }
      Make(box, gesture);
      EXPECT_FALSE(main->Received(WM_EXIT_MAIN)) << "the answer comes on a later turn";
    });
    Flush();
    Run([&] { EXPECT_TRUE(main->Received(WM_EXIT_MAIN)); });
    EndFade(box);
  }
}

// A real game fails with hundreds of names: the message is cut at its
// label's bottom and everything below it (the button row) draws exactly as
// under a one-name failure; the button is where it was and answers.
TEST_F(MsgBoxTest, AThousandFailedNamesAreCutAboveTheButtonWhichStillAnswers) {
  std::string names;
  for (int i = 0; i < 1000; ++i) names += " KELD_Data/Levels/level" + std::to_string(i) + ".bin";
  struct Drawn {
    ui::UiRect panel;
    ui::UiRect content;
    ui::UiRect yes;
    std::vector<uint32_t> belowContent;  // the panel's pixels under the message
  };
  auto showAndDraw = [&](const std::string& detail, const char* render) {
    Drawn drawn;
    ExceptionState failed("Apply Failed", detail);
    failed.Enter(nullptr);
    MsgBox* box = nullptr;
    Run([&] { box = FindWindow<MsgBox>("MsgBox"); });
    EXPECT_NE(box, nullptr);
    if (box == nullptr) return drawn;
    Run([&] {
      ui::HeadlessDriver driver(box);
      driver.Render();
      drawn.content = driver.GetPos("content");
      drawn.yes = driver.GetPos("btn_yes");
      drawn.panel = box->FindControl("content")->GetParent()->GetPos();
      for (int y = drawn.content.bottom; y < drawn.panel.bottom; ++y) {
        for (int x = drawn.panel.left; x < drawn.panel.right; ++x) drawn.belowContent.push_back(driver.PixelAt(x, y));
      }
      EXPECT_EQ(driver.GetText("content"), "Lỗi cập nhật, vui lòng thử lại.:Apply Failed(" + detail + ")")
          << "cut only where it is drawn";
      SaveRenderOverMain(box, render);
      main->messages.clear();
      EXPECT_TRUE(driver.Click("btn_yes"));
      EXPECT_TRUE(box->IsClosing());
    });
    Flush();
    Run([&] { EXPECT_TRUE(main->Received(WM_EXIT_MAIN)); });
    EndFade(box);
    return drawn;
  };
  const Drawn one = showAndDraw(" a.dat", "msgbox_update_error_one_name");
  const Drawn many = showAndDraw(names, "msgbox_update_error_1000_names");
  EXPECT_GT(many.content.Height(), 2 * one.content.Height()) << "the message takes the room it has";
  EXPECT_LE(many.content.bottom, many.yes.top);
  EXPECT_EQ(many.yes, one.yes);
  EXPECT_EQ(many.panel.Intersect(many.yes), many.yes) << "the button lies inside the panel";
  EXPECT_EQ(many.panel, one.panel);
  // The rows under the long message, from where it is cut: the same pixels
  // as under the short one (no text spills onto the buttons).
  const int skipped = (many.content.bottom - one.content.bottom) * one.panel.Width();
  ASSERT_GE(skipped, 0);
  ASSERT_EQ(one.belowContent.size(), many.belowContent.size() + static_cast<size_t>(skipped));
  EXPECT_TRUE(std::equal(many.belowContent.begin(), many.belowContent.end(), one.belowContent.begin() + skipped));
}

// The idle state's two boxes: the launcher-restart question and the box of
// a game that cannot be checked before its start.
TEST_F(MsgBoxTest, TheIdleStatesBoxesAppear) {
  test_support::TempFolder emptyGame;  // no version map: the check fails
  const LauncherSetting previous = data.setting.Get();
  data.setting.Update([&](LauncherSetting& s) { s.gamePath = emptyGame.path(); });
  struct Case {
    const char* what;
    bool launcherReplaced;
    bool startGameRequested;
    const char* title;
    const char* content;
    bool noShown;
  };
  const Case cases[] = {
      {"restart question", true, false, "THÔNG BÁO CẬP NHẬT",
       "Đã tải về một phiên bản trình khởi động mới. Cài lại và cập nhật?", true},
      {"check failed", false, true, "LƯU Ý", "Kiểm tra tệp thất bại, hãy thử lại.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    data.launcherReplaced = c.launcherReplaced;
    data.promptLauncherUpdate = true;
    data.startGameRequested = c.startGameRequested;
    EnterGameState idle;
    idle.Enter(nullptr);
    MsgBox* box = nullptr;
    Run([&] { box = FindWindow<MsgBox>("MsgBox"); });
    ASSERT_NE(box, nullptr);
    Run([&] {
      ui::HeadlessDriver driver(box);
      EXPECT_EQ(driver.GetText("title"), c.title);
      EXPECT_EQ(driver.GetText("content"), c.content);
      EXPECT_EQ(driver.IsVisible("btn_no"), c.noShown);
      EXPECT_EQ(driver.GetText("btn_yes"), "XÁC NHẬN");
      Make(box, Gesture::kEscape);  // the restart is declined; nothing else happens
    });
    EndFade(box);
    Run([&] { EXPECT_FALSE(main->Received(WM_EXIT_MAIN)); });
  }
  data.launcherReplaced = false;
  data.startGameRequested = false;
  data.promptLauncherUpdate = true;
  data.setting.Set(previous);
}

TEST_F(MsgBoxTest, RendersOverTheMainWindow) {
  ShowMsgBoxTask request = Request("STRING_CANCEL", "STRING_CONFIRM");
  MsgBox* box = Ask(request);
  ASSERT_NE(box, nullptr);
  Run([&] {
    SaveRenderOverMain(box, "msgbox_close_confirm");
    ui::HeadlessDriver driver(box);
    driver.Render();
    // The message wraps inside the panel: its last line ends above the buttons.
    const ui::UiRect content = driver.GetPos("content");
    const ui::UiRect yes = driver.GetPos("btn_yes");
    EXPECT_LT(content.bottom, yes.top);
    EXPECT_GT(content.Height(), 40) << "several lines";
  });
}

}  // namespace
}  // namespace ui_test
