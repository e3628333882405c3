#include "update/speed_bucket.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

// Offers chunks every millisecond for the given time and counts what passes.
uint64_t OfferFor(SpeedBucket& bucket, SpeedBucket::Clock::time_point& now, int ms, size_t chunk) {
  uint64_t taken = 0;
  for (int i = 0; i < ms; ++i) {
    now += milliseconds(1);
    if (bucket.Take(chunk, now)) taken += chunk;
  }
  return taken;
}

TEST(SpeedBucket, TakesNoMoreThanTheLimitOverTime) {
  struct Case {
    int64_t limit;
    size_t chunk;
  };
  for (const Case c : {Case{1024 * 1024, 16384}, Case{8 * 1024, 16384}, Case{100 * 1024 * 1024, 262144}}) {
    SpeedBucket bucket;
    auto now = SpeedBucket::Clock::time_point{} + std::chrono::hours(1);
    bucket.SetLimit(c.limit, now);
    const uint64_t taken = OfferFor(bucket, now, 10000, c.chunk);
    const double expected = static_cast<double>(c.limit) * 10;
    // Below the limit by at most what the millisecond steps cost, above it
    // by at most one chunk.
    EXPECT_LE(static_cast<double>(taken), expected + static_cast<double>(c.chunk)) << c.limit;
    EXPECT_GE(static_cast<double>(taken), expected * 0.97 - static_cast<double>(c.chunk)) << c.limit;
  }
}

TEST(SpeedBucket, AQuietSpellGivesNoLongBurst) {
  SpeedBucket bucket;
  auto now = SpeedBucket::Clock::time_point{} + std::chrono::hours(1);
  bucket.SetLimit(1024 * 1024, now);
  now += std::chrono::seconds(30);  // the server sent nothing for a while
  const uint64_t taken = OfferFor(bucket, now, 1000, 16384);
  EXPECT_LE(taken, 1024 * 1024 + 1024 * 1024 / 4 + 16384);
}

TEST(SpeedBucket, ANewLimitDropsTheSavedAllowanceAndNoLimitPassesAll) {
  SpeedBucket bucket;
  auto now = SpeedBucket::Clock::time_point{} + std::chrono::hours(1);
  bucket.SetLimit(1024 * 1024, now);
  now += std::chrono::seconds(1);
  EXPECT_TRUE(bucket.Ready(now));
  bucket.SetLimit(1024 * 1024, now);
  EXPECT_TRUE(bucket.Take(1, now));
  EXPECT_FALSE(bucket.Take(1, now));
  EXPECT_FALSE(bucket.Ready(now));
  bucket.SetLimit(0, now);
  EXPECT_TRUE(bucket.Take(1 << 30, now));
  EXPECT_TRUE(bucket.Ready(now));
}

// A held transfer's wait: what is owed and a sixteenth of a second's worth,
// at the limit. The pump sleeps that long, so the budget must be ready when
// it wakes, and not before.
TEST(SpeedBucket, TimeUntilReadyIsTheDebtAndASixteenthOfASecondAtTheLimit) {
  SpeedBucket bucket;
  auto now = SpeedBucket::Clock::time_point{} + std::chrono::hours(1);
  EXPECT_EQ(bucket.TimeUntilReady(now), SpeedBucket::Clock::duration::zero()) << "no limit";
  bucket.SetLimit(200 * 1024, now);
  EXPECT_TRUE(bucket.Take(16384, now));
  const auto wait = bucket.TimeUntilReady(now);
  EXPECT_EQ(std::chrono::duration_cast<milliseconds>(wait).count(), 80 + 62);
  EXPECT_FALSE(bucket.Ready(now + wait - milliseconds(1)));
  EXPECT_EQ(bucket.TimeUntilReady(now + wait), SpeedBucket::Clock::duration::zero());
  EXPECT_TRUE(bucket.Ready(now + wait));
}

// Two transfers taking turns from one budget get no more together than one
// would alone.
TEST(SpeedBucket, TransfersSharingTheBudgetTakeNoMoreThanTheLimitTogether) {
  SpeedBucket budget;
  auto now = SpeedBucket::Clock::time_point{} + std::chrono::hours(1);
  constexpr int64_t kLimit = 1024 * 1024;
  constexpr size_t kChunk = 16384;
  budget.SetLimit(kLimit, now);
  uint64_t taken[2] = {0, 0};
  for (int ms = 0; ms < 10000; ++ms) {
    now += milliseconds(1);
    for (int turn = 0; turn < 2; ++turn) {
      uint64_t& mine = taken[(ms + turn) % 2];
      if (budget.Take(kChunk, now)) mine += kChunk;
    }
  }
  EXPECT_LE(taken[0] + taken[1], kLimit * 10 + kChunk);
  EXPECT_GE(taken[0] + taken[1], kLimit * 10 * 0.97);
}

// What was taken ahead of the budget stays owed through a new limit or a
// restart after a pause; only lifting the limit forgives it.
TEST(SpeedBucket, ADebtOutlivesANewLimitAndARestart) {
  SpeedBucket budget;
  auto now = SpeedBucket::Clock::time_point{} + std::chrono::hours(1);
  budget.SetLimit(100 * 1024, now);
  EXPECT_TRUE(budget.Take(50 * 1024, now));  // owes half a second
  now += milliseconds(100);
  budget.SetLimit(200 * 1024, now);  // 10 KiB paid off, 40 KiB owed at the new limit
  EXPECT_EQ(budget.Limit(), 200 * 1024);
  now += milliseconds(150);
  EXPECT_FALSE(budget.Ready(now));
  budget.Restart(now);  // a pause ended: 10 KiB still owed
  EXPECT_FALSE(budget.Ready(now));
  now += milliseconds(45);
  EXPECT_FALSE(budget.Take(1, now));
  now += milliseconds(10);  // paid, and 1 KiB saved
  EXPECT_TRUE(budget.Take(64 * 1024, now));
  budget.SetLimit(0, now);
  budget.SetLimit(100 * 1024, now);
  EXPECT_TRUE(budget.Take(1, now));
}

}  // namespace
