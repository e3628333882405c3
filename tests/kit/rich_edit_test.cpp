// The one-line edit field: caret keys, selection, clipboard, mouse, the
// digits-only filter, scrolling of long text, and a text-change handler
// that rewrites the text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/ui/headless_backend.h"
#include "kit/ui/render.h"
#include "kit/ui/rich_edit.h"
#include "tests/kit/skin_fixture.h"

namespace {

using ui::kModControl;
using ui::kModNone;
using ui::kModShift;

// Fixture that routes windows through the headless backend, so key presses, clicks and the
// clipboard need no real window system. SetUp and TearDown undo each other in reverse order.
class RichEditTest : public kit_test::SkinTest {
 protected:
  // The base SetUp writes global.xml and sets the resource root first. The returned backend
  // pointer is kept so tests can reach its in-memory clipboard.
  void SetUp() override {
    SkinTest::SetUp();
    backend = ui::InstallHeadlessBackend();
  }
  void TearDown() override {
    // The backend is removed before the base TearDown shuts the manager down, which is the reverse
    // of SetUp.
    ui::SetWindowBackend(nullptr);
    SkinTest::TearDown();
  }
  // Starts the manager and writes a 300x100 window with the edit above a 30-pixel button named
  // "elsewhere". It then creates the window and clicks the edit before returning it.
  // editAttributes is pasted inside the RichEdit tag, so it must be complete attribute text such
  // as number="true". The button gives tests somewhere else to click when they want to take focus
  // away.
  ui::RichEdit* Build(const std::string& editAttributes = "") {
    Start();
    WriteSkin(R"(<VBox><RichEdit name="edit" width="200" height="30" )" + editAttributes +
                  R"(/><Button name="elsewhere" height="30"/></VBox>)",
              R"(size="300,100" shadowattached="false")");
    EXPECT_TRUE(window.OnCreate());
    auto* edit = window.FindControlAs<ui::RichEdit>("edit");
    // The focus test below shows that a click gives the edit focus, which later key presses and
    // typing rely on.
    driver.Click("edit");
    return edit;
  }

  // Set in SetUp and cleared again by SetWindowBackend(nullptr) in TearDown.
  ui::HeadlessBackend* backend = nullptr;
  kit_test::TestWindow window;
  // Built from &window, so window must stay declared before driver: members are initialised in
  // declaration order.
  ui::HeadlessDriver driver{&window};
};

// A step: a key with modifiers, or typed text when text is set.
struct Step {
  // Ignored when text is set.
  int key = 0;
  unsigned modifiers = kModNone;
  const char* text = nullptr;
};
Step Key(int key, unsigned modifiers = kModNone) { return {key, modifiers, nullptr}; }
Step Typed(const char* text) { return {0, kModNone, text}; }

// Table-driven. Each case resets the edit, replays its steps and checks the text, the caret and
// the selection. All three are in bytes, and a step never stops inside a multi-byte character.
TEST_F(RichEditTest, KeysMoveTheCaretSelectAndEditWholeCharacters) {
  struct Case {
    const char* name;
    std::string start;
    std::vector<Step> steps;
    std::string text;
    // Byte offset of the caret. For viet (V, i, a three-byte letter, t; six bytes), two Left
    // presses from the end go 6 to 5 to 2.
    size_t caret;
    // Lower and upper byte offsets, whichever side the caret is on. "shift and the arrows select"
    // leaves the caret at 1 and the selection at {1, 3}. A collapsed selection equals {caret,
    // caret}.
    std::pair<size_t, size_t> selection;
  };
  // "Việt": V, i, ệ (three bytes), t. "e" with two combining marks is one
  // character of five bytes.
  const std::string viet = "Vi\xe1\xbb\x87t";
  // Bytes: x at 0, e at 1, the marks at 2 to 5, y at 6. Left twice goes 7 to 6 to 1, and Delete at
  // 1 removes the five bytes and leaves "xy".
  const std::string combined = "xe\xcc\x82\xcc\xa3y";
  const std::vector<Case> cases = {
      {"typing inserts at the caret", "abc", {Key(ui::kKeyHome), Typed("x")}, "xabc", 1, {1, 1}},
      {"backspace before the caret", "abc", {Key(ui::kKeyLeft), Key(ui::kKeyLeft), Key(ui::kKeyBack)}, "bc", 0, {0, 0}},
      {"delete after the caret", "abc", {Key(ui::kKeyHome), Key(ui::kKeyDelete)}, "bc", 0, {0, 0}},
      {"backspace at the start does nothing", "abc", {Key(ui::kKeyHome), Key(ui::kKeyBack)}, "abc", 0, {0, 0}},
      {"delete at the end does nothing", "abc", {Key(ui::kKeyDelete)}, "abc", 3, {3, 3}},
      {"shift and the arrows select", "abc", {Key(ui::kKeyLeft, kModShift), Key(ui::kKeyLeft, kModShift)}, "abc", 1, {1, 3}},
      {"typing replaces the selection", "abc", {Key(ui::kKeyLeft, kModShift), Key(ui::kKeyLeft, kModShift), Typed("Z")}, "aZ", 2, {2, 2}},
      {"shift end selects to the end", "abc", {Key(ui::kKeyHome), Key(ui::kKeyRight), Key(ui::kKeyEnd, kModShift)}, "abc", 3, {1, 3}},
      {"shift home then delete clears", "abc", {Key(ui::kKeyHome, kModShift), Key(ui::kKeyDelete)}, "", 0, {0, 0}},
      {"left collapses a selection to its start", "abcd", {Key(ui::kKeyLeft, kModShift), Key(ui::kKeyLeft, kModShift), Key(ui::kKeyLeft)}, "abcd", 2, {2, 2}},
      {"right collapses a selection to its end", "abcd", {Key(ui::kKeyHome), Key(ui::kKeyRight, kModShift), Key(ui::kKeyRight)}, "abcd", 1, {1, 1}},
      {"ctrl+a selects all", "abc", {Key(ui::kKeyHome), Key(ui::kKeyA, kModControl)}, "abc", 3, {0, 3}},
      {"ctrl+a then typing replaces all", "abc", {Key(ui::kKeyA, kModControl), Typed("q")}, "q", 1, {1, 1}},
      {"a plain A key types nothing", "abc", {Key(ui::kKeyA)}, "abc", 3, {3, 3}},
      {"arrows step over a three-byte letter", viet, {Key(ui::kKeyLeft), Key(ui::kKeyLeft)}, viet, 2, {2, 2}},
      {"backspace removes a whole letter", viet, {Key(ui::kKeyLeft), Key(ui::kKeyBack)}, "Vit", 2, {2, 2}},
      {"combining marks stay with their letter", combined, {Key(ui::kKeyLeft), Key(ui::kKeyLeft)}, combined, 1, {1, 1}},
      {"delete removes a letter with its marks", combined, {Key(ui::kKeyHome), Key(ui::kKeyRight), Key(ui::kKeyDelete)}, "xy", 1, {1, 1}},
      {"typed Vietnamese goes in whole", "ab", {Key(ui::kKeyLeft), Typed("\xe1\xbb\x87")}, "a\xe1\xbb\x87" "b", 4, {4, 4}},
  };
  // One edit serves every case, so only SetText separates them.
  ui::RichEdit* edit = Build();
  for (const Case& c : cases) {
    // Labels any failure with the case name.
    SCOPED_TRACE(c.name);
    edit->SetText("");  // a text equal to the shown one would leave the caret
    // Cases assume SetText leaves the caret at the end. "delete at the end does nothing" expects
    // caret 3 on "abc" with no key moving it.
    edit->SetText(c.start);
    for (const Step& step : c.steps) {
      if (step.text != nullptr) {
        driver.Type(step.text);
      } else {
        driver.PressKey(step.key, step.modifiers);
      }
    }
    EXPECT_EQ(edit->GetText(), c.text);
    EXPECT_EQ(edit->GetCaret(), c.caret);
    EXPECT_EQ(edit->GetSel(), c.selection);
  }
}

// "hello": two Shift+Left select "lo" (3 to 5). Ctrl+C copies it and Ctrl+X cuts it, leaving
// "hel". Home, Ctrl+V and Shift+Insert each insert "lo" at the caret, giving "lolohel" with the
// caret at 4.
TEST_F(RichEditTest, CutCopyAndPasteGoThroughTheClipboard) {
  ui::RichEdit* edit = Build();
  // The clipboard the edit copies to and pastes from is the backend's in-memory one, so tests can
  // read and set it directly.
  ui::MemoryClipboard& clipboard = backend->GetClipboard();
  edit->SetText("hello");
  EXPECT_TRUE(driver.PressKey(ui::kKeyLeft, kModShift));
  EXPECT_TRUE(driver.PressKey(ui::kKeyLeft, kModShift));
  EXPECT_TRUE(driver.PressKey(ui::kKeyC, kModControl));
  EXPECT_EQ(clipboard.GetText(), "lo");
  EXPECT_EQ(edit->GetText(), "hello");
  EXPECT_TRUE(driver.PressKey(ui::kKeyX, kModControl));
  EXPECT_EQ(edit->GetText(), "hel");
  EXPECT_TRUE(driver.PressKey(ui::kKeyHome));
  EXPECT_TRUE(driver.PressKey(ui::kKeyV, kModControl));
  EXPECT_TRUE(driver.PressKey(ui::kKeyInsert, kModShift));
  EXPECT_EQ(edit->GetText(), "lolohel");
  EXPECT_EQ(edit->GetCaret(), 4u);
  // Shift+Delete cuts; a pasted text keeps its first line only.
  EXPECT_TRUE(driver.PressKey(ui::kKeyHome, kModShift));
  EXPECT_TRUE(driver.PressKey(ui::kKeyDelete, kModShift));
  // Shift+Home selected bytes 0 to 4, "lolo", and the cut left "hel".
  EXPECT_EQ(clipboard.GetText(), "lolo");
  clipboard.SetText("one\ntwo");
  EXPECT_TRUE(driver.PressKey(ui::kKeyV, kModControl));
  // Only "one" goes in, at caret 0, before "hel".
  EXPECT_EQ(edit->GetText(), "onehel");
  // Copying nothing leaves the clipboard alone.
  EXPECT_TRUE(driver.PressKey(ui::kKeyC, kModControl));
  EXPECT_EQ(clipboard.GetText(), "one\ntwo");
}

// number keeps only digits and limittext caps the length at 5. Pasting "3x4 5678" onto "12" keeps
// 3, 4 and 5 and drops the rest once five characters are reached.
TEST_F(RichEditTest, DigitsOnlyAndTheLengthLimitFilterTypingAndPasting) {
  ui::RichEdit* edit = Build(R"(number="true" limittext="5")");
  driver.Type("1a2-");
  EXPECT_EQ(edit->GetText(), "12");
  backend->GetClipboard().SetText("3x4 5678");
  EXPECT_TRUE(driver.PressKey(ui::kKeyV, kModControl));
  EXPECT_EQ(edit->GetText(), "12345");  // digits only, as many as fit
  driver.Type("9");
  // Full: a further digit is refused.
  EXPECT_EQ(edit->GetText(), "12345");
  EXPECT_TRUE(driver.PressKey(ui::kKeyHome, kModShift));
  // At full length, typing over a selection still works because the selection's room is freed
  // first.
  driver.Type("7");
  EXPECT_EQ(edit->GetText(), "7");
}

// The handler logs each text it sees and writes back the number capped at 10240. "0" and "05" are
// seen, and "05" is rewritten to "5". Backspace gives "", which the handler skips. "1" to "12345"
// follow, and the last becomes "10240". The log holds neither "5" nor "10240", so the handler's
// own SetText did not call it again.
TEST_F(RichEditTest, AHandlerThatRewritesTheTextIsNotCalledAgainForItsOwnWrite) {
  ui::RichEdit* edit = Build(R"(number="true")");
  std::vector<std::string> seen;
  edit->AttachEvent(ui::kEventTextChange, [&](const ui::EventArgs&) {
    seen.push_back(edit->GetText());
    const std::string text = edit->GetText();
    // The number filter keeps the text to digits, so stoll gets digits only here. The LL suffix
    // makes both min arguments long long.
    if (!text.empty()) edit->SetText(std::to_string(std::min(std::stoll(text), 10240LL)));
    return true;
  });
  // One Type call per digit, so the handler runs once per character.
  for (const char* digit : {"0", "5"}) driver.Type(digit);
  EXPECT_EQ(edit->GetText(), "5");
  EXPECT_TRUE(driver.PressKey(ui::kKeyBack));
  for (const char* digit : {"1", "2", "3", "4", "5"}) driver.Type(digit);
  EXPECT_EQ(edit->GetText(), "10240");
  // After the rewrite the caret sits at the end of "10240".
  EXPECT_EQ(edit->GetCaret(), 5u);
  EXPECT_EQ(seen, (std::vector<std::string>{"0", "05", "", "1", "12", "123", "1234", "12345"}));
}

TEST_F(RichEditTest, PressingPlacesTheCaretAndDraggingSelects) {
  ui::RichEdit* edit = Build();
  edit->SetText("hello world");
  const ui::UiRect pos = driver.GetPos("edit");
  // One pixel inside the left edge, so the press lands before the first character.
  const ui::UiPoint left{pos.left + 1, pos.Center().y};
  window.MouseDown(left);
  EXPECT_EQ(edit->GetCaret(), 0u);
  window.MouseMove({pos.right + 50, pos.Center().y});  // beyond the field: to the end
  window.MouseUp({pos.right + 50, pos.Center().y});
  // "hello world" is 11 bytes, so dragging past the right edge selects all of it.
  EXPECT_EQ(edit->GetSel(), (std::pair<size_t, size_t>{0, 11}));
  // A press between "hello" and " world" puts the caret there.
  const ui::CaretStops stops = ui::MeasureCaretStops("hello world", *ui::GlobalManager::GetFont(""));
  driver.ClickAt({pos.left + stops.xs[5], pos.Center().y});
  EXPECT_EQ(edit->GetSel(), (std::pair<size_t, size_t>{5, 5}));
  EXPECT_EQ(window.GetFocus(), edit);
}

// Eighty W's are far wider than the 200-pixel field, so the view must scroll to keep the caret
// visible.
TEST_F(RichEditTest, LongTextScrollsWithTheCaret) {
  ui::RichEdit* edit = Build();
  const std::string text(80, 'W');
  edit->SetText(text);
  EXPECT_GT(edit->GetScrollX(), 0);  // the caret is at the end, in view
  EXPECT_TRUE(driver.PressKey(ui::kKeyHome));
  EXPECT_EQ(edit->GetScrollX(), 0);
  EXPECT_TRUE(driver.PressKey(ui::kKeyEnd));
  const int scrolled = edit->GetScrollX();
  const ui::CaretStops stops = ui::MeasureCaretStops(text, *ui::GlobalManager::GetFont(""));
  // At the end, the scroll puts the text's right end one pixel inside the field. For example, a
  // text 900 wide in a 200-wide field scrolls by 701.
  EXPECT_EQ(scrolled, stops.Width() + 1 - driver.GetPos("edit").Width());
  // Pressing at the field's left edge reaches the first character in view.
  driver.ClickAt({driver.GetPos("edit").left + 1, driver.GetPos("edit").Center().y});
  EXPECT_GT(edit->GetCaret(), 0u);
  // Pressing moves the caret to a visible character and does not scroll.
  EXPECT_EQ(edit->GetScrollX(), scrolled);
}

// Draws with a known font, text colour and background, selects the first two W's, and samples
// pixels. The sample points are inside the line but above the capitals, so only the selection
// band, the caret or the background can show there.
TEST_F(RichEditTest, SelectionAndCaretAreDrawnOnlyWhileFocused) {
  ui::RichEdit* edit = Build(R"(font="system_bold_20" normaltextcolor="textdefaultcolor" bkcolor="white")");
  edit->SetText("WWWW");
  EXPECT_TRUE(driver.PressKey(ui::kKeyHome));
  EXPECT_TRUE(driver.PressKey(ui::kKeyRight, kModShift));
  EXPECT_TRUE(driver.PressKey(ui::kKeyRight, kModShift));
  const ui::FontInfo& font = *ui::GlobalManager::GetFont("system_bold_20");
  const ui::CaretStops stops = ui::MeasureCaretStops("WWWW", font);
  const ui::UiRect pos = driver.GetPos("edit");
  // Top of the text line: the line height, measured from "0", centred vertically in the field.
  const int lineTop = pos.top + (pos.Height() - ui::MeasureText("0", font, -1, true).cy) / 2;
  // Above the capitals, inside the line: the selection band over the first
  // two letters, the caret after them, the plain background after that.
  const ui::UiPoint inBand{pos.left + stops.xs[1], lineTop + 1};
  const ui::UiPoint atCaret{pos.left + stops.xs[2], lineTop + 1};
  const ui::UiPoint pastCaret{pos.left + stops.xs[3], lineTop + 1};
  constexpr uint32_t kWhite = 0xffffffff;
  driver.Render();
  // Written to the build directory for inspection. Nothing is compared against the file.
  driver.SavePng(std::string(LAUNCHER_BINARY_DIR) + "/edit_selection.png");
  EXPECT_NE(driver.PixelAt(inBand.x, inBand.y), kWhite);
  // The caret is expected in the text colour, textdefaultcolor in global.xml.
  EXPECT_EQ(driver.PixelAt(atCaret.x, atCaret.y), 0xff333333u);
  EXPECT_EQ(driver.PixelAt(pastCaret.x, pastCaret.y), kWhite);
  // Clicking the button takes focus, and after that neither the band nor the caret is drawn.
  driver.Click("elsewhere");
  driver.Render();
  EXPECT_EQ(driver.PixelAt(inBand.x, inBand.y), kWhite);
  EXPECT_EQ(driver.PixelAt(atCaret.x, atCaret.y), kWhite);
}

}  // namespace
