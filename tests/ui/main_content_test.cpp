// The main window's content with a skin that also has the carousel and the
// news tabs, and a recording stand-in for the browser control: the carousel
// over 0, 1 and 3 posters, the news tabs and their entries, the web page's
// address and link rules, the community links, and the rebuilds on 2225 and
// 2226.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "kit/windows/cef_control.h"
#include "tests/ui/main_form_fixture.h"
#include "ui/main_components.h"

namespace {

using main_form_test::MainFormTest;

// Records what the window asks of its page.
class RecordingBrowser : public nim_comp::CefControlBase {
 public:
  // Each requested address is recorded instead of loaded, so the tests compare `loads` with the
  // exact addresses asked for, in order.
  void LoadURL(const std::string& url) override { loads.push_back(url); }
  // Keeps the view the window attaches as its developer tools; it stays null when none is
  // attached.
  void AttachDevTools(CefControlBase* view) override { devTools = view; }
  // Raises the load-end notice with any status; the page-address test passes 404 to show that the
  // status does not decide whether the page appears.
  void FinishLoad(int status) { NotifyLoadEnd(status); }
  // Raises the link-click notice, the path by which the page asks for a new window, so the test
  // can check which addresses the window passes to the page opener.
  void AskNewWindow(const std::string& url) { NotifyLinkClick(url); }

  std::vector<std::string> loads;
  CefControlBase* devTools = nullptr;
};

// The shipped main skin with the carousel and the news tabs added, which
// the shipped one leaves out.
class ContentForm : public MainForm {
 public:
  using MainForm::MainForm;
  // Every CefControl element in the skin becomes a RecordingBrowser, so Browser("webview") and
  // Browser("webview_debug") return recording objects; this override returns nullptr for any other
  // element.
  std::unique_ptr<ui::Control> CreateControl(const std::string& element) override {
    if (element == "CefControl") return std::make_unique<RecordingBrowser>();
    return nullptr;
  }

 protected:
  // The carousel row is inserted just before the browser area, found by its exact opening text;
  // the read fails if the base read fails or that text is missing.
  bool ReadSkin(std::string* bytes, std::string* path) override {
    if (!MainForm::ReadSkin(bytes, path)) return false;
    const size_t browserArea = bytes->find("<HBox height=\"305\"");
    if (browserArea == std::string::npos) return false;
    // The carousel pane's width of 462 equals its hscrollunit of 462, so one scroll unit is one
    // poster; the carousel tests rely on this, asserting a unit of 462 and, for three posters, a
    // range of 2 * 462 = 924.
    bytes->insert(browserArea, R"(<HBox height="130">
      <Button name="btn_scroll_left" width="30" height="30" bkcolor="white"/>
      <VBox width="462"><HListBox name="scroll_pages" height="100" hscrollunit="462"/><HListBox name="dot_list" width="auto" height="20"/></VBox>
      <Button name="btn_scroll_right" width="30" height="30" bkcolor="white"/>
      <VBox width="400"><HListBox name="tab_labels" height="30"/><TabBox name="tab_pages" height="100"/></VBox>
    </HBox>)");
    // 15 is the length of `size="1340,750"`, so the whole attribute is swapped, giving 150 more
    // pixels of height for the 130-high row; if the attribute is not found, the size stays as it
    // was.
    const size_t size = bytes->find("size=\"1340,750\"");
    if (size != std::string::npos) bytes->replace(size, 15, "size=\"1340,900\"");
    return true;
  }
};

// Runs the content skin against the fixture's shared LauncherData, which every test changes and
// TearDown restores.
class MainContentTest : public MainFormTest {
 protected:
  void SetUp() override {
    // Set before the base SetUp opens its window; with an hour between ticks the timer does not
    // fire during a test, so the page moves only when Tick calls the task.
    MainForm::SetCarouselTickIntervalForTesting(std::chrono::hours(1));  // ticks come from the test
    MainFormTest::SetUp();
    // The opener appends each address to `opened` instead of opening it, so the tests can compare
    // the whole list.
    data.SetPageOpener([this](const std::string& url) { opened.push_back(url); });
    // Keys to addresses; keys missing here, such as Forum_Outside in the community test, have no
    // address and open nothing.
    data.pageUrls.Set({{"Poster_1", "https://vandrel.example/p1"},
                       {"News_1", "https://vandrel.example/n1"},
                       {"Forum_Facebook", "https://facebook.example/vandrel"},
                       {"Discord", "https://discord.example/vandrel"}});
  }
  // The window is closed first, then the shared data is reset, and the tick interval goes back to
  // two seconds.
  void TearDown() override {
    MainFormTest::TearDown();
    data.SetPageOpener({});
    data.posters.clear();
    data.newsGroups.clear();
    data.jumpLinks.Set({});
    data.activityUrl.Set("");
    data.serviceConfig.Update([](ServiceConfig& c) { c.ActivityURL.clear(); });
    data.pageUrls.Set({});
    MainForm::SetCarouselTickIntervalForTesting(std::chrono::seconds(2));
  }

  // Replaces the shipped window by one with the content skin.
  void OpenContent() {
    // The base SetUp has already opened a window with the shipped skin; it is closed before the
    // content window replaces it.
    CloseWindow();
    Run([this] {
      // The quit callback counts into the same `quits` as the base window, so tests of closing
      // behave the same on either window.
      auto* content = new ContentForm([this] { ++quits; });
      ASSERT_NE(content->Create(ui::kNoWindow, "Launcher"), ui::kNoWindow);
      content->CenterWindow();
      content->ShowWindow(true, true);
      form = content;
      // The handle and driver are replaced so that Send, Find and the driver's clicks reach the
      // new window.
      handle = form->GetHWND();
      driver = std::make_unique<ui::HeadlessDriver>(form);
    });
    // Anything the new window posted to the worker, and what came back, has run before the test
    // goes on.
    Flush();
  }
  RecordingBrowser* Browser(const std::string& name) { return Find<RecordingBrowser>(name); }
  // One carousel tick, then the step it may have posted.
  int32_t Tick() {
    // The page is read in a second Run; since work posted earlier runs first, any step the tick
    // posted has already run by then.
    Run([this] { form->CarouselTickTask(); });
    // -2 is neither a page nor the -1 reported when there are no posters, so a value that stays -2
    // shows the read never ran.
    int32_t page = -2;
    Run([&] { page = form->GetCurrentPage(); });
    return page;
  }
  ui::ListBox* List(const std::string& name) { return Find<ui::ListBox>(name); }
  // Waits until the window's fades have ended.
  void Settle() {
    // Polls HasAnimations on thread 0 until it is false; the test fails if the fades never end.
    ASSERT_TRUE(test_support::WaitFor([&] {
      bool animating = true;
      Run([&] { animating = form->HasAnimations(); });
      return !animating;
    }));
  }

  // Written by the page opener on thread 0; tests read it inside Run.
  std::vector<std::string> opened;  // thread 0
};

TEST_F(MainContentTest, TheCarouselOverZeroOneAndThreePosters) {
  struct Case {
    int posters;
    bool buttonsShown;
    bool leftEnabled, rightEnabled;
    int32_t firstPage;
    std::vector<int32_t> ticks;  // the page after each tick
  };
  // For 0 posters there is no page (-1) and the buttons are hidden, so their enabled flags are not
  // checked. For 1 poster both buttons are disabled. For 3 posters the ticks go 0→1, 1→2, then
  // wrap 2→0 and go on to 1.
  const Case cases[] = {
      {0, false, true, true, -1, {-1, -1}},
      {1, true, false, false, 0, {0, 0}},
      {3, true, false, true, 0, {1, 2, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.posters);
    data.posters.clear();
    // Every poster uses the key Poster_1, so pressing any poster opens the p1 address.
    for (int i = 0; i < c.posters; ++i) data.posters.push_back({"bg.png", "Poster_1"});
    OpenContent();
    // Waits for the opening fades before the lists and buttons are read.
    Settle();
    Run([&] {
      EXPECT_EQ(List("dot_list")->GetCount(), c.posters);
      EXPECT_EQ(List("scroll_pages")->GetCount(), c.posters);
      EXPECT_EQ(driver->IsVisible("btn_scroll_left"), c.buttonsShown);
      EXPECT_EQ(driver->IsVisible("btn_scroll_right"), c.buttonsShown);
      EXPECT_EQ(form->GetCurrentPage(), c.firstPage);
      if (c.posters > 0) {
        EXPECT_EQ(driver->IsEnabled("btn_scroll_left"), c.leftEnabled);
        EXPECT_EQ(driver->IsEnabled("btn_scroll_right"), c.rightEnabled);
        // The current page's dot shows the disabled look.
        auto* dot = dynamic_cast<MainComponents::ScrollDot*>(List("dot_list")->GetItemAt(0));
        ASSERT_NE(dot, nullptr);
        ASSERT_NE(dot->dot, nullptr);
        EXPECT_FALSE(dot->dot->IsEnabled());
      }
    });
    // The three-poster case ends on page 1, which the button checks below start from.
    for (int32_t expected : c.ticks) EXPECT_EQ(Tick(), expected);
  }

  // With three posters on page 1: the right button shows page 2 and pauses
  // the carousel; on the last page it does nothing (only the carousel wraps).
  Run([&] { EXPECT_TRUE(driver->Click("btn_scroll_right")); });
  // From page 1 the right button steps to page 2 at once.
  Run([&] { EXPECT_EQ(form->GetCurrentPage(), 2); });
  // A second press on the last page, where the right button is already disabled.
  Run([&] { EXPECT_TRUE(driver->Click("btn_scroll_right")); });
  Run([&] {
    EXPECT_EQ(form->GetCurrentPage(), 2);
    // The pause reads 3 after the choice; the ticks below then hold page 2 four times, and the
    // fifth wraps to 0.
    EXPECT_EQ(form->GetCarouselPause(), 3);
    EXPECT_FALSE(driver->IsEnabled("btn_scroll_right"));
  });
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Tick(), 2) << "paused, tick " << i;
  EXPECT_EQ(Tick(), 0) << "the fifth tick after the choice steps";

  // A poster opens its page when the button goes down, not on the click.
  Run([&] {
    // The first poster's image. It gets a button-down and then a click, yet `opened` must hold
    // exactly one address, so the click alone opens nothing.
    ui::Control* image = List("scroll_pages")->GetItemAt(0)->FindSubControl("bk_image");
    ASSERT_NE(image, nullptr);
    image->SendEvent(ui::kEventMouseButtonDown);
    image->SendEvent(ui::kEventClick);
  });
  Run([&] { EXPECT_EQ(opened, (std::vector<std::string>{"https://vandrel.example/p1"})); });

  // A dot chosen by the player shows its page and pauses as well.
  Run([&] { List("dot_list")->SelectItem(1); });
  // Choosing a dot moves the page directly to that dot's index and sets the same pause as the
  // buttons.
  Run([&] {
    EXPECT_EQ(form->GetCurrentPage(), 1);
    EXPECT_EQ(form->GetCarouselPause(), 3);
  });
}

// A choice made while an automatic step from page 0 to 1 is half done:
// the list ends on the chosen poster, whose dot is marked, not between two.
TEST_F(MainContentTest, AChoiceDuringAStepEndsOnTheChosenPoster) {
  // Each case starts at page 0, ticks to 1, then makes a choice 60 ms into the scroll. The buttons
  // count from page 1, where the tick has already set the page (left gives 0, right gives 2); the
  // dots name their page outright.
  struct Case {
    const char* choice;  // a button, or "dot N"
    int32_t page;
  };
  const Case cases[] = {
      {"btn_scroll_left", 0}, {"btn_scroll_right", 2}, {"dot 0", 0}, {"dot 2", 2},
  };
  for (int i = 0; i < 3; ++i) data.posters.push_back({"bg.png", "Poster_1"});
  // A fresh manual clock for each case, dropped again before the automatic pump is turned back on.
  std::optional<ui::ManualAnimationClock> clock;
  // Moves the manual clock on by ms, then runs the window's animations once at the new time.
  auto advance = [&](int64_t ms) {
    Run([&] {
      clock->Advance(ms);
      form->RunAnimations();
    });
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    OpenContent();
    Settle();
    int unit = 0;
    Run([&] {
      // With the pump off, scrolls and fades move only when advance is called.
      backend->SetAnimationPump(false);  // the test steps the clock
      clock.emplace();
      // Layout has to exist before the scroll unit and range can be read; three posters give a
      // range of 2 * 462.
      form->EnsureLayout();  // as the first paint would
      unit = List("scroll_pages")->GetHorScrollUnit();
      EXPECT_EQ(List("scroll_pages")->GetScrollRange().cx, 2 * unit);
    });
    ASSERT_EQ(unit, 462);

    // The tick already reports page 1 while the scroll still sits at 0; the page number changes
    // when the step begins.
    ASSERT_EQ(Tick(), 1);
    // 60 ms into the step, the scroll position lies strictly between 0 and one unit.
    advance(60);
    Run([&] {
      const int x = List("scroll_pages")->GetScrollPos().x;
      EXPECT_GT(x, 0);
      EXPECT_LT(x, unit);
      const std::string choice = c.choice;
      if (choice.rfind("dot ", 0) == 0) {
        // For "dot 2", the substring after the four characters "dot " is "2", so item 2 is
        // selected.
        EXPECT_TRUE(List("dot_list")->SelectItem(std::stoi(choice.substr(4))));
      } else {
        EXPECT_TRUE(driver->Click(choice));
      }
    });
    // 1000 ms is more than any step takes, so the scroll must have come to rest.
    advance(1000);
    Run([&] {
      // For example, the right button ends on page 2 at x = 2 * 462 = 924, not between two
      // posters.
      EXPECT_EQ(List("scroll_pages")->GetScrollPos().x, unit * c.page);
      EXPECT_EQ(form->GetCurrentPage(), c.page);
      EXPECT_EQ(List("dot_list")->GetCurSel(), c.page);
      for (int i = 0; i < 3; ++i) {
        auto* dot = dynamic_cast<MainComponents::ScrollDot*>(List("dot_list")->GetItemAt(i));
        ASSERT_NE(dot, nullptr);
        // Only the current page's dot is disabled; the disabled look marks the current page.
        EXPECT_EQ(dot->dot->IsEnabled(), i != c.page) << "dot " << i;
      }
      EXPECT_EQ(driver->IsEnabled("btn_scroll_left"), c.page > 0);
      EXPECT_EQ(driver->IsEnabled("btn_scroll_right"), c.page < 2);
      // Buttons and dots alike leave the same pause of 3.
      EXPECT_EQ(form->GetCarouselPause(), 3);
    });
    Run([&] {
      // Pumping is turned back on so that the next case's Settle is not left waiting on a clock
      // that no longer moves.
      clock.reset();
      backend->SetAnimationPump(true);
      form->RunAnimations();
    });
  }
}

TEST_F(MainContentTest, NewsTabsSelectAndTheirEntriesOpenOnPress) {
  // Five entries go into the first group; the page keeps only the last four.
  LinkGroup first{"Tin tức", {}};
  for (const char* name : {"A", "B", "C", "D", "E"}) {
    first.items.push_back({std::string("Tin ") + name, "12/06", std::string("Gợi ý ") + name, "News_1"});
  }
  // The second group has one entry with an empty hint.
  data.newsGroups = {first, LinkGroup{"Sự kiện", {{"Sự kiện", "13/06", "", "News_1"}}}};
  OpenContent();
  Run([&] {
    ui::ListBox* labels = List("tab_labels");
    auto* pages = Find<ui::TabBox>("tab_pages");
    ASSERT_EQ(labels->GetCount(), 2);
    ASSERT_EQ(pages->GetCount(), 2);
    EXPECT_EQ(pages->GetCurSel(), 0);
    auto* label0 = dynamic_cast<MainComponents::TabLabel*>(labels->GetItemAt(0));
    auto* label1 = dynamic_cast<MainComponents::TabLabel*>(labels->GetItemAt(1));
    // GetName is the label's text control; it is null-checked before the text and enabled state
    // are read.
    ASSERT_TRUE(label0 && label1 && label0->GetName() && label1->GetName());
    EXPECT_EQ(label0->GetName()->GetText(), "Tin tức");
    EXPECT_TRUE(label0->IsSelected());
    // The selected tab's name is disabled, the same disabled look that marks the current dot.
    EXPECT_FALSE(label0->GetName()->IsEnabled());
    EXPECT_TRUE(label1->GetName()->IsEnabled());

    // The first page keeps the four entries added last, in order.
    auto* page = dynamic_cast<MainComponents::TabPage*>(pages->GetItemAt(0));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetCount(), 4);
    std::vector<std::string> texts;
    for (int i = 0; i < page->GetCount(); ++i) {
      auto* item = dynamic_cast<MainComponents::TabPage::NewsItem*>(page->GetItemAt(i));
      ASSERT_TRUE(item && item->GetContent());
      texts.push_back(item->GetContent()->GetText());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Tin B", "Tin C", "Tin D", "Tin E"}));
    auto* entry = dynamic_cast<MainComponents::TabPage::NewsItem*>(page->GetItemAt(0));
    EXPECT_EQ(entry->GetContent()->GetToolTipText(), "Gợi ý B");

    // An entry opens its page when the button goes down on its text.
    entry->GetContent()->SendEvent(ui::kEventMouseButtonDown);
    // A press on the date opens nothing: `opened` ends up with only the address from the press on
    // the text.
    entry->GetDate()->SendEvent(ui::kEventMouseButtonDown);

    // A label pressed selects its tab.
    label1->SendEvent(ui::kEventMouseButtonDown);
    // A button-down alone switches the tab page and moves the disabled look to the new label.
    EXPECT_EQ(pages->GetCurSel(), 1);
    EXPECT_TRUE(label1->IsSelected());
    EXPECT_FALSE(label0->IsSelected());
    EXPECT_FALSE(label1->GetName()->IsEnabled());
    EXPECT_TRUE(label0->GetName()->IsEnabled());
  });
  // Exactly one address was opened, from the entry's text.
  Run([&] { EXPECT_EQ(opened, (std::vector<std::string>{"https://vandrel.example/n1"})); });
}

// The configured address wins when it is an absolute web address, and only then are developer
// tools attached. Otherwise the directory's address is used if it is absolute; otherwise nothing
// loads.
TEST_F(MainContentTest, ThePageAddressAndWhatItsLinksMayOpen) {
  struct Case {
    const char* activityUrl;  // of the service configuration
    const char* directoryUrl;
    const char* loaded;  // null: nothing loaded, the page stays hidden
    bool devTools;
  };
  // For example, "/activity" configured with an https directory address loads the directory's
  // page, while "/activity?page=main&lang=vi" from the directory, with nothing configured, loads
  // nothing.
  const Case cases[] = {
      {"https://qa.vandrel.example/act", "http://127.0.0.1:8080/activity?page=main&lang=vi",
       "https://qa.vandrel.example/act", true},
      {"", "http://127.0.0.1:8080/activity?page=main&lang=vi", "http://127.0.0.1:8080/activity?page=main&lang=vi",
       false},
      {"", "", nullptr, false},
      // A configured address that is no web page counts as none: the
      // directory's page shows, without developer tools.
      {"file:///etc/passwd", "http://127.0.0.1:8080/activity?page=main&lang=vi",
       "http://127.0.0.1:8080/activity?page=main&lang=vi", false},
      {"javascript:alert(1)", "", nullptr, false},
      {"/activity", "https://vandrel.example/act?lang=vi", "https://vandrel.example/act?lang=vi", false},
      {"", "/activity?page=main&lang=vi", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.activityUrl + std::string(" | ") + c.directoryUrl);
    // Both addresses are set before the window is built, because it chooses the address while it
    // is being built.
    data.serviceConfig.Update([&](ServiceConfig& config) { config.ActivityURL = c.activityUrl; });
    data.activityUrl.Set(c.directoryUrl);
    OpenContent();
    Settle();
    Run([&] {
      RecordingBrowser* page = Browser("webview");
      ASSERT_NE(page, nullptr);
      if (c.loaded == nullptr) {
        EXPECT_TRUE(page->loads.empty());
      } else {
        EXPECT_EQ(page->loads, std::vector<std::string>{c.loaded});
      }
      // Developer tools go to the webview_debug control only in the configured-address case.
      EXPECT_EQ(page->devTools, c.devTools ? Browser("webview_debug") : nullptr);
      EXPECT_FALSE(page->IsVisible()) << "hidden until a load has ended";
      // A 404 counts as a finished load, and the page becomes visible after it.
      page->FinishLoad(404);
    });
    Settle();
    Run([&] { EXPECT_TRUE(Browser("webview")->IsVisible()) << "any finished load shows the page"; });
  }

  // The page asks for new windows: only absolute web addresses are opened.
  const char* asked[] = {"https://vandrel.example/su-kien", "http://vandrel.example/tin", "file:///etc/passwd",
                         "javascript:alert(1)", "data:text/html,hi", "/tin-tuc", "vandrel.example/x"};
  // Only the http and https addresses reach the opener; "vandrel.example/x" has no scheme and
  // "/tin-tuc" is relative, so both are dropped along with the other schemes.
  Run([&] {
    for (const char* url : asked) Browser("webview")->AskNewWindow(url);
  });
  Run([&] {
    EXPECT_EQ(opened, (std::vector<std::string>{"https://vandrel.example/su-kien", "http://vandrel.example/tin"}));
  });
}

TEST_F(MainContentTest, CommunityLinksAreBuiltOpenTheirPageAndAreReported) {
  // The third link's image path climbs out of the resources, its hot image is not a plain path,
  // and its key has no address in pageUrls.
  data.jumpLinks.Set({{"../menu/btn_close_normal.png", "../menu/btn_close_hovered.png", "", "Forum_Facebook"},
                      {"bg.png", "bg.png", "", "Discord"},
                      {"../../../../../etc/passwd", "file='../../../../x.png'", "", "Forum_Outside"}});
  OpenContent();
  Run([&] {
    auto* row = Find<ui::HBox>("jump_links");
    ASSERT_NE(row, nullptr);
    // All three links get a button, including the one whose images are dropped.
    ASSERT_EQ(row->GetCount(), 3);
    EXPECT_EQ(row->GetItemAt(0)->GetDataID(), "Forum_Facebook");
    EXPECT_EQ(row->GetItemAt(0)->GetBkImage(), "../menu/btn_close_normal.png");
    EXPECT_EQ(row->GetItemAt(1)->GetStateImage(ui::ControlState::kHot), "bg.png");
    EXPECT_EQ(row->GetItemAt(2)->GetBkImage(), "") << "an image outside the resources is dropped";
    EXPECT_EQ(row->GetItemAt(2)->GetStateImage(ui::ControlState::kHot), "");
    // Each button is clicked. The first two open their pages; the third has no address, yet it is
    // still reported.
    for (int i = 0; i < 3; ++i) row->GetItemAt(i)->SendEvent(ui::kEventClick);
  });
  // Tracking events are queued through the worker; Flush makes sure they are in the queue.
  Flush();
  Run([&] {
    EXPECT_EQ(opened, (std::vector<std::string>{"https://facebook.example/vandrel", "https://discord.example/vandrel"}));
  });
  // The queue is read on thread 1, the thread on which the fixture's TearDown also clears it.
  RunOnWorker([&] {
    auto& events = DownloadManager::GetInstance().trackQueue;
    ASSERT_EQ(events.size(), 3u);
    // The tracking event writes its action in lower case.
    const char* actions[] = {"facebook", "discord", "outside"};
    // Each action is the link's key in lower case without the Forum_ prefix; for example,
    // Forum_Outside becomes "outside".
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_NE(events[i].find("\"uitype\":\"community\""), std::string::npos) << events[i];
      EXPECT_NE(events[i].find(std::string("\"action\":\"") + actions[i] + "\""), std::string::npos) << events[i];
    }
  });
}

TEST_F(MainContentTest, ContentIsRebuiltOnTheReloadAndRefreshMessages) {
  data.activityUrl.Set("http://127.0.0.1:8080/activity?page=main&lang=vi");
  OpenContent();
  // The data changes after the window is built, so only the messages below can bring it in.
  data.jumpLinks.Set({{"bg.png", "", "", "Discord"}, {"bg.png", "", "", "Forum_Facebook"}});
  data.posters = {{"bg.png", "Poster_1"}, {"bg.png", "Poster_1"}};
  data.newsGroups = {LinkGroup{"Tin tức", {{"Tin", "12/06", "", "News_1"}}}};
  // After this message the two new links show, while the carousel stays empty.
  Send(WM_RESOURCES_RELOADED);
  Run([&] {
    EXPECT_EQ(Find<ui::HBox>("jump_links")->GetCount(), 2);
    EXPECT_EQ(List("scroll_pages")->GetCount(), 0) << "2225 rebuilds only the links";
  });
  // The refresh rebuilds the posters, dots and tabs, resets the page to 0 and loads the page
  // again: one load when the window opened plus one here makes two.
  Send(WM_REFRESH_CONTENT);
  Run([&] {
    EXPECT_EQ(List("scroll_pages")->GetCount(), 2);
    EXPECT_EQ(List("dot_list")->GetCount(), 2);
    EXPECT_EQ(List("tab_labels")->GetCount(), 1);
    EXPECT_EQ(form->GetCurrentPage(), 0);
    EXPECT_EQ(Browser("webview")->loads.size(), 2u) << "the page reloads on each refresh";
  });
  // Finishing a load makes the page visible before the next refresh.
  Run([&] { Browser("webview")->FinishLoad(200); });
  Send(WM_REFRESH_CONTENT);
  Settle();
  Run([&] { EXPECT_TRUE(Browser("webview")->IsVisible()) << "once shown it stays shown across reloads"; });
  // With no directory address and nothing configured, a refresh leaves no address to load.
  data.activityUrl.Set("");
  Send(WM_REFRESH_CONTENT);
  Settle();
  Run([&] { EXPECT_FALSE(Browser("webview")->IsVisible()) << "an empty address hides the page again"; });
}

// Items created outside any skin lack their named child controls; sending them events must not
// open anything.
TEST_F(MainContentTest, ItemsWithoutTheirNamedChildrenSkipThoseSteps) {
  Run([&] {
    // Items whose skins hold none of their named controls.
    MainComponents::ScrollPage page;
    page.InitPage("bg.png", "Poster_1");
    EXPECT_EQ(page.GetKey(), "Poster_1");
    page.SendEvent(ui::kEventMouseButtonDown);
    MainComponents::TabLabel label;
    label.InitLabel();
    label.SendEvent(ui::kEventMouseEnter);
    label.SendEvent(ui::kEventMouseLeave);
    MainComponents::TabPage::NewsItem entry;
    entry.InitItem();
    entry.SendEvent(ui::kEventMouseButtonDown);
  });
  // None of the presses opened a page.
  Run([&] { EXPECT_TRUE(opened.empty()); });
}

}  // namespace
