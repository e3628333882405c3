/*
 * Tests how skin text becomes geometry: image attribute strings, bounded numbers, and the
 * rectangles controls get after layout. Each layout case sets the DPI, starts the manager, writes
 * a skin, creates a TestWindow and compares named controls' rectangles with the expected ones.
 * LayoutTest adds a 30x20 red image that auto-sized controls fit to. The remaining tests cover
 * label wrapping, columns too short for their content, font scaling with DPI, and huge or
 * non-numeric values that must still lay out and draw.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "kit/headless/headless.h"
#include "kit/draw/image_attribute.h"
#include "kit/controls/label.h"
#include "kit/draw/render.h"
#include "tests/kit/skin_fixture.h"

namespace {

using test_support::SolidPng;
using ui::ImageAttribute;
using ui::UiRect;

// The expected fields are in the order file, source, dest, corner, fade. A bare string, even with
// spaces, is the whole file name. fade 300 is held at 255, an unknown key is skipped, and dest='5'
// sets only the left edge.
TEST(ImageAttributeTest, StringsToAttributes) {
  struct Case {
    const char* text;
    ImageAttribute expected;
  };
  const Case cases[] = {
      {"bg.png", {"bg.png"}},
      {"../public/a b.png", {"../public/a b.png"}},
      {"file='../public/img_caption.png' corner='0,0,0,1'", {"../public/img_caption.png", {}, {}, {0, 0, 0, 1}}},
      {"file='r.png' dest='0,0,24,24'", {"r.png", {}, UiRect{0, 0, 24, 24}}},
      {"file='p.png' fade='80'", {"p.png", {}, {}, {}, 80}},
      {"file='t.png'  corner='0,8,0,8'", {"t.png", {}, {}, {0, 8, 0, 8}}},
      {"source='1,2,3,4' file='s.png' fade='300'", {"s.png", UiRect{1, 2, 3, 4}, {}, {}, 255}},
      {"file='x.png' unknown='1' dest='5'", {"x.png", {}, UiRect{5, 0, 0, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::ParseImageAttribute(c.text), c.expected) << c.text;
}

class LayoutTest : public kit_test::SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    // Written in SetUp so every case can name it as bkimage.
    WriteTheme("test/img_30x20.png", SolidPng(30, 20, 0xffff0000));
  }
};

struct LayoutCase {
  const char* title;
  std::string body;
  std::map<std::string, UiRect> expected;
  // Applied with SetDpiScale before Start for that case.
  double scale = 1.0;
  std::string window = R"(size="200,100" shadowattached="false")";
};

// Examples. In the first case, 200 wide minus 50 and 30 leaves b 120. In "partial margins", "10"
// sets only the left margin, "0,5" the top, and "0,0,10" the right, so d starts at 160+10=170. In
// the auto case, the row's width is 1+10+4+12+3 = 30 and its height 2+8+4 = 14. At DPI 1.5 the
// window is 300x150, a is 75 wide with margins 15 and 6, childmargin becomes 3, and the image
// becomes 45x30.
TEST_F(LayoutTest, SnippetsToRectangles) {
  const LayoutCase cases[] = {
      {"fixed and stretch in a row",
       R"(<HBox><Control name="a" width="50"/><Control name="b"/><Control name="c" width="30"/></HBox>)",
       {{"a", {0, 0, 50, 100}}, {"b", {50, 0, 170, 100}}, {"c", {170, 0, 200, 100}}}},
      {"two stretching children share the rest",
       R"(<VBox><Control name="a"/><Control name="b" height="20"/><Control name="c"/></VBox>)",
       {{"a", {0, 0, 200, 40}}, {"b", {0, 40, 200, 60}}, {"c", {0, 60, 200, 100}}}},
      {"negative child margin overlaps",
       R"(<VBox childmargin="-10"><Control name="a" height="40"/><Control name="b" height="40"/></VBox>)",
       {{"a", {0, 0, 200, 40}}, {"b", {0, 30, 200, 70}}}},
      {"partial margins",
       R"(<HBox><Control name="a" width="50" height="20" margin="10"/><Control name="b" width="50" height="20" margin="0,5"/><Control name="c" width="50" height="20" margin="0,0,10"/><Control name="d"/></HBox>)",
       {{"a", {10, 0, 60, 20}}, {"b", {60, 5, 110, 25}}, {"c", {110, 0, 160, 20}}, {"d", {170, 0, 200, 100}}}},
      {"centring and right/bottom alignment",
       R"(<Box><Control name="a" width="50" height="20" halign="center" valign="center"/><VBox><Control name="r" width="40" height="10" halign="right"/></VBox><HBox><Control name="b" width="10" height="10" valign="bottom"/></HBox></Box>)",
       {{"a", {75, 40, 125, 60}}, {"r", {160, 0, 200, 10}}, {"b", {0, 90, 10, 100}}}},
      {"overlays in a plain box",
       R"(<Box><Control name="bg" bkcolor="red"/><Control name="fg" width="20" height="20" halign="right" valign="bottom" margin="0,0,5,5"/></Box>)",
       {{"bg", {0, 0, 200, 100}}, {"fg", {175, 75, 195, 95}}}},
      {"auto fits images and children",
       R"(<HBox><Control name="img" width="auto" height="auto" bkimage="img_30x20.png"/><HBox name="row" width="auto" height="auto" childmargin="4" padding="1,2,3,4"><Control width="10" height="8"/><Control width="12" height="6"/></HBox></HBox>)",
       {{"img", {0, 0, 30, 20}}, {"row", {30, 0, 60, 14}}}},
      {"padding and maxwidth",
       R"(<VBox padding="5,6,7,8"><Control name="a" height="10"/><HBox height="20"><Control name="m" maxwidth="60"/><Control name="n" width="40"/></HBox></VBox>)",
       {{"a", {5, 6, 193, 16}}, {"m", {5, 16, 65, 36}}, {"n", {65, 16, 105, 36}}}},
      {"window edging insets the root",
       R"(<Box name="root" bkcolor="red"><Control name="a" width="20" height="20"/></Box>)",
       {{"root", {10, 10, 190, 90}}, {"a", {10, 10, 30, 30}}},
       1.0,
       R"(size="200,100" shadowattached="false" edging="10,10,10,10")"},
      {"DPI 1.5 scales sizes, margins and images",
       R"(<HBox childmargin="2"><Control name="a" width="50" margin="10,4"/><Control name="b" height="20"/><Control name="img" width="auto" height="auto" bkimage="img_30x20.png"/></HBox>)",
       {{"a", {15, 6, 90, 150}}, {"b", {93, 0, 252, 30}}, {"img", {255, 0, 300, 30}}},
       1.5},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.title);
    ui::GlobalManager::SetDpiScale(c.scale);
    Start();
    WriteSkin(c.body, c.window);
    // A new window per case, destroyed when the iteration ends.
    kit_test::TestWindow window;
    ASSERT_TRUE(window.OnCreate());
    for (const auto& [name, rect] : c.expected) {
      ui::Control* control = window.FindControl(name);
      ASSERT_NE(control, nullptr) << name;
      const UiRect got = control->GetPos();
      EXPECT_EQ(got, rect) << name << ": got " << got.left << "," << got.top << "," << got.right << ","
                           << got.bottom;
    }
  }
}

TEST_F(LayoutTest, AlignWordsMakeTextSingleLineUnlessToldOtherwise) {
  Start();
  const std::string text = "Giới hạn tốc độ tải về áp dụng cho cả tải trò chơi và tải trước trò chơi";
  WriteSkin(R"(<VBox><Label name="one" width="80" height="auto" align="right top" text=")" + text +
            R"("/><Label name="wrapped" width="80" height="auto" align="right top" singleline="false" text=")" + text +
            R"("/><Label name="auto" width="auto" height="auto" maxwidth="60" singleline="false" text=")" + text +
            R"("/></VBox>)",
            R"(size="200,400" shadowattached="false")");  // room for all three
  kit_test::TestWindow window;
  ASSERT_TRUE(window.OnCreate());
  // A single line of the 12-size default font, held between loose bounds rather than an exact
  // height.
  const int line = window.FindControl("one")->GetPos().Height();
  EXPECT_GT(line, 8);
  EXPECT_LT(line, 30);
  EXPECT_GT(window.FindControl("wrapped")->GetPos().Height(), 3 * line);
  auto* label = window.FindControlAs<ui::Label>("wrapped");
  // singleline="false" clears the single-line flag that the align words would otherwise set.
  EXPECT_EQ(label->GetTextStyle() & ui::kTextSingleLine, 0u);
  // width="auto" with maxwidth 60 wraps the text within 60 instead of growing to one long line.
  EXPECT_LE(window.FindControl("auto")->GetPos().Width(), 60);
  EXPECT_GT(window.FindControl("auto")->GetPos().Height(), 3 * line);
}

// A column too short for a wrapped text cuts the text's label, so what
// follows stays inside; single-line text and other controls keep their
// size, and a list that scrolls lets its children run on.
TEST_F(LayoutTest, AColumnTooShortCutsItsWrappedTextAndAListLetsItRunOn) {
  // In a 200x100 VBox: a takes 30 and "one" one line. "last" keeps the image's 20 at 80 to 100, so
  // "wrapped" is cut to end at 80 and the stretching "gap" gets zero height.
  Start();
  std::string text;
  for (int i = 0; i < 40; ++i) text += "tệp" + std::to_string(i) + ".bin ";
  const std::string children = R"(<Control name="a" height="30"/><Label name="one" height="auto" text=")" + text +
                               R"("/><Label name="wrapped" height="auto" singleline="false" text=")" + text +
                               R"("/><Control name="gap"/><Control name="last" width="30" height="auto" bkimage="img_30x20.png"/>)";
  WriteSkin("<VBox>" + children + "</VBox>");
  kit_test::TestWindow column;
  ASSERT_TRUE(column.OnCreate());
  const int line = column.FindControl("one")->GetPos().Height();
  EXPECT_EQ(column.FindControl("one")->GetPos(), (UiRect{0, 30, 200, 30 + line}));
  EXPECT_EQ(column.FindControl("wrapped")->GetPos(), (UiRect{0, 30 + line, 200, 80}));
  EXPECT_EQ(column.FindControl("gap")->GetPos(), (UiRect{0, 80, 200, 80}));
  EXPECT_EQ(column.FindControl("last")->GetPos(), (UiRect{0, 80, 30, 100}));

  Start();
  // In a list without a scrollbar, children keep their natural heights, so "wrapped" shows the
  // whole text and "last" starts below the window's bottom edge.
  WriteSkin(R"(<VListBox vscrollbar="false">)" + children + "</VListBox>");
  kit_test::TestWindow list;
  ASSERT_TRUE(list.OnCreate());
  EXPECT_GT(list.FindControl("wrapped")->GetPos().Height(), 4 * line) << "the whole text";
  EXPECT_GT(list.FindControl("last")->GetPos().top, 100);
}

TEST_F(LayoutTest, FontSizesScaleWithTheDpi) {
  int heights[2] = {};
  const double scales[2] = {1.0, 1.5};
  for (int i = 0; i < 2; ++i) {
    ui::GlobalManager::SetDpiScale(scales[i]);
    Start();
    WriteSkin(R"(<VBox><Label name="l" width="auto" height="auto" font="system_bold_20" text="Đ"/></VBox>)");
    kit_test::TestWindow window;
    ASSERT_TRUE(window.OnCreate());
    heights[i] = window.FindControl("l")->GetPos().Height();
  }
  // Two pixels of slack for rounding of the scaled font size.
  EXPECT_NEAR(heights[1], heights[0] * 1.5, 2.0);
}

// Numbers a skin writes far beyond any screen are held to a bound, so that
// laying out and drawing never overflow.
TEST(SkinNumberTest, HugeNumbersAreBounded) {
  // Both int limits and the larger values come back capped at kMaxSkinNumber with their sign kept.
  // 120, being in range, is unchanged.
  const std::vector<int> v = ui::ParseIntList("99999999999, -99999999999, 2147483647, -2147483648, 120");
  ASSERT_EQ(v.size(), 5u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(std::abs(v[i]), ui::kMaxSkinNumber) << i;
  EXPECT_GT(v[0], 0);
  EXPECT_LT(v[1], 0);
  EXPECT_EQ(v[4], 120);
  // fade is held at 255, as fade='300' is in the attribute test.
  EXPECT_EQ(ui::ParseImageAttribute("file='a.png' fade='99999999999'").fade, 255);
}

TEST_F(LayoutTest, HugeSizesAndMarginsLayOutAndDrawAndFontSizesAreBounded) {
  // Written before Start so the huge default font is the one loaded.
  WriteTheme("global.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<Global><Font id="huge" name="system" size="99999999999" default="true"/></Global>)");
  // DPI 2.0 doubles values that are already at the limit.
  ui::GlobalManager::SetDpiScale(2.0);
  Start();
  WriteSkin(R"(<HBox childmargin="2147483647" padding="2147483647,2147483647,2147483647,2147483647"><Control name="a" width="2147483647" height="2147483647" margin="2147483647,2147483647,2147483647,2147483647"/><Control name="b" width="-2147483648" margin="-2147483648,-2147483648"/></HBox>)",
            R"(size="2147483647,2147483647" shadowattached="false" edging="2147483647,-2147483648")");
  kit_test::TestWindow window;
  ASSERT_TRUE(window.OnCreate());
  // A small size, so the render makes a 200x100 bitmap instead of one at the capped window size.
  window.Resize({200, 100});
  ui::HeadlessDriver driver(&window);
  ASSERT_NE(driver.Render(), nullptr);
  EXPECT_NE(window.FindControl("a"), nullptr);
  EXPECT_EQ(window.FindControl("b")->GetFixedWidth(), 0);  // a negative size is no size
  EXPECT_EQ(ui::GlobalManager::GetFont("huge")->size, ui::kMaxSkinNumber);
}

// The first bar's span, 4,000,000,000, does not fit a 32-bit int. The second value is not a
// number, and the third range and value are beyond any int.
TEST_F(LayoutTest, ProgressWithExtremeRangesAndValuesDraws) {
  Start();
  WriteSkin(R"(<VBox><Progress name="wide" height="20" min="-2000000000" max="2000000000" value="2000000000" progresscolor="red"/><Progress name="nan" height="20" value="nan" progresscolor="red"/><Progress name="huge" height="20" min="-99999999999" max="99999999999" value="1e300" progresscolor="red"/></VBox>)");
  kit_test::TestWindow window;
  ASSERT_TRUE(window.OnCreate());
  ui::HeadlessDriver driver(&window);
  ASSERT_NE(driver.Render(), nullptr);
  // Inside the first 20-pixel bar near its right end, which is red when the bar is full.
  EXPECT_EQ(driver.PixelAt(195, 10), 0xffff0000u);  // full
  // Inside the second bar, which stays empty.
  EXPECT_NE(driver.PixelAt(5, 30), 0xffff0000u);    // not a number: empty
}

}  // namespace
