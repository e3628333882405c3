// Thread 0 for tests that need the UI thread: the dialog requests, the
// notices to the main window and the box answers run on it.
#pragma once

#include <future>

#include "app/launcher_data.h"
#include "kit/base/thread.h"

namespace test_support {

class UiThread : public nbase::FrameworkThread {
 public:
  UiThread() : nbase::FrameworkThread("ui") {}
  ~UiThread() override { Stop(); }

  // Runs fn on thread 0 and waits for it; everything posted before runs
  // first.
  template <typename F>
  void Run(F fn) {
    std::promise<void> done;
    nbase::ThreadManager::PostTask(kUiThreadId, [&] {
      fn();
      done.set_value();
    });
    done.get_future().wait();
  }

 protected:
  void Init() override { nbase::ThreadManager::RegisterThread(kUiThreadId); }
  void Cleanup() override { nbase::ThreadManager::UnregisterThread(); }
};

}  // namespace test_support
