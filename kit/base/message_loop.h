// Message loops: a queue of closures run in order on one thread, with delayed
// closures. The window backend supplies the loop of the UI thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "kit/base/callback.h"

namespace nbase {

using TimeDelta = std::chrono::microseconds;

class MessageLoop {
 public:
  virtual ~MessageLoop() = default;
  // Thread-safe. Closures with the same due time run in the order posted.
  virtual void PostTask(StdClosure task, TimeDelta delay = TimeDelta::zero()) = 0;
  // Thread-safe. The loop returns after the closure it is running.
  virtual void Quit() = 0;
  // Runs on the owning thread until Quit.
  virtual void Run() = 0;
  // Thread-safe. A closure of this loop may sleep in a wait of its own (on
  // sockets, say); waker ends that wait. The loop calls it, under its lock,
  // whenever a closure to run now, or one due before every closure queued,
  // is posted, or a quit is asked, from another thread, so none sits behind
  // the wait. Empty: none. A loop that never runs such closures ignores it.
  virtual void SetWaker(StdClosure waker) { (void)waker; }
  // Thread-safe. When the next queued closure is due: now when one is
  // ready, max() when nothing is queued. A closure that sleeps in a wait of
  // its own ends it by then (a later post ends it through the waker).
  virtual std::chrono::steady_clock::time_point NextDueTime() {
    return std::chrono::steady_clock::time_point::max();
  }
};

// The default loop: ready closures first in, first out; delayed closures by
// due time. Each turn moves what has become due behind the ready ones, so a
// short repeated task never starves posted closures.
class TaskLoop : public MessageLoop {
 public:
  using Clock = std::chrono::steady_clock;

  TaskLoop() = default;
  ~TaskLoop() override;

  void PostTask(StdClosure task, TimeDelta delay = TimeDelta::zero()) override;
  void Quit() override;
  void Run() override;
  void SetWaker(StdClosure waker) override;
  Clock::time_point NextDueTime() override;

  // Runs every closure that is due now, without waiting; false once Quit was
  // called. Lets another loop (a toolkit's) drive this queue.
  bool RunPending();
  // The time until the next delayed closure is due; zero when a closure is
  // ready, max() when nothing is queued.
  Clock::duration TimeUntilNextTask();

 private:
  struct Delayed {
    Clock::time_point due;
    uint64_t sequence;
    mutable StdClosure task;
    bool operator>(const Delayed& other) const {
      return due != other.due ? due > other.due : sequence > other.sequence;
    }
  };

  void MoveDueTasksLocked(Clock::time_point now);
  // When the first closure of the queues is due (not counting the batch).
  Clock::time_point NextQueuedDueLocked() const;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<StdClosure> ready_;
  std::priority_queue<Delayed, std::vector<Delayed>, std::greater<>> delayed_;
  uint64_t next_sequence_ = 0;
  // Closures RunPending took out of ready_ and has not yet begun: ready too.
  std::atomic<size_t> batched_{0};
  bool quit_ = false;
  StdClosure waker_;
  std::thread::id owner_;  // the thread in Run
};

enum class LoopType { kDefault, kUI };

// The window backend installs the factory for UI loops (the GTK backend runs
// GTK's own loop); without one, UI threads use a TaskLoop.
using LoopFactory = std::function<std::unique_ptr<MessageLoop>()>;
void SetUiLoopFactory(LoopFactory factory);
std::unique_ptr<MessageLoop> CreateMessageLoop(LoopType type);

}  // namespace nbase
