// Framework threads and the thread manager: numbered threads that run posted,
// delayed and repeated closures.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "kit/base/callback.h"
#include "kit/base/message_loop.h"

namespace nbase {

// A thread with a message loop. Run creates the loop, calls Init, signals
// the start event, runs the loop and calls Cleanup.
class FrameworkThread : public SupportWeakCallback {
 public:
  explicit FrameworkThread(std::string name);
  ~FrameworkThread() override;

  FrameworkThread(const FrameworkThread&) = delete;
  FrameworkThread& operator=(const FrameworkThread&) = delete;

  // Starts a native thread and waits until its Init has returned. False when
  // the thread could not be created (nothing is waited for then).
  bool Start(LoopType type = LoopType::kDefault);
  // Posts a quit to the loop and waits for the thread to end.
  void Stop();
  // Runs this framework thread on the calling thread (the process's first
  // thread runs the UI this way); returns after Cleanup.
  void RunOnCurrentThreadWithLoop(LoopType type);

  const std::string& name() const { return name_; }
  MessageLoop* message_loop() const { return loop_.get(); }
  // The framework thread running on the calling thread, or null.
  static FrameworkThread* Current();

 protected:
  virtual void Init() {}
  virtual void Cleanup() {}

 private:
  void Run(LoopType type);

  std::string name_;
  std::unique_ptr<MessageLoop> loop_;
  std::thread native_;
  // Guards started_, and loop_ against Stop from another thread (the owning
  // thread reads loop_ freely: only it writes it).
  std::mutex start_mutex_;
  std::condition_variable start_event_;
  bool started_ = false;
};

class ThreadManager {
 public:
  // Registers the calling framework thread under a non-negative id.
  static bool RegisterThread(int id);
  // Removes the calling thread's registration; closures posted to its id
  // from now on are dropped.
  static void UnregisterThread();
  // The id of the calling thread, or -1.
  static int QueryThreadId();

  // Queues the closure on the thread registered under id. A closure for an
  // id that is not registered is destroyed without running; false then.
  static bool PostTask(int id, StdClosure task);
  static bool PostDelayedTask(int id, StdClosure task, TimeDelta delay);
  // Runs task after interval, then again one interval after each run ends;
  // times -1 repeats without end. Stops once the task's owner is gone.
  template <typename F>
  static bool PostRepeatedTask(int id, const WeakCallback<F>& task, TimeDelta interval,
                               int times = -1) {
    auto expired = [task] { return task.Expired(); };
    return PostRepeated(id, StdClosure(task), std::move(expired), interval, times);
  }

 private:
  static bool PostRepeated(int id, StdClosure task, std::function<bool()> expired,
                           TimeDelta interval, int times);
};

}  // namespace nbase
