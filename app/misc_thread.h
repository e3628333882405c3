// Thread 1: the worker. Its loop runs posted closures and the heartbeat,
// which drives the update engine.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "app/worker_engine.h"
#include "kit/base/thread.h"

// The heartbeat's interval: 2 ms, re-posted after each run has finished.
inline constexpr std::chrono::microseconds kHeartbeatInterval{2000};
// While the engine is idle the heartbeat waits this long instead: the idle
// state's timers count in minutes, and closures posted to the worker run at
// once whatever the heartbeat waits for. A launcher sits idle for hours, and
// each wake-up costs more than its work on a busy machine.
inline constexpr std::chrono::microseconds kIdleHeartbeatInterval{1000000};

class MiscThread : public nbase::FrameworkThread {
 public:
  // engine may be null: the heartbeat then has nothing to drive.
  explicit MiscThread(std::unique_ptr<WorkerEngine> engine);
  ~MiscThread() override;

  // Asks the engine to give up a blocking step (a transfer, hashing), then
  // stops the loop and waits for the thread to end.
  void StopWorker();
  // Callable from any thread, also before Start: asks the engine to give up
  // a blocking step, including the directory request of its start-up.
  void RequestStop();
  // Heartbeats run so far.
  uint64_t HeartbeatCount() const { return heartbeats_.load(); }

 protected:
  void Init() override;
  void Cleanup() override;

 private:
  friend struct MiscTickTask;
  void Heartbeat();
  void ScheduleHeartbeat();

  std::unique_ptr<WorkerEngine> engine_;
  std::atomic<uint64_t> heartbeats_{0};
  bool stopped_ = false;  // the owner's thread only
};

// The heartbeat closure, bound weakly to its MiscThread.
struct MiscTickTask {
  MiscThread* thread;
  void operator()() const { thread->Heartbeat(); }
};
