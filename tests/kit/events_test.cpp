/*
 * Drives a headless test window through clicks, hovers, wheel turns, key presses and a manual
 * animation clock, and checks how controls dispatch events, keep selection, focus and scroll
 * state, show tooltips and fade. Each fixture test first calls Build, which starts the skin,
 * writes the given XML body into a 300 by 200 window with no attached shadow, and creates the
 * window. Only after that can controls be found by name. The timed effects checked here move when
 * the test advances a ManualAnimationClock through the driver.
 */
#include <gtest/gtest.h>

#include "kit/controls/box.h"
#include "kit/controls/label.h"
#include "kit/controls/option.h"
#include "kit/controls/rich_edit.h"
#include "tests/kit/skin_fixture.h"

namespace {

using ui::EventArgs;

class EventsTest : public kit_test::SkinTest {
 protected:
  // Start must run before WriteSkin, and OnCreate must succeed before any FindControl; the caption
  // test repeats these steps by hand so it can add a caption attribute.
  void Build(const std::string& body) {
    Start();
    WriteSkin(body, R"(size="300,200" shadowattached="false")");
    ASSERT_TRUE(window.OnCreate());
  }
  kit_test::TestWindow window;
  ui::HeadlessDriver driver{&window};
};

TEST_F(EventsTest, ClicksBubbleToTheRootAndFalseEndsTheDispatch) {
  Build(R"(<VBox name="root"><HBox name="row" height="50"><Button name="btn" width="60" text="ok"/><Button name="stop" width="60"/></HBox></VBox>)");
  std::vector<std::string> seen;
  // Bubbled handlers get the clicked control as sender, so both record btn rather than their own
  // name.
  window.GetRoot()->AttachBubbledEvent(ui::kEventClick, [&](const EventArgs& a) {
    seen.push_back("root:" + a.sender->GetName());
    return true;
  });
  window.FindControl("row")->AttachBubbledEvent(ui::kEventClick, [&](const EventArgs& a) {
    seen.push_back("row:" + a.sender->GetName());
    return true;
  });
  // The button's own handler runs before row and then root, which the expected order own, row:btn,
  // root:btn shows.
  window.FindControl("btn")->AttachClick([&](const EventArgs&) {
    seen.push_back("own");
    return true;
  });
  // Returning false ends the dispatch: the second handler on stop and every bubbled handler are
  // skipped, so nothing follows stop in the expected list.
  window.FindControl("stop")->AttachClick([&](const EventArgs&) {
    seen.push_back("stop");
    return false;
  });
  window.FindControl("stop")->AttachClick([&](const EventArgs&) {
    seen.push_back("never");
    return true;
  });
  ASSERT_TRUE(driver.Click("btn"));
  ASSERT_TRUE(driver.Click("stop"));
  EXPECT_EQ(seen, (std::vector<std::string>{"own", "row:btn", "root:btn", "stop"}));
}

TEST_F(EventsTest, MouseFalsePassesThePointerToTheParentAndDisabledDoesNotClick) {
  Build(R"(<VBox><ListContainerElement name="item" height="40"><Label name="inner" mouse="false" text="x"/></ListContainerElement><Button name="off" height="40" enabled="false"/></VBox>)");
  int itemClicks = 0;
  int offClicks = 0;
  // The label inside item has mouse turned off, so a click at its position lands on item; the
  // disabled button gets no click at all.
  window.FindControl("item")->AttachClick([&](const EventArgs&) { return ++itemClicks, true; });
  window.FindControl("off")->AttachClick([&](const EventArgs&) { return ++offClicks, true; });
  driver.Click("inner");
  driver.Click("off");
  EXPECT_EQ(itemClicks, 1);
  EXPECT_EQ(offClicks, 0);
}

TEST_F(EventsTest, WeakHandlersStopWithTheirOwner) {
  Build(R"(<VBox><Button name="btn"/></VBox>)");
  int calls = 0;
  auto owner = std::make_unique<nbase::SupportWeakCallback>();
  // The weak handler is attached first and returns false, so the handler adding 10 never runs and
  // calls stays 1 after the first click.
  window.FindControl("btn")->AttachClick(ui::WeakEvent(*owner, [&](const EventArgs&) { return ++calls, false; }));
  window.FindControl("btn")->AttachClick([&](const EventArgs&) { return calls += 10, true; });
  driver.Click("btn");
  EXPECT_EQ(calls, 1);  // the weak handler ended the dispatch
  // Destroying the owner invalidates the weak handler without detaching it from the button.
  owner.reset();
  driver.Click("btn");
  EXPECT_EQ(calls, 1);  // gone: it does nothing and still ends the dispatch
}

TEST_F(EventsTest, HoverEnterLeaveAndButtonDown) {
  Build(R"(<HBox><Button name="a" width="100" hotimage="x.png"/><Button name="b" width="100" fadehot="false"/></HBox>)");
  std::vector<int> events;
  for (const char* name : {"a", "b"}) {
    ui::Control* c = window.FindControl(name);
    for (ui::EventType t : {ui::kEventMouseEnter, ui::kEventMouseLeave, ui::kEventMouseButtonDown}) {
      // Each handler pushes the numeric type of its event, so the expected list compares those raw
      // values in dispatch order across both buttons.
      c->AttachEvent(t, [&events](const EventArgs& a) { return events.push_back(a.type), true; });
    }
  }
  ui::ManualAnimationClock clock;
  driver.Hover("a");
  EXPECT_EQ(window.FindControl("a")->GetState(), ui::ControlState::kHot);
  EXPECT_EQ(window.FindControl("a")->GetHotAlpha(), 0);  // fades in on the clock
  // After 100 ms the hot image of a is partly faded in; after a further 1000 ms it is fully
  // opaque.
  driver.Advance(clock, 100);
  EXPECT_GT(window.FindControl("a")->GetHotAlpha(), 0);
  EXPECT_LT(window.FindControl("a")->GetHotAlpha(), 255);
  driver.Advance(clock, 1000);
  EXPECT_EQ(window.FindControl("a")->GetHotAlpha(), 255);
  // fadehot off makes the hot state of b jump straight to full alpha, and the click also makes the
  // pointer leave a.
  driver.Click("b");
  EXPECT_EQ(window.FindControl("b")->GetHotAlpha(), 255);  // no fade
  EXPECT_EQ(events, (std::vector<int>{15, 16, 15, 18}));
}

TEST_F(EventsTest, OptionGroupsKeepOneSelectedAndCheckBoxesToggle) {
  Build(R"(<VBox><Option name="o1" group="g" height="30" selected="true"/><Option name="o2" group="g" height="30"/><Option name="other" group="h" height="30" selected="true"/><CheckBox name="cb" height="30"/></VBox>)");
  std::vector<std::string> seen;
  for (const char* name : {"o1", "o2", "cb"}) {
    ui::Control* c = window.FindControl(name);
    c->AttachSelect([&seen](const EventArgs& a) { return seen.push_back("sel " + a.sender->GetName()), true; });
    c->AttachUnSelect([&seen](const EventArgs& a) { return seen.push_back("unsel " + a.sender->GetName()), true; });
  }
  // Selecting o2 first unselects o1 of the same group, so unsel o1 is reported before sel o2;
  // other, in group h, keeps its selection.
  driver.Click("o2");
  EXPECT_FALSE(driver.IsSelected("o1"));
  EXPECT_TRUE(driver.IsSelected("o2"));
  EXPECT_TRUE(driver.IsSelected("other"));
  driver.Click("o2");  // selecting the selected option changes nothing
  // A CheckBox has no group: each click flips it, reporting select and then unselect.
  driver.Click("cb");
  driver.Click("cb");
  EXPECT_EQ(seen, (std::vector<std::string>{"unsel o1", "sel o2", "sel cb", "unsel cb"}));
}

// An unselect handler may remove other members of the group; they are not
// touched afterwards.
TEST_F(EventsTest, OptionGroupMembersRemovedByAnUnselectHandlerAreLeftAlone) {
  Build(R"(<VBox name="list"><Option name="o1" group="g" height="30" selected="true"/><Option name="o2" group="g" height="30"/><Option name="o3" group="g" height="30"/></VBox>)");
  auto* list = window.FindControlAs<ui::Box>("list");
  window.FindControl("o1")->AttachUnSelect([list](const EventArgs&) {
    list->Remove(list->FindSubControl("o2"));
    return true;
  });
  // Clicking o3 unselects o1, whose handler deletes o2 while the group is being updated; o2 must
  // be gone and o3 selected without o2 being visited afterwards.
  driver.Click("o3");
  EXPECT_EQ(window.FindControl("o2"), nullptr);
  EXPECT_FALSE(driver.IsSelected("o1"));
  EXPECT_TRUE(driver.IsSelected("o3"));
}

TEST_F(EventsTest, RichEditTakesDigitsAndReportsChangesReturnAndFocusLoss) {
  Build(R"(<VBox><RichEdit name="edit" height="30" number="true" wantreturnmsg="true"/><Button name="elsewhere" height="30"/></VBox>)");
  auto* edit = window.FindControlAs<ui::RichEdit>("edit");
  std::vector<std::string> seen;
  edit->AttachEvent(ui::kEventTextChange, [&](const EventArgs&) { return seen.push_back("change " + edit->GetText()), true; });
  edit->AttachEvent(ui::kEventReturn, [&](const EventArgs&) { return seen.push_back("return"), true; });
  edit->AttachEvent(ui::kEventKillFocus, [&](const EventArgs&) { return seen.push_back("kill"), true; });
  driver.Click("edit");
  EXPECT_EQ(window.GetFocus(), edit);
  // With number set, non-digits are dropped, so 1a2- leaves 12 and is recorded as one change.
  driver.Type("1a2-");
  // Backspace removes the 2 and reports change 1; Return is handled and raises kEventReturn
  // because wantreturnmsg is set.
  EXPECT_TRUE(driver.PressKey(ui::kKeyBack));
  EXPECT_TRUE(driver.PressKey(ui::kKeyReturn));
  // SetText with the text already present raises no change, so the list gains nothing here.
  edit->SetText("1");  // the same text: no change
  // The button does not take focus, so focus becomes nullptr while the edit reports losing it.
  driver.Click("elsewhere");
  EXPECT_EQ(window.GetFocus(), nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"change 12", "change 1", "return", "kill"}));
  EXPECT_FALSE(driver.PressKey(ui::kKeyReturn));  // nothing focused: the window's turn
}

TEST_F(EventsTest, ListSelectionIsReportedByTheList) {
  Build(R"(<VListBox name="list"><ListContainerElement name="i0" height="30"/><ListContainerElement name="i1" height="30"/></VListBox>)");
  auto* list = window.FindControlAs<ui::ListBox>("list");
  std::vector<std::string> seen;
  // The select event is sent by the list itself, with the item index in wParam, so the click on i1
  // records list:1.
  window.GetRoot()->AttachBubbledEvent(ui::kEventSelect, [&](const EventArgs& a) {
    return seen.push_back(a.sender->GetName() + ":" + std::to_string(a.wParam)), true;
  });
  driver.Click("i1");
  EXPECT_EQ(list->GetCurSel(), 1);
  EXPECT_TRUE(driver.IsSelected("i1"));
  // The third argument false keeps this selection from raising an event, so only the click is
  // recorded; the list is still the focused control.
  list->SelectItem(0, true, false);  // quietly
  EXPECT_TRUE(driver.IsSelected("i0"));
  EXPECT_FALSE(driver.IsSelected("i1"));
  EXPECT_EQ(window.GetFocus(), list);
  // Removing the selected item leaves no selection, and that is not reported either.
  list->RemoveAt(0);
  EXPECT_EQ(list->GetCurSel(), -1);
  EXPECT_EQ(seen, (std::vector<std::string>{"list:1"}));
}

TEST_F(EventsTest, ScrollingListsReportChangesAndKeepItemOffsets) {
  Build(R"(<VBox><VListBox name="list" vscrollbar="true" childmargin="22" height="100"><Control height="60"/><Control height="80"/><Control height="50"/></VListBox></VBox>)");
  auto* list = window.FindControlAs<ui::ListBox>("list");
  window.EnsureLayout();
  // Item tops include the 22 px child margin: 60 + 22 = 82 and 82 + 80 + 22 = 184.
  EXPECT_EQ(list->GetItemTopOffsets(), (std::vector<int>{0, 82, 184}));
  // The content is 190 px of items plus two margins, 234, minus the 100 px view, giving a range of
  // 134.
  EXPECT_EQ(list->GetScrollRange().cy, 60 + 80 + 50 + 44 - 100);
  int reports = 0;
  list->AttachEvent(ui::kEventScrollChange, [&](const EventArgs&) { return ++reports, true; });
  // One wheel notch toward the end moves 90 px and raises one scroll change.
  driver.Wheel("list", -1);
  EXPECT_EQ(list->GetScrollPos().y, 90);
  EXPECT_EQ(reports, 1);

  ui::ManualAnimationClock clock;
  // Muting and then asking to unmute after the animation silences the animated scroll below and
  // restores the reports once it rests.
  list->SetScrollReportsMuted(true);
  list->UnmuteAfterAnimation();
  bool done = false;
  // The 1000 px request is clamped to the range; done runs only when the animation has finished.
  list->ScrollBy(0, 1000, true, [&] { done = true; });
  driver.Advance(clock, 100);
  EXPECT_GT(list->GetScrollPos().y, 90);
  EXPECT_FALSE(done);
  driver.Advance(clock, 500);
  EXPECT_TRUE(done);
  EXPECT_EQ(list->GetScrollPos().y, list->GetScrollRange().cy);
  EXPECT_EQ(reports, 1);  // muted during the animation
  EXPECT_FALSE(list->AreScrollReportsMuted());
  list->SetMouseWheelEnabled(false);
  // With the wheel turned off, the turn leaves the position at the end.
  driver.Wheel("list", 1);
  EXPECT_EQ(list->GetScrollPos().y, list->GetScrollRange().cy);

  list->SetFocus();
  // Up on the focused list moves 30 px back and counts as handled; with the keyboard off the same
  // key is left unhandled.
  EXPECT_TRUE(driver.PressKey(ui::kKeyUp));
  EXPECT_EQ(list->GetScrollPos().y, list->GetScrollRange().cy - 30);
  list->SetKeyboardEnabled(false);
  EXPECT_FALSE(driver.PressKey(ui::kKeyUp));
}

TEST(ScrollMute, AnAnimatedScrollWithoutAWindowEndsAndUnmutes) {
  ui::VListBox list;
  list.SetScrollReportsMuted(true);
  list.UnmuteAfterAnimation();
  bool done = false;
  // A list outside any window finishes the animated scroll at once: done has run and the mute is
  // lifted by the time ScrollBy returns.
  list.ScrollBy(0, 40, true, [&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_FALSE(list.AreScrollReportsMuted());
}

// A muted animated scroll stopped half way by the wheel, by a press on
// the thumb or by another animated scroll: the stopped one still ends what
// it started (its done runs once; the reports come back when the list
// rests), and every move starts from where the list is heading, the
// clamped target.
TEST_F(EventsTest, AStoppedScrollEndsWhatItStarted) {
  Build(R"(<VBox><VListBox name="list" vscrollbar="true" childmargin="22" height="100"><Control height="60"/><Control height="80"/><Control height="50"/></VListBox></VBox>)");
  auto* list = window.FindControlAs<ui::ListBox>("list");
  window.EnsureLayout();
  const int range = list->GetScrollRange().cy;
  // Same layout as the test above: 234 px of content in a 100 px view.
  ASSERT_EQ(range, 134);
  int reports = 0;
  list->AttachEvent(ui::kEventScrollChange, [&](const EventArgs&) { return ++reports, true; });
  ui::ManualAnimationClock clock;

  enum class Stop { kWheel, kThumb, kAnimated };
  struct Case {
    Stop stop;
    int restsAt;         // after the stop and every step
    bool mutedUntilRest;  // the reports stay muted after the stop
  };
  // The wheel case rests one 90 px notch back from the clamped target, 134 - 90 = 44, not from the
  // caught position; the animated case rests at its own target, 100.
  const Case cases[] = {
      {Stop::kWheel, range - 90, false},  // one wheel line up from the heading target
      {Stop::kThumb, -1, false},          // stays where the press caught it
      {Stop::kAnimated, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.stop));
    // Each case resets position, report count and mute, so no case depends on the one before it.
    list->SetScrollPos({0, 0});
    reports = 0;
    list->SetScrollReportsMuted(true);
    list->UnmuteAfterAnimation();
    int firstDone = 0;
    // The scroll asks for 1000 px from 0 and heads for 134; 50 ms later it is caught somewhere
    // strictly between 0 and 134.
    list->ScrollBy(0, 1000, true, [&] { ++firstDone; });
    EXPECT_EQ(list->GetScrollTarget().y, range) << "heading for the clamped target";
    driver.Advance(clock, 50);
    const int caught = list->GetScrollPos().y;
    ASSERT_GT(caught, 0);
    ASSERT_LT(caught, range);

    int secondDone = 0;
    switch (c.stop) {
      case Stop::kWheel:
        driver.Wheel("list", 1);
        break;
      case Stop::kThumb: {
        // The thumb: 42 of the bar's 100 pixels, moved over the other 58.
        const ui::UiRect bar{list->GetPos().right - 14, 0, list->GetPos().right, 100};
        // The thumb top sits at 58 * caught / 134 inside the 100 px bar; adding 21, half the 42 px
        // thumb, presses its middle, 7 px in from the 14 px bar's right edge.
        window.MouseDown({bar.left + 7, 58 * caught / range + 21});
        break;
      }
      case Stop::kAnimated:
        // 100 - range added to the heading target 134 gives a new target of 100, not 100 past the
        // caught position.
        list->ScrollBy(0, 100 - range, true, [&] { ++secondDone; });
        EXPECT_EQ(list->GetScrollTarget().y, 100);
        break;
    }
    EXPECT_EQ(firstDone, 1) << "the stopped scroll ended";
    // A new animated scroll keeps the reports muted until it rests, while the wheel and thumb
    // stops lift the mute at once.
    EXPECT_EQ(list->AreScrollReportsMuted(), c.mutedUntilRest);
    driver.Advance(clock, 500);
    // The thumb press is released only after the clock has run, so the list must not move while it
    // is held.
    if (c.stop == Stop::kThumb) window.MouseUp({list->GetPos().right - 7, 50});
    EXPECT_EQ(list->GetScrollPos().y, c.restsAt >= 0 ? c.restsAt : caught);
    EXPECT_FALSE(list->IsAnimating());
    EXPECT_FALSE(list->AreScrollReportsMuted());
    EXPECT_EQ(firstDone, 1) << "once";
    EXPECT_EQ(secondDone, c.stop == Stop::kAnimated ? 1 : 0);
    EXPECT_EQ(reports, c.stop == Stop::kWheel ? 1 : 0) << "only the wheel's move is reported";
  }
}

TEST_F(EventsTest, ToolTipShowsAfterTheHoverDelayAndHidesOnLeaveAndPress) {
  Build(R"(<HBox><Control name="tip" width="60" tooltiptext="Nhanh"/><Control name="byid" width="60" tooltiptextid="STRING_TIP"/><Control name="plain" width="60"/></HBox>)");
  ui::ManualAnimationClock clock;
  struct Step {
    const char* action;  // "hover NAME", "wait MS", "press NAME", "leave"
    std::string shown;   // the tooltip afterwards
  };
  // The hover delay is 500 ms: 499 ms shows nothing and one more shows the text. After a press the
  // tooltip stays hidden while the pointer stays, and leaving or moving on before the delay shows
  // none.
  const std::vector<Step> steps = {
      {"hover tip", ""},
      {"wait 499", ""},
      {"wait 1", "Nhanh"},
      {"hover plain", ""},  // a control without a tooltip hides the shown one
      {"wait 1000", ""},
      {"hover byid", ""},
      {"wait 500", "Gợi ý"},  // a language id is looked up when shown
      {"press byid", ""},
      {"wait 1000", ""},  // not again while the pointer stays after a press
      {"hover tip", ""},
      {"wait 500", "Nhanh"},
      {"leave", ""},
      {"wait 1000", ""},
      {"hover tip", ""},
      {"hover plain", ""},
      {"wait 1000", ""},  // left before the delay: never shown
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.action);
    const std::string action = step.action;
    // For leave, find returns npos and npos + 1 wraps to 0, so arg is the whole action and goes
    // unused.
    const std::string arg = action.substr(action.find(' ') + 1);
    if (action.rfind("hover", 0) == 0) driver.Hover(arg);
    if (action.rfind("wait", 0) == 0) driver.Advance(clock, std::stoi(arg));
    // The press is a click at the centre of the named control, so the pointer stays over it
    // afterwards.
    if (action.rfind("press", 0) == 0) driver.ClickAt(driver.GetPos(arg).Center());
    if (action == "leave") window.MouseLeave();
    EXPECT_EQ(window.GetShownToolTip(), step.shown);
  }
  // A tooltip set in code.
  window.FindControl("plain")->SetToolTipText("Code");
  driver.Hover("tip");
  driver.Hover("plain");
  driver.Advance(clock, 500);
  EXPECT_EQ(window.GetShownToolTip(), "Code");
}

TEST_F(EventsTest, FadeVisibleRunsOnTheClock) {
  Build(R"(<VBox><Control name="c" height="20"/><Control name="d" height="20" visible="false"/></VBox>)");
  ui::ManualAnimationClock clock;
  // Fading out keeps c visible while its alpha drops and hides it only when the fade has ended.
  window.FindControl("c")->SetFadeVisible(false);
  EXPECT_TRUE(driver.IsVisible("c"));
  driver.Advance(clock, 100);
  EXPECT_TRUE(driver.IsVisible("c"));
  EXPECT_LT(window.FindControl("c")->GetAlpha(), 255);
  driver.Advance(clock, 1000);
  EXPECT_FALSE(driver.IsVisible("c"));
  // Fading in makes d visible at once, then raises its alpha to 255 on the clock.
  window.FindControl("d")->SetFadeVisible(true);
  EXPECT_TRUE(driver.IsVisible("d"));
  driver.Advance(clock, 1000);
  EXPECT_EQ(window.FindControl("d")->GetAlpha(), 255);
  EXPECT_EQ(driver.GetPos("d").top, 0);  // "c" is gone from the layout
}

TEST_F(EventsTest, ReservedButtonNamesActOnTheWindowAndHandlersMayRemoveControls) {
  Build(R"(<VBox><Button name="closebtn" height="30"/><HBox name="holder" height="30"><Button name="self_removing"/></HBox></VBox>)");
  // The reserved name closebtn closes the window with no handler attached.
  driver.Click("closebtn");
  EXPECT_TRUE(window.IsClosing());
  auto* holder = window.FindControlAs<ui::Box>("holder");
  // The handler removes its own sender from inside the click dispatch.
  window.FindControl("self_removing")->AttachClick([holder](const EventArgs& a) {
    holder->Remove(a.sender);
    return true;
  });
  driver.Click("self_removing");
  EXPECT_EQ(window.FindControl("self_removing"), nullptr);
  // (5,45) lies where the removed button was, inside holder, which spans y 30 to 60.
  driver.ClickAt({5, 45});  // nothing there any more; must not touch the removed control
}

TEST_F(EventsTest, TabBoxShowsOneChild) {
  // selectedid picks the child shown at start, and the others are hidden.
  Build(R"(<TabBox name="tabs" selectedid="1"><Control name="p0"/><Control name="p1"/><Control name="p2"/></TabBox>)");
  EXPECT_FALSE(driver.IsVisible("p0"));
  EXPECT_TRUE(driver.IsVisible("p1"));
  auto* tabs = window.FindControlAs<ui::TabBox>("tabs");
  EXPECT_TRUE(tabs->SelectItem(2));
  // Index 3 is past the three children, so it is refused and the selection stays at 2.
  EXPECT_FALSE(tabs->SelectItem(3));
  EXPECT_TRUE(driver.IsVisible("p2"));
  EXPECT_FALSE(driver.IsVisible("p1"));
  EXPECT_EQ(tabs->GetCurSel(), 2);
}

TEST_F(EventsTest, CaptionDragsExceptOverButtonsAndEdits) {
  Start();
  WriteSkin(R"(<HBox><Control width="100"/><Button width="50"/><RichEdit width="50"/></HBox>)",
            R"(size="300,200" caption="0,0,0,30" shadowattached="false")");
  ASSERT_TRUE(window.OnCreate());
  EXPECT_TRUE(window.IsCaptionAt({10, 10}));
  EXPECT_FALSE(window.IsCaptionAt({10, 40}));
  // Inside the band, the button at x 100 to 150 and the edit at 150 to 200 are not caption, while
  // 250 is bare HBox space and is.
  EXPECT_FALSE(window.IsCaptionAt({120, 10}));
  EXPECT_FALSE(window.IsCaptionAt({170, 10}));
  EXPECT_TRUE(window.IsCaptionAt({250, 10}));
}

}  // namespace
