// A framework thread registered with the thread manager under a fixed id
// for as long as it runs; stopped when it goes.
#pragma once

#include <future>

#include "kit/base/thread.h"

namespace test_support {

class RegisteredThread : public nbase::FrameworkThread {
 public:
  explicit RegisteredThread(int id) : nbase::FrameworkThread("registered"), id_(id) {}
  ~RegisteredThread() override { Stop(); }

  // Runs fn on the thread and waits for it; everything posted before runs
  // first.
  template <typename F>
  void Run(F fn) {
    std::promise<void> done;
    nbase::ThreadManager::PostTask(id_, [&] {
      fn();
      done.set_value();
    });
    done.get_future().wait();
  }

 protected:
  void Init() override { nbase::ThreadManager::RegisterThread(id_); }
  void Cleanup() override { nbase::ThreadManager::UnregisterThread(); }

 private:
  int id_;
};

}  // namespace test_support
