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
    bucket.Reset(c.limit, now);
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
  bucket.Reset(1024 * 1024, now);
  now += std::chrono::seconds(30);  // the server sent nothing for a while
  const uint64_t taken = OfferFor(bucket, now, 1000, 16384);
  EXPECT_LE(taken, 1024 * 1024 + 1024 * 1024 / 4 + 16384);
}

TEST(SpeedBucket, ResetDropsTheSavedAllowanceAndNoLimitPassesAll) {
  SpeedBucket bucket;
  auto now = SpeedBucket::Clock::time_point{} + std::chrono::hours(1);
  bucket.Reset(1024 * 1024, now);
  now += std::chrono::seconds(1);
  EXPECT_TRUE(bucket.Ready(now));
  bucket.Reset(1024 * 1024, now);
  EXPECT_TRUE(bucket.Take(1, now));
  EXPECT_FALSE(bucket.Take(1, now));
  EXPECT_FALSE(bucket.Ready(now));
  bucket.Reset(0, now);
  EXPECT_TRUE(bucket.Take(1 << 30, now));
  EXPECT_TRUE(bucket.Ready(now));
}

}  // namespace
