// A framework thread registered with the thread manager under a fixed id
// for as long as it runs; stopped when it goes.
#pragma once

#include "kit/base/thread.h"

namespace test_support {

class RegisteredThread : public nbase::FrameworkThread {
 public:
  explicit RegisteredThread(int id) : nbase::FrameworkThread("registered"), id_(id) {}
  ~RegisteredThread() override { Stop(); }

 protected:
  void Init() override { nbase::ThreadManager::RegisterThread(id_); }
  void Cleanup() override { nbase::ThreadManager::UnregisterThread(); }

 private:
  int id_;
};

}  // namespace test_support
