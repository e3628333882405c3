#include "kit/base/message_loop.h"

#include <utility>

namespace nbase {

TaskLoop::~TaskLoop() = default;

void TaskLoop::PostTask(StdClosure task, TimeDelta delay) {
  // Notified under the lock: once it is released the loop may end and be
  // destroyed at any moment.
  std::lock_guard<std::mutex> lock(mutex_);
  // Before Run nothing of this loop sleeps; the owner itself is awake.
  const bool fromElsewhere =
      waker_ && owner_ != std::thread::id() && std::this_thread::get_id() != owner_;
  if (delay <= TimeDelta::zero()) {
    ready_.push_back(std::move(task));
    if (fromElsewhere) waker_();
  } else {
    const Clock::time_point due = Clock::now() + delay;
    // The wait in progress was measured against the earliest one queued.
    const bool first = delayed_.empty() || due < delayed_.top().due;
    delayed_.push(Delayed{due, next_sequence_++, std::move(task)});
    if (fromElsewhere && first) waker_();
  }
  wake_.notify_one();
}

void TaskLoop::SetWaker(StdClosure waker) {
  std::lock_guard<std::mutex> lock(mutex_);
  waker_ = std::move(waker);
}

void TaskLoop::Quit() {
  std::lock_guard<std::mutex> lock(mutex_);
  quit_ = true;
  if (waker_ && std::this_thread::get_id() != owner_) waker_();
  wake_.notify_one();
}

void TaskLoop::MoveDueTasksLocked(Clock::time_point now) {
  while (!delayed_.empty() && delayed_.top().due <= now) {
    ready_.push_back(std::move(delayed_.top().task));
    delayed_.pop();
  }
}

bool TaskLoop::RunPending() {
  std::deque<StdClosure> batch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (quit_) return false;
    MoveDueTasksLocked(Clock::now());
    batch.swap(ready_);
  }
  while (!batch.empty()) {
    StdClosure task = std::move(batch.front());
    batch.pop_front();
    batched_ = batch.size();
    if (task) task();
    std::lock_guard<std::mutex> lock(mutex_);
    if (quit_) {
      batched_ = 0;
      // Keep what was not run ahead of anything posted meanwhile; it is
      // destroyed with the loop.
      while (!batch.empty()) {
        ready_.push_front(std::move(batch.back()));
        batch.pop_back();
      }
      return false;
    }
  }
  return true;
}

TaskLoop::Clock::time_point TaskLoop::NextQueuedDueLocked() const {
  if (!ready_.empty()) return Clock::now();
  if (delayed_.empty()) return Clock::time_point::max();
  return delayed_.top().due;
}

TaskLoop::Clock::time_point TaskLoop::NextDueTime() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (batched_ > 0) return Clock::now();
  return NextQueuedDueLocked();
}

// Without the batch being run: a toolkit's loop nested in one of its
// closures (a modal dialog) would otherwise never sleep.
TaskLoop::Clock::duration TaskLoop::TimeUntilNextTask() {
  Clock::time_point due;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    due = NextQueuedDueLocked();
  }
  if (due == Clock::time_point::max()) return Clock::duration::max();
  const auto left = due - Clock::now();
  return left > Clock::duration::zero() ? left : Clock::duration::zero();
}

void TaskLoop::Run() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    owner_ = std::this_thread::get_id();
  }
  while (RunPending()) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (quit_) break;
    MoveDueTasksLocked(Clock::now());
    if (!ready_.empty()) continue;
    if (delayed_.empty()) {
      wake_.wait(lock, [this] { return quit_ || !ready_.empty() || !delayed_.empty(); });
    } else {
      // A copy: the wait lets other threads post, which may move the
      // queue's storage under a reference.
      const Clock::time_point due = delayed_.top().due;
      wake_.wait_until(lock, due);
    }
  }
}

namespace {
LoopFactory& UiLoopFactory() {
  static LoopFactory factory;
  return factory;
}
}  // namespace

void SetUiLoopFactory(LoopFactory factory) { UiLoopFactory() = std::move(factory); }

std::unique_ptr<MessageLoop> CreateMessageLoop(LoopType type) {
  if (type == LoopType::kUI && UiLoopFactory()) return UiLoopFactory()();
  return std::make_unique<TaskLoop>();
}

}  // namespace nbase
