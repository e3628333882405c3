#include "update/receive_rate.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;
using Clock = ReceiveRate::Clock;

// Two transfers of 300 and 100 KB/s, in chunks every 10 ms, for the given
// time.
void Receive(ReceiveRate& rate, Clock::time_point& now, int ms) {
  for (int i = 0; i < ms / 10; ++i) {
    now += milliseconds(10);
    rate.Add(3000, now);
    rate.Add(1000, now);
  }
}

TEST(ReceiveRate, IsTheRateOfAllTransfersTogether) {
  ReceiveRate rate;
  auto now = Clock::time_point{} + std::chrono::hours(1);
  rate.Restart(now);
  Receive(rate, now, 20000);
  EXPECT_NEAR(rate.BytesPerSecond(now), 400000, 400000 * 0.01);
}

TEST(ReceiveRate, FollowsAChangeWithinItsWindow) {
  ReceiveRate rate;
  auto now = Clock::time_point{} + std::chrono::hours(1);
  rate.Restart(now);
  Receive(rate, now, 20000);
  for (int i = 0; i < 600; ++i) {  // one transfer alone at 100 KB/s for 6 s
    now += milliseconds(10);
    rate.Add(1000, now);
  }
  EXPECT_NEAR(rate.BytesPerSecond(now), 100000, 100000 * 0.03);
  now += std::chrono::seconds(30);  // nothing arrives
  EXPECT_LT(rate.BytesPerSecond(now), 100000 * 0.2);
}

TEST(ReceiveRate, TheFirstBytesAndAPausedSpellShowNoLeapAndNoDip) {
  ReceiveRate rate;
  auto now = Clock::time_point{} + std::chrono::hours(1);
  rate.Restart(now);
  now += milliseconds(10);
  rate.Add(16384, now);
  EXPECT_DOUBLE_EQ(rate.BytesPerSecond(now), 16384);  // counted over a second, not 10 ms
  Receive(rate, now, 3000);
  now += std::chrono::seconds(60);  // paused
  rate.Restart(now);
  Receive(rate, now, 2000);
  EXPECT_NEAR(rate.BytesPerSecond(now), 400000, 400000 * 0.01);
}

}  // namespace
