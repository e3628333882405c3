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
// each wake-up costs more than its work on a busy machine. A new state (the
// player's click, a re-check) wakes the heartbeat at once.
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
  void Heartbeat(uint64_t generation);
  void ScheduleHeartbeat();
  // Replaces a sleeping idle heartbeat with one that runs now.
  void WakeHeartbeat();

  std::unique_ptr<WorkerEngine> engine_;
  std::atomic<uint64_t> heartbeats_{0};
  bool stopped_ = false;  // the owner's thread only
  // Thread 1 only: the heartbeat that counts (a woken one supersedes the
  // sleeping one, which then does nothing when it comes), and whether the
  // one posted waits the idle interval.
  uint64_t heartbeatGeneration_ = 0;
  bool idleHeartbeatPending_ = false;
};

// The heartbeat closure, bound weakly to its MiscThread.
struct MiscTickTask {
  MiscThread* thread;
  uint64_t generation;
  void operator()() const { thread->Heartbeat(generation); }
};
