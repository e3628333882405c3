/*
 * Tests how global.xml and window skins become fonts, colours, classes and controls, and how load
 * failures are reported. Each test starts the manager over the fixture's resources and, where it
 * needs controls, builds a TestWindow. The cases cover colour and font lookups with their
 * defaults, the fallback face, the order attributes and classes apply in, the hook for unknown
 * elements, comments in other encodings, text ids, missing and broken files, filling boxes from a
 * cached or fresh parse, and reloading global.xml.
 */
#include <gtest/gtest.h>

#include "kit/controls/box.h"
#include "kit/controls/browser_placeholder.h"
#include "kit/controls/label.h"
#include "kit/controls/progress.h"
#include "tests/kit/skin_fixture.h"

namespace {

using test_support::SolidPng;
using ui::GlobalManager;

class SkinStylesTest : public kit_test::SkinTest {};

TEST_F(SkinStylesTest, GlobalXmlColoursFontsAndClasses) {
  Start();
  EXPECT_EQ(GlobalManager::GetTextColor("blue").value_or(0), 0xff006DD9u);  // the last definition wins
  // An unknown colour name gives an empty optional.
  EXPECT_FALSE(GlobalManager::GetTextColor("bleu"));
  const ui::FontInfo* bold = GlobalManager::GetFont("system_bold_20");
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(bold->size, 20);
  EXPECT_TRUE(bold->bold);
  EXPECT_EQ(bold->face, "Noto Sans");
  EXPECT_EQ(GlobalManager::GetFont("")->size, 12);         // the default font
  // An unknown font id falls back to the default font, size 12.
  EXPECT_EQ(GlobalManager::GetFont("no_such")->size, 12);
  const ui::AttributeList* cls = GlobalManager::GetClassAttributes("big");
  ASSERT_NE(cls, nullptr);
  // Class attributes are kept in document order, so width comes first.
  EXPECT_EQ(cls->front(), (std::pair<std::string, std::string>("width", "80")));
}

TEST_F(SkinStylesTest, MissingSystemFaceFallsBackToArial) {
  GlobalManager::SetSystemFontFamilies("No Such Face 123", "", "Noto Sans");
  Start();
  // The first family is missing, so system fonts get the fixed fallback face.
  EXPECT_EQ(GlobalManager::GetFont("system_12")->face, "Arial");
  EXPECT_EQ(GlobalManager::GetFont("system_bold_20")->face, "Arial");  // never set
}

// "before" sets width 10, then class big overrides it with 80. "after" applies the class first and
// then width 10, while keeping the class's height 30.
TEST_F(SkinStylesTest, AttributesApplyInDocumentOrderWithClassesWhereTheyStand) {
  Start();
  WriteSkin(R"(<VBox>
      <Control name="before" width="10" class="big"/>
      <Control name="after" class="big" width="10"/>
      <Progress name="bar" class="progress_white"/>
    </VBox>)");
  kit_test::TestWindow window;
  ASSERT_TRUE(window.OnCreate());
  EXPECT_EQ(window.FindControl("before")->GetFixedWidth(), 80);
  EXPECT_EQ(window.FindControl("after")->GetFixedWidth(), 10);
  EXPECT_EQ(window.FindControl("after")->GetFixedHeight(), 30);
  auto* bar = window.FindControlAs<ui::Progress>("bar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetValue(), 40);  // "_value" is the value
  EXPECT_EQ(bar->GetMaxValue(), 100);
}

TEST_F(SkinStylesTest, UnknownElementsGoToTheWindowHook) {
  Start();
  WriteSkin(R"(<VBox><CefControl name="webview" height="50"/><Mystery name="gone"><Control name="inside"/></Mystery><Label name="after" text="x"/></VBox>)");
  kit_test::TestWindow window;
  ASSERT_TRUE(window.OnCreate());
  EXPECT_NE(window.FindControlAs<ui::BrowserPlaceholder>("webview"), nullptr);
  EXPECT_EQ(window.FindControl("gone"), nullptr);
  EXPECT_EQ(window.FindControl("inside"), nullptr);
  EXPECT_NE(window.FindControl("after"), nullptr);
  // Each unknown name is asked once, in document order.
  EXPECT_EQ(window.asked, (std::vector<std::string>{"CefControl", "Mystery"}));
  EXPECT_EQ(window.initCount, 1);
}

TEST_F(SkinStylesTest, CommentsInAnotherEncodingLoad) {
  Start();
  // Latin-1 and GBK bytes inside comments are not UTF-8.
  WriteSkin("<!-- \xB4\xF2\xBF\xAA\xC9\xE8\xD6\xC3 --><VBox><!-- caf\xE9 \xFF\xFE --><Label name=\"l\" textid=\"STRING_OK\"/></VBox>");
  kit_test::TestWindow window;
  ASSERT_TRUE(window.OnCreate());
  // The string comes from vi.ini, written in SetUp.
  EXPECT_EQ(window.FindControlAs<ui::Label>("l")->GetText(), "Đồng ý");
  // No errors, so the file loaded as a whole.
  EXPECT_TRUE(errors.empty());
}

TEST_F(SkinStylesTest, TextIdsAndTooltips) {
  Start();
  WriteSkin(R"(<VBox><Label name="l" textid="STRING_OK" tooltiptextid="STRING_TIP"/></VBox>)");
  kit_test::TestWindow window;
  ASSERT_TRUE(window.OnCreate());
  auto* label = window.FindControlAs<ui::Label>("l");
  EXPECT_EQ(label->GetTextId(), "STRING_OK");
  EXPECT_EQ(label->GetText(), "Đồng ý");
  EXPECT_EQ(label->GetToolTipText(), "Gợi ý");
  // Setting a literal text clears the id.
  label->SetText("literal");
  EXPECT_EQ(label->GetTextId(), "");
  EXPECT_EQ(label->GetText(), "literal");
  // An id missing from the language file gives empty text.
  label->SetTextId("STRING_MISSING");
  EXPECT_EQ(label->GetText(), "");
}

TEST_F(SkinStylesTest, BrokenOrMissingSkinIsReportedNotFormatted) {
  Start();
  kit_test::TestWindow missing;
  // Printf-style directives in the file name; the report below keeps them literally.
  missing.skinFile = "%s%n.xml";
  EXPECT_FALSE(missing.OnCreate());
  EXPECT_EQ(missing.GetRoot(), nullptr);
  // InitWindow runs even though loading failed.
  EXPECT_EQ(missing.initCount, 1);
  // The Label is never closed.
  WriteSkin("<VBox><Label></VBox>", R"(size="10,10")", "broken.xml");
  kit_test::TestWindow broken;
  broken.skinFile = "broken.xml";
  EXPECT_FALSE(broken.OnCreate());
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "Duilib: Failed to load xml file resources/themes/default/test/%s%n.xml",
                        "Duilib: Failed to load xml file resources/themes/default/test/broken.xml"}));
}

// FillBoxWithCache applies the file's root attributes, height and bkcolor, to the given box but
// not its name. It also builds the root's two children, with the hook turning CefControl into a
// placeholder. The second round is served from the cache.
TEST_F(SkinStylesTest, FillBoxAppliesTheItemRootAndBuildsItsChildren) {
  Start();
  WriteTheme("test/item.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<Window><ListContainerElement height="40" name="ignored_name_of_root" bkcolor="red"><Label name="item_text" text="a"/><CefControl name="item_web"/></ListContainerElement></Window>)");
  WriteSkin(R"(<VListBox name="list"/>)");
  kit_test::TestWindow window;
  ASSERT_TRUE(window.OnCreate());
  auto* list = window.FindControlAs<ui::ListBox>("list");
  for (int i = 0; i < 2; ++i) {
    auto item = std::make_unique<ui::ListContainerElement>();
    ui::ListContainerElement* raw = item.get();
    list->Add(std::move(item));
    auto hook = [](const std::string& e) -> std::unique_ptr<ui::Control> {
      return e == "CefControl" ? std::make_unique<ui::BrowserPlaceholder>() : nullptr;
    };
    ASSERT_TRUE(GlobalManager::FillBoxWithCache(raw, "test/item.xml", hook));
    EXPECT_EQ(raw->GetFixedHeight(), 40);
    EXPECT_EQ(raw->GetBkColor(), "red");
    EXPECT_EQ(raw->GetCount(), 2);
  }
  // The cached form keeps the first parse even when the file changes.
  WriteTheme("test/item.xml", "<Window><Box><Control/></Box></Window>");
  ui::Box cached;
  // Still the first parse: without a hook CefControl is dropped, leaving only the Label.
  ASSERT_TRUE(GlobalManager::FillBoxWithCache(&cached, "test/item.xml"));
  EXPECT_EQ(cached.GetCount(), 1);  // the unknown CefControl has no hook here
  ui::Box fresh;
  // FillBox reads the changed file: a Box root with one Control and no height, so the height stays
  // stretch.
  ASSERT_TRUE(GlobalManager::FillBox(&fresh, "test/item.xml"));
  EXPECT_EQ(fresh.GetCount(), 1);
  EXPECT_EQ(fresh.GetFixedHeight(), ui::kLengthStretch);
  EXPECT_FALSE(GlobalManager::FillBox(&fresh, "test/none.xml"));
  // Missing files and paths that climb out of the resource root both fail.
  EXPECT_FALSE(GlobalManager::FillBox(&fresh, "../../../../escape.xml"));
}

TEST_F(SkinStylesTest, ReloadRereadsGlobalXml) {
  Start();
  std::string changed = kit_test::kGlobalXml;
  // 9 is the length of "#ffff0000".
  changed.replace(changed.find("#ffff0000"), 9, "#ff00ff00");
  WriteTheme("global.xml", changed);
  // The rewrite is not seen until the skin is reloaded.
  EXPECT_EQ(GlobalManager::GetTextColor("red").value_or(0), 0xffff0000u);
  bool called = false;
  // The callback runs and red now has the rewritten value.
  GlobalManager::ReloadSkin("", [&] { called = true; });
  EXPECT_TRUE(called);
  EXPECT_EQ(GlobalManager::GetTextColor("red").value_or(0), 0xff00ff00u);
}

}  // namespace
