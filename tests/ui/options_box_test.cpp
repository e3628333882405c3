// The options box over the main window: its radio options, the answer of
// each close gesture (once, on a later turn), and its look.
#include <gtest/gtest.h>

#include "kit/ui/box.h"
#include "kit/ui/option.h"
#include "tests/ui/dialog_fixture.h"

namespace ui_test {
namespace {

// Fixture for the options box. Ask opens it through the data layer and returns it, or null if no
// such window appeared, which each test asserts.
class OptionsBoxTest : public DialogTest {
 protected:
  // The first-close question of the main window.
  OptionsBox* Ask() {
    data.ShowOptionsBox("STRING_SHUT_OPTION_NOTICE", "shutdown_options",
                        {"STRING_SHUT_OPTION_TRAYICON", "STRING_SHUT_OPTION_EXIT"}, "STRING_CONFIRM", Recorder());
    OptionsBox* box = nullptr;
    // The lookup runs inside Run, so the window list is read on the UI thread.
    Run([&] { box = FindWindow<OptionsBox>("OptionsBox"); });
    return box;
  }
  static ui::Option* OptionAt(OptionsBox* box, int index) {
    // Gives null when the list is missing or the item is not a ui::Option; the first test relies
    // on index 2 giving null to prove there are just two options.
    auto* list = box->FindControlAs<ui::Box>("option_vlist");
    return list == nullptr ? nullptr : dynamic_cast<ui::Option*>(list->GetItemAt(index));
  }
  static void ClickOption(OptionsBox* box, int index) {
    ui::HeadlessDriver driver(box);
    // Renders before reading the position, so the click lands on the option's laid-out rectangle.
    driver.Render();
    const ui::UiRect rect = OptionAt(box, index)->GetPos();
    // Clicks 10 px in from the left edge, at the vertical middle: on the radio mark, ahead of the
    // text, which the render test finds from 32 px on. For a row from y 100 to 130 the click is at
    // y 115.
    driver.ClickAt({rect.left + 10, (rect.top + rect.bottom) / 2});
  }
};

TEST_F(OptionsBoxTest, OpensWithTheFirstOptionSelectedAndTheFocusOnOk) {
  OptionsBox* box = Ask();
  ASSERT_NE(box, nullptr);
  Run([&] {
    EXPECT_FALSE(main->IsWindowEnabled());
    ui::HeadlessDriver driver(box);
    EXPECT_EQ(driver.GetText("content"), "Nhấn nút Đóng để:");
    EXPECT_EQ(driver.GetText("btn_ok"), "XÁC NHẬN");
    ASSERT_NE(box->GetFocus(), nullptr);
    EXPECT_EQ(box->GetFocus()->GetName(), "btn_ok");
    const char* texts[] = {"Thu nhỏ xuống khay hệ thống", "Thoát trình khởi động"};
    for (int i = 0; i < 2; ++i) {
      ui::Option* option = OptionAt(box, i);
      ASSERT_NE(option, nullptr);
      EXPECT_EQ(option->GetGroup(), "shutdown_options");
      // Each option's data ID is its index as text, "0" then "1".
      EXPECT_EQ(option->GetDataID(), std::to_string(i));
      EXPECT_EQ(option->GetFont(), "system_17") << "the btn_radio class";
      EXPECT_EQ(option->GetText(), texts[i]);
      EXPECT_EQ(option->IsSelected(), i == 0);
    }
    EXPECT_EQ(OptionAt(box, 2), nullptr);
  });
}

TEST_F(OptionsBoxTest, EachGestureAnswersOnce) {
  struct Case {
    const char* what;
    int choose;  // option clicked first, or -1
    Gesture gesture;
    std::vector<int32_t> answers;
  };
  // ESC is the one gesture that closes without an answer, so its list is empty.
  const Case cases[] = {
      {"OK at once", -1, Gesture::kClickOk, {0}},
      {"the second option, then OK", 1, Gesture::kClickOk, {1}},
      {"the already selected option, then OK", 0, Gesture::kClickOk, {0}},
      {"the second option, then the system close", 1, Gesture::kSysClose, {1}},
      {"ENTER at once", -1, Gesture::kEnter, {0}},
      {"SPACE at once", -1, Gesture::kSpace, {0}},
      {"the second option, then ESC", 1, Gesture::kEscape, {}},
  };
  // Answers() holds every answer of the whole test, so the expected list grows case by case
  // instead of being reset.
  std::vector<int32_t> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OptionsBox* box = Ask();
    ASSERT_NE(box, nullptr);
    Run([&] {
      if (c.choose >= 0) ClickOption(box, c.choose);
      // Clicking an option moves the focus; OK takes it back for the keys.
      if (c.gesture == Gesture::kEnter || c.gesture == Gesture::kSpace) box->FindControl("btn_ok")->SetFocus();
      // The answer must not arrive in the same turn as the gesture, so the count is taken just
      // before it.
      const size_t before = AnswerCountHere();
      Make(box, c.gesture);
      EXPECT_EQ(AnswerCountHere(), before);
      EXPECT_TRUE(main->IsWindowEnabled()) << "the owner is back before the fade";
      // Gestures after the first must do nothing; the check after the fade shows each box answers
      // at most once.
      for (Gesture again : {Gesture::kClickOk, Gesture::kSysClose, Gesture::kEnter}) Make(box, again);
    });
    // Only after the fade ends does the answer arrive and the window go away.
    EndFade(box);
    expected.insert(expected.end(), c.answers.begin(), c.answers.end());
    EXPECT_EQ(Answers(), expected);
    Run([&] { EXPECT_EQ(FindWindow<OptionsBox>("OptionsBox"), nullptr); });
  }
}

// Options made in code: each text stands beside its radio mark.
TEST_F(OptionsBoxTest, RendersOverTheMainWindow) {
  OptionsBox* box = Ask();
  ASSERT_NE(box, nullptr);
  Run([&] {
    SaveRenderOverMain(box, "optionsbox");
    ui::HeadlessDriver driver(box);
    driver.Render();
    for (int i = 0; i < 2; ++i) {
      const ui::UiRect rect = OptionAt(box, i)->GetPos();
      const int y = (rect.top + rect.bottom) / 2;
      // Dark text right after the mark's padding, none near the row's end.
      auto darkIn = [&](int from, int to) {
        for (int x = from; x < to; ++x) {
          for (int dy = -6; dy <= 6; ++dy) {
            const uint32_t p = driver.PixelAt(x, y + dy);
            // Adds the red, green and blue bytes of the pixel and counts under 200 as dark;
            // 0x404040 sums to 192 and counts.
            if (((p >> 16 & 0xff) + (p >> 8 & 0xff) + (p & 0xff)) < 200) return true;
          }
        }
        return false;
      };
      // Text must start within 32 to 60 px of the row's left edge, and the last 40 px must stay
      // blank.
      EXPECT_TRUE(darkIn(rect.left + 32, rect.left + 60)) << i;
      EXPECT_FALSE(darkIn(rect.right - 40, rect.right)) << i;
    }
  });
}

}  // namespace
}  // namespace ui_test
