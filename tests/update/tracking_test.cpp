/*
 * Tests how tracking events are built as text: compact JSON with the keys sorted, fixed fields
 * added, the action lowered, values escaped, and empty setting values left out. It also tests the
 * bounded event queue, and a task that builds an event from installed facts and pushes it onto the
 * transfer manager's trackQueue.
 */
#include "update/tracking.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "update/download_manager.h"

namespace {

// The three facts come out as pc_id, event_date and event_time in every event.
const TrackFacts kFacts{"a1b2c3d4", "2026-01-09", "2026-01-09 07:05:03"};

// The action is lowered to lowercase, while the uitype keeps the case it is given.
TEST(Tracking, ClickEventTextIsCompactSortedAndLowersTheAction) {
  EXPECT_EQ(BuildClickEvent("community", "Instagram", kFacts),
            "{\"action\":\"instagram\",\"event_date\":\"2026-01-09\","
            "\"event_time\":\"2026-01-09 07:05:03\",\"game_id\":\"10043\","
            "\"log_type\":\"vadirededaduzeroziduva\",\"pc_id\":\"a1b2c3d4\","
            "\"uitype\":\"community\"}");
}

// An empty autostart or close value leaves its key out of the event, while "0" is kept, so only
// the empty text counts as unchanged.
TEST(Tracking, SettingEventCarriesOnlyTheChangedKeys) {
  struct Case {
    const char* autostart;
    const char* close;
    const char* expected;
  };
  const Case cases[] = {
      {"", "1",
       "{\"close_set\":\"1\",\"event_date\":\"2026-01-09\",\"event_time\":\"2026-01-09 07:05:03\","
       "\"game_id\":\"10043\",\"language\":\"vi\",\"log_type\":\"ztrolepcstartersetting\","
       "\"pc_id\":\"a1b2c3d4\"}"},
      {"0", "2",
       "{\"close_set\":\"2\",\"event_date\":\"2026-01-09\",\"event_time\":\"2026-01-09 07:05:03\","
       "\"game_id\":\"10043\",\"if_autostart\":\"0\",\"language\":\"vi\","
       "\"log_type\":\"ztrolepcstartersetting\",\"pc_id\":\"a1b2c3d4\"}"},
      {"1", "",
       "{\"event_date\":\"2026-01-09\",\"event_time\":\"2026-01-09 07:05:03\","
       "\"game_id\":\"10043\",\"if_autostart\":\"1\",\"language\":\"vi\","
       "\"log_type\":\"ztrolepcstartersetting\",\"pc_id\":\"a1b2c3d4\"}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildSettingEvent("vi", c.autostart, c.close, kFacts), c.expected);
  }
}

// A quote and a backslash are escaped, and a newline becomes \n. The multibyte UTF-8 bytes pass
// through unescaped, and only the ASCII letter is lowered.
TEST(Tracking, ValuesAreEscapedAndUtf8StaysRaw) {
  const std::string text = BuildClickEvent("q\"b\\", "Ti\xe1\xba\xbfng\n", kFacts);
  EXPECT_NE(text.find("\"action\":\"ti\xe1\xba\xbfng\\n\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"uitype\":\"q\\\"b\\\\\""), std::string::npos) << text;
}

// With a limit of 3, each push past it drops the front: pushing 0 to 4 leaves 2, 3 and 4.
TEST(Tracking, QueueKeepsOrderAndDropsTheOldestPastItsLimit) {
  std::deque<std::string> queue;
  for (int i = 0; i < 5; ++i) PushTrackEvent(queue, std::to_string(i), 3);
  EXPECT_EQ(queue, (std::deque<std::string>{"2", "3", "4"}));
}

TEST(Tracking, TasksUseTheInstalledFacts) {
  // A fixed facts source makes the event text predictable. An empty function puts the usual source
  // back before any assertion can stop the test.
  SetTrackFactsSourceForTesting([] { return kFacts; });
  auto& queue = DownloadManager::GetInstance().trackQueue;
  queue.clear();
  // The expected text passes "play" already lowered; lowering it again changes nothing, so the two
  // texts must match.
  UiClickTrackTask("click_button", "PLAY");
  SetTrackFactsSourceForTesting({});
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue.front(), BuildClickEvent("click_button", "play", kFacts));
  queue.clear();
}

}  // namespace
