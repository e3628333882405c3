/*
 * Renders skins into the headless driver's pixel buffer and checks colours, images, text ink, the
 * shadow frame and state images pixel by pixel. The fixture writes solid test images into the
 * theme before each test. Each test then starts, writes a skin, creates the window and renders
 * before reading pixels. Pixels are compared as full ARGB values, or through Rgb where only the
 * colour matters.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "kit/controls/label.h"
#include "tests/kit/skin_fixture.h"

namespace {

using test_support::SolidPng;

class RenderTest : public kit_test::SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    // logo_vi.png is the language variant of logo.png, while other.png has no variant; the
    // language test relies on both.
    WriteTheme("test/red_40x20.png", SolidPng(40, 20, 0xffff0000));
    WriteTheme("test/logo.png", SolidPng(20, 20, 0xff0000ff));
    WriteTheme("test/logo_vi.png", SolidPng(20, 20, 0xff00ff00));
    WriteTheme("test/other.png", SolidPng(20, 20, 0xff0000ff));
    WriteTheme("public/bk_shadow.png", SolidPng(64, 64, 0x80000000));
  }
  // The pixel's colour without alpha.
  static uint32_t Rgb(uint32_t argb) { return argb & 0xffffff; }

  kit_test::TestWindow window;
  ui::HeadlessDriver driver{&window};
};

// Counts pixels inside rect that differ from background.
int InkPixels(const ui::HeadlessDriver& driver, const ui::UiRect& rect, uint32_t background) {
  int ink = 0;
  for (int y = rect.top; y < rect.bottom; ++y) {
    // A pixel counts when it differs from the background in any channel, alpha included.
    for (int x = rect.left; x < rect.right; ++x) ink += driver.PixelAt(x, y) != background ? 1 : 0;
  }
  return ink;
}

TEST_F(RenderTest, SnippetRendersColoursImagesAndVietnameseText) {
  Start();
  WriteSkin(R"(<VBox bkcolor="white">
      <HBox height="40"><Control name="blue" width="50" bkcolor="blue"/><Control name="misspelt" width="50" bkcolor="bleu"/>
        <Control name="img" width="80" height="40" bkimage="file='red_40x20.png' dest='10,10,50,30'"/>
        <Control name="faded" width="40" height="20" bkimage="file='red_40x20.png' fade='128'"/></HBox>
      <Label name="text" height="40" font="system_bold_20" normaltextcolor="blue" text="Tiếng Việt: Đang tải tài nguyên"/>
      <Label name="unknown_colour" height="40" font="system_bold_20" normaltextcolor="bleu" text="Không thấy"/>
    </VBox>)",
            R"(size="400,160" shadowattached="false")");
  ASSERT_TRUE(window.OnCreate());
  driver.Render();
  // The snapshot is written to the build folder; a size above 1000 bytes only shows that an image
  // was encoded.
  const std::filesystem::path png = std::filesystem::path(LAUNCHER_BINARY_DIR) / "kit_render_snippet.png";
  ASSERT_TRUE(driver.SavePng(png.string()));
  EXPECT_GT(std::filesystem::file_size(png), 1000u);

  EXPECT_EQ(driver.PixelAt(25, 20), 0xff006DD9u);     // "blue" in force is its second definition
  EXPECT_EQ(driver.PixelAt(75, 20), 0xffffffffu);     // an unknown colour paints nothing
  // img spans x 100 to 180, and its dest rect 10,10,50,30 puts the image at x 110 to 150, y 10 to
  // 30.
  EXPECT_EQ(driver.PixelAt(100 + 30, 20), 0xffff0000u);  // inside dest
  EXPECT_EQ(driver.PixelAt(100 + 5, 5), 0xffffffffu);    // outside dest
  // fade 128 draws the red image at about half alpha over white, so red stays near 0xff and blue
  // lands near the middle.
  const uint32_t faded = driver.PixelAt(180 + 20, 10);
  EXPECT_GT((faded >> 16) & 0xff, 0xf0u);
  EXPECT_GT(faded & 0xff, 0x60u);                     // half of the white shows through
  EXPECT_LT(faded & 0xff, 0xa0u);

  const ui::UiRect text = driver.GetPos("text");
  EXPECT_GT(InkPixels(driver, text, 0xffffffff), 200);
  // A text colour that does not resolve draws no text at all.
  EXPECT_EQ(InkPixels(driver, driver.GetPos("unknown_colour"), 0xffffffff), 0);
}

TEST_F(RenderTest, VietnameseGlyphsComeFromTheSystemFace) {
  Start();
  WriteSkin(R"(<VBox bkcolor="white"><Label name="vi" width="auto" height="auto" font="system_bold_20" normaltextcolor="blue" text="ĐẶT ƯỚC"/></VBox>)",
            R"(size="300,60" shadowattached="false")");
  ASSERT_TRUE(window.OnCreate());
  driver.Render();
  // Noto Sans has every glyph: no box-shaped fallback, and the stacked
  // diacritics reach above the capitals.
  const ui::UiRect r = driver.GetPos("vi");
  EXPECT_GT(r.Width(), 60);
  // The top third of the label must hold ink, which only the marks above the capitals can supply.
  EXPECT_GT(InkPixels(driver, {r.left, r.top, r.right, r.top + r.Height() / 3}, 0xffffffff), 10);
}

TEST_F(RenderTest, LanguageVariantOfTheBackgroundWinsWhenPresent) {
  Start();
  WriteSkin(R"(<HBox bkcolor="white"><Control name="adapt" width="20" height="20" bkimage="logo.png" bkimageadaptlanguage="true"/><Control name="plain" width="20" height="20" bkimage="logo.png"/><Control name="novariant" width="20" height="20" bkimage="other.png" bkimageadaptlanguage="true"/></HBox>)",
            R"(size="60,20" shadowattached="false")");
  ASSERT_TRUE(window.OnCreate());
  driver.Render();
  EXPECT_EQ(Rgb(driver.PixelAt(10, 10)), 0x00ff00u);
  EXPECT_EQ(Rgb(driver.PixelAt(30, 10)), 0x0000ffu);
  EXPECT_EQ(Rgb(driver.PixelAt(50, 10)), 0x0000ffu);
}

TEST_F(RenderTest, ShadowFrameSurroundsTheClientArea) {
  Start();
  WriteSkin(R"(<Box bkcolor="white"/>)", R"(size="100,50")");
  ASSERT_TRUE(window.OnCreate());
  // The frame adds 30 px on every side: 100 + 60 by 50 + 60.
  EXPECT_EQ(window.GetFrameSize(), (ui::UiSize{160, 110}));
  driver.Render();
  EXPECT_EQ(driver.PixelAt(50, 25), 0xffffffffu);
  // Negative coordinates address the frame left of the client area, whose alpha comes from
  // bk_shadow.png.
  EXPECT_EQ(driver.PixelAt(-15, 25) >> 24, 0x80u);  // the frame, outside the client area
}

TEST_F(RenderTest, ColoursAreResolvedWhenPaintedSoAReloadShows) {
  Start();
  WriteSkin(R"(<Box name="box" bkcolor="red"/>)", R"(size="20,20" shadowattached="false")");
  ASSERT_TRUE(window.OnCreate());
  driver.Render();
  EXPECT_EQ(driver.PixelAt(5, 5), 0xffff0000u);
  std::string changed = kit_test::kGlobalXml;
  // 9 is the length of #ffff0000, the value red has in the global XML.
  changed.replace(changed.find("#ffff0000"), 9, "#ff00ff00");
  WriteTheme("global.xml", changed);
  ui::GlobalManager::ReloadSkin("", nullptr);
  driver.Render();
  EXPECT_EQ(driver.PixelAt(5, 5), 0xff00ff00u);
}

// Pixels inside rect of exactly the colour argb.
int PixelsOf(const ui::HeadlessDriver& driver, const ui::UiRect& rect, uint32_t argb) {
  int count = 0;
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) count += driver.PixelAt(x, y) == argb ? 1 : 0;
  }
  return count;
}

// Disabled text shows its own disabled colour; text that names none greys
// out in the skin's "textdefaultdisablecolor", or keeps its normal colour
// under a skin without that default.
TEST_F(RenderTest, DisabledTextTakesItsOwnColourOrTheSkinsDefault) {
  constexpr uint32_t kBlue = 0xff006DD9, kRed = 0xffff0000, kDefault = 0xff333333, kGrey = 0xffa1aebc;
  std::string global = kit_test::kGlobalXml;
  const std::string greyLine = "<TextColor name=\"textdefaultdisablecolor\" value=\"#ffa1aebc\"/>\n";
  // The grey default is inserted just before the closing Global tag, so the skin starts with it
  // defined.
  global.insert(global.find("</Global>"), greyLine);
  WriteTheme("global.xml", global);
  Start();
  WriteSkin(R"(<VBox bkcolor="white">
      <Button name="own" height="40" font="system_bold_20" normaltextcolor="blue" disabledtextcolor="red" text="Sửa chữa"/>
      <Button name="named" height="40" font="system_bold_20" normaltextcolor="blue" text="Sửa chữa"/>
      <Label name="plain" height="40" font="system_bold_20" text="Sửa chữa"/>
    </VBox>)",
            R"(size="300,120" shadowattached="false")");
  ASSERT_TRUE(window.OnCreate());
  struct Row {
    const char* name;
    bool withGrey;  // the skin defines "textdefaultdisablecolor"
    uint32_t enabled, disabled;
  };
  // Rows with the default must come first, because the grey line is removed once, before the first
  // row without it, and never put back.
  const Row rows[] = {
      {"own", true, kBlue, kRed},  {"named", true, kBlue, kGrey},  {"plain", true, kDefault, kGrey},
      {"own", false, kBlue, kRed}, {"named", false, kBlue, kBlue},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + (row.withGrey ? " with the default" : " without it"));
    if (!row.withGrey && global.find(greyLine) != std::string::npos) {
      global.erase(global.find(greyLine), greyLine.size());
      WriteTheme("global.xml", global);
      ui::GlobalManager::ReloadSkin("", nullptr);
    }
    ui::Control* control = window.FindControl(row.name);
    ASSERT_NE(control, nullptr);
    for (bool enabled : {true, false}) {
      // Both states are rendered for each row, enabled first, so each row also checks that
      // re-enabling restores the normal colour.
      control->SetEnabled(enabled);
      driver.Render();
      const uint32_t shown = enabled ? row.enabled : row.disabled;
      // More than 20 pixels of the expected colour and none of the other three rule out both
      // missing text and a wrong colour.
      EXPECT_GT(PixelsOf(driver, control->GetPos(), shown), 20) << "enabled " << enabled;
      for (uint32_t other : {kBlue, kRed, kDefault, kGrey}) {
        if (other == shown) continue;
        EXPECT_EQ(PixelsOf(driver, control->GetPos(), other), 0) << std::hex << other;
      }
    }
  }
}

TEST_F(RenderTest, CornersStayUnstretchedAndSourcePicksAPart) {
  WriteTheme("test/frame.png", test_support::FramedPng(30, 30, 10, 0xffff0000, 0xff0000ff));
  Start();
  WriteSkin(R"(<VBox><Control name="nine" height="60" bkimage="file='frame.png' corner='10,10,10,10'"/>
      <Control name="stretched" height="60" bkimage="frame.png"/>
      <Control name="part" height="60" bkimage="file='frame.png' source='10,10,20,20'"/></VBox>)",
            R"(size="100,180" shadowattached="false")");
  ASSERT_TRUE(window.OnCreate());
  driver.Render();
  struct Probe {
    int x, y;
    uint32_t rgb;
  };
  // nine spans y 0 to 60; with 10 px corners kept, x 15 is already centre. stretched spans y 60 to
  // 120, where the 10 px border grows to about 33 px, so x 15 is still border. part spans y 120 to
  // 180 and shows only the blue centre, right up to its edges.
  const Probe probes[] = {
      {5, 5, 0xff0000},   {50, 5, 0xff0000},  {95, 55, 0xff0000},  {15, 30, 0x0000ff},  // corners kept
      {15, 90, 0xff0000}, {50, 90, 0x0000ff},                                         // borders stretched too
      {2, 122, 0x0000ff}, {97, 177, 0x0000ff},                                        // the centre only
  };
  for (const Probe& p : probes) EXPECT_EQ(Rgb(driver.PixelAt(p.x, p.y)), p.rgb) << p.x << "," << p.y;
}

TEST_F(RenderTest, StateImagesFollowHoverPressAndDisable) {
  WriteTheme("test/n.png", SolidPng(10, 10, 0xff0000ff));
  WriteTheme("test/h.png", SolidPng(10, 10, 0xff00ff00));
  WriteTheme("test/d.png", SolidPng(10, 10, 0xffff0000));
  Start();
  WriteSkin(R"(<HBox bkcolor="white"><Button name="b" width="auto" height="auto" normalimage="n.png" hotimage="h.png" pushedimage="h.png" disabledimage="file='d.png' fade='80'" fadehot="false"/></HBox>)",
            R"(size="40,20" shadowattached="false")");
  ASSERT_TRUE(window.OnCreate());
  // A width and height of auto take the 10 px size of the images.
  EXPECT_EQ(driver.GetPos("b"), (ui::UiRect{0, 0, 10, 10}));
  driver.Render();
  EXPECT_EQ(Rgb(driver.PixelAt(5, 5)), 0x0000ffu);
  driver.Hover("b");
  driver.Render();
  EXPECT_EQ(Rgb(driver.PixelAt(5, 5)), 0x00ff00u);
  window.FindControl("b")->SetEnabled(false);
  driver.Render();
  const uint32_t disabled = driver.PixelAt(5, 5);
  // fade 80 over white keeps red at 0xff and lifts blue above half.
  EXPECT_EQ((disabled >> 16) & 0xff, 0xffu);
  EXPECT_GT(disabled & 0xff, 0x80u);  // faded over white
}

}  // namespace
