#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "kit/base/thread.h"

namespace {

class RegisteredThread : public nbase::FrameworkThread {
 public:
  explicit RegisteredThread(int id) : nbase::FrameworkThread("test"), id_(id) {}
  ~RegisteredThread() override { Stop(); }

 protected:
  void Init() override { nbase::ThreadManager::RegisterThread(id_); }
  void Cleanup() override { nbase::ThreadManager::UnregisterThread(); }

 private:
  int id_;
};

TEST(ThreadManager, PostsRunInOrderAndUnregisteredIdsDrop) {
  RegisteredThread thread(41);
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

}  // namespace
