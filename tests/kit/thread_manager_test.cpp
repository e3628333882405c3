#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "kit/base/thread.h"
#include "tests/support/registered_thread.h"
#include "tests/support/wait_for.h"

namespace {

TEST(ThreadManager, PostsRunInOrderAndUnregisteredIdsDrop) {
  test_support::RegisteredThread thread(41);
  ASSERT_TRUE(thread.Start());
  std::vector<int> seen;
  std::atomic<bool> done{false};
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(nbase::ThreadManager::PostTask(41, [&seen, i] { seen.push_back(i); }));
  }
  nbase::ThreadManager::PostTask(41, [&done] { done = true; });
  while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(seen.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(seen[i], i);

  auto guard = std::make_shared<int>(0);
  std::weak_ptr<int> alive = guard;
  EXPECT_FALSE(nbase::ThreadManager::PostTask(999, [guard] {}));
  guard.reset();
  EXPECT_TRUE(alive.expired()) << "a dropped closure is destroyed at once";
}


using Clock = std::chrono::steady_clock;

void WaitFor(const std::atomic<bool>& flag) {
  while (!flag) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Runs fn on the thread registered under id and waits for it.
template <typename F>
void RunOn(int id, F fn) {
  std::promise<void> done;
  ASSERT_TRUE(nbase::ThreadManager::PostTask(id, [&] {
    fn();
    done.set_value();
  }));
  done.get_future().wait();
}

class Owner : public nbase::SupportWeakCallback {};

// A loop waiting for its next delayed task while other threads post more
// delayed tasks: the wait never reads a queue entry that a post has moved.
TEST(ThreadManager, DelayedPostsFromAnotherThreadWhileTheLoopWaits) {
  test_support::RegisteredThread thread(47);
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(nbase::ThreadManager::PostDelayedTask(47, [] {}, std::chrono::hours(1)));
  std::atomic<int> ran{0};
  constexpr int kPosts = 200;
  for (int i = 0; i < kPosts; ++i) {
    ASSERT_TRUE(nbase::ThreadManager::PostDelayedTask(47, [&ran] { ++ran; }, std::chrono::microseconds(500 + i)));
  }
  EXPECT_TRUE(test_support::WaitFor([&] { return ran == kPosts; }));
}

TEST(ThreadManager, RepeatedTaskRunsItsCountOneIntervalAfterEachRunEnds) {
  test_support::RegisteredThread thread(42);
  ASSERT_TRUE(thread.Start());
  Owner owner;
  constexpr auto kInterval = std::chrono::microseconds(2000);
  std::vector<std::pair<Clock::time_point, Clock::time_point>> runs;
  std::atomic<int> runCount{0};
  RunOn(42, [&] {
    nbase::ThreadManager::PostRepeatedTask(42, owner.ToWeakCallback([&runs, &runCount] {
      const auto start = Clock::now();
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      runs.emplace_back(start, Clock::now());
      ++runCount;
    }), kInterval, 5);
  });
  // A loaded machine may delay the runs arbitrarily: only once the fifth has
  // ended does the window in which a sixth would be due start.
  while (runCount < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::atomic<bool> sentinel{false};
  RunOn(42, [&] {
    nbase::ThreadManager::PostDelayedTask(42, [&sentinel] { sentinel = true; }, kInterval * 20);
  });
  WaitFor(sentinel);
  ASSERT_EQ(runs.size(), 5u);
  for (size_t i = 1; i < runs.size(); ++i) {
    EXPECT_GE(runs[i].first - runs[i - 1].second, kInterval) << "run " << i;
  }
}

TEST(ThreadManager, RepeatedTaskStopsOnceItsOwnerIsGoneAndIsReleased) {
  test_support::RegisteredThread thread(43);
  ASSERT_TRUE(thread.Start());
  constexpr auto kInterval = std::chrono::microseconds(2000);
  auto owner = std::make_unique<Owner>();
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> tokenAlive = token;
  std::atomic<int> runs{0};
  std::atomic<bool> ownerGone{false};
  RunOn(43, [&] {
    nbase::ThreadManager::PostRepeatedTask(
        43, owner->ToWeakCallback([&runs, &owner, &ownerGone, token] {
          // The owner dies during its own third run, on its thread.
          if (++runs == 3) {
            owner.reset();
            ownerGone = true;
          }
        }),
        kInterval, -1);
  });
  token.reset();
  WaitFor(ownerGone);
  std::atomic<bool> sentinel{false};
  RunOn(43, [&] {
    nbase::ThreadManager::PostDelayedTask(43, [&sentinel] { sentinel = true; }, kInterval * 20);
  });
  WaitFor(sentinel);
  EXPECT_EQ(runs, 3);
  EXPECT_TRUE(tokenAlive.expired()) << "the ended repetition no longer holds its closure";
}

TEST(ThreadManager, PostedClosuresRunBesideABusyRepeatedTask) {
  test_support::RegisteredThread thread(44);
  ASSERT_TRUE(thread.Start());
  Owner owner;
  // A heartbeat that takes longer than its own interval.
  std::atomic<int> beats{0};
  std::vector<std::pair<int, int>> clicks;  // (posted during beat, ran before beat)
  RunOn(44, [&] {
    nbase::ThreadManager::PostRepeatedTask(44, owner.ToWeakCallback([&] {
      const int beat = ++beats;
      if (beat % 10 == 0) {
        nbase::ThreadManager::PostTask(44, [&clicks, &beats, beat] {
          clicks.emplace_back(beat, beats.load() + 1);
        });
      }
      std::this_thread::sleep_for(std::chrono::microseconds(3000));
    }), std::chrono::microseconds(2000), -1);
  });
  // Closures from another thread are not starved either.
  std::atomic<int> fromOutside{0};
  for (int i = 0; i < 50; ++i) nbase::ThreadManager::PostTask(44, [&fromOutside] { ++fromOutside; });
  std::atomic<bool> done{false};
  nbase::ThreadManager::PostTask(44, [&done] { done = true; });
  WaitFor(done);
  EXPECT_EQ(fromOutside, 50);
  while (beats < 50) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  RunOn(44, [&] {
    EXPECT_FALSE(clicks.empty());
    // Each click posted during a beat ran before the next beat.
    for (const auto& [postedIn, ranBefore] : clicks) EXPECT_EQ(ranBefore, postedIn + 1);
  });
}

}  // namespace
