/*
 * Runs each framework thread around a message loop that it creates on its own thread, and keeps a
 * process-wide registry that maps numeric ids to those loops. Start blocks until Run has created
 * the loop and Init has returned. Stop asks the loop to quit and joins the thread. When the loop
 * ends, Run calls Cleanup, drops any registration left behind and destroys the loop. Posting looks
 * up the loop and queues the closure while holding the registry lock, and unregistering erases the
 * loop under that same lock, so a post never reaches a loop that has been removed. Repeated tasks
 * are chains of delayed posts, where each run posts the next one.
 */
#include "kit/base/thread.h"

#include <map>
#include <utility>

namespace nbase {

namespace {

// Set for the whole of Run; Current returns it, and it is null on threads that are not framework
// threads.
thread_local FrameworkThread* g_current_thread = nullptr;
// -1 means the calling thread is not registered.
thread_local int g_current_thread_id = -1;

// Registered threads by id. Posting holds the lock only to find the loop; a
// loop lives until its thread unregisters, which takes the same lock.
struct Registry {
  std::mutex mutex;
  std::map<int, MessageLoop*> loops;
};

Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

FrameworkThread::FrameworkThread(std::string name) : name_(std::move(name)) {}

FrameworkThread::~FrameworkThread() { Stop(); }

bool FrameworkThread::Start(LoopType type) {
  // A thread that is still joinable was started and never joined or detached, so a second Start
  // fails.
  if (native_.joinable()) return false;
  {
    std::lock_guard<std::mutex> lock(start_mutex_);
    // Reset so that a restarted thread is waited for again rather than passing on the earlier
    // flag.
    started_ = false;
  }
  try {
    native_ = std::thread([this, type] { Run(type); });
  } catch (const std::system_error&) {
    return false;
  }
  std::unique_lock<std::mutex> lock(start_mutex_);
  // The predicate covers a notify that fires before this wait begins, and spurious wakeups.
  start_event_.wait(lock, [this] { return started_; });
  return true;
}

void FrameworkThread::Stop() {
  if (!native_.joinable()) return;
  {
    // The thread may be ending on its own and dropping its loop meanwhile.
    std::lock_guard<std::mutex> lock(start_mutex_);
    if (loop_) loop_->Quit();
  }
  // A thread cannot join itself, so Stop called from one of its own closures detaches instead; the
  // loop ends once that closure returns.
  if (native_.get_id() == std::this_thread::get_id()) {
    native_.detach();
    return;
  }
  native_.join();
}

void FrameworkThread::RunOnCurrentThreadWithLoop(LoopType type) { Run(type); }

FrameworkThread* FrameworkThread::Current() { return g_current_thread; }

void FrameworkThread::Run(LoopType type) {
  g_current_thread = this;
  {
    std::unique_ptr<MessageLoop> loop = CreateMessageLoop(type);
    // Assigned under the lock so a concurrent Stop sees either null or a complete loop.
    std::lock_guard<std::mutex> lock(start_mutex_);
    loop_ = std::move(loop);
  }
  Init();
  {
    std::lock_guard<std::mutex> lock(start_mutex_);
    started_ = true;
  }
  start_event_.notify_all();
  loop_->Run();
  Cleanup();
  // A thread that forgot to unregister must not leave a dangling loop.
  if (g_current_thread_id >= 0) ThreadManager::UnregisterThread();
  std::unique_ptr<MessageLoop> finished;
  {
    std::lock_guard<std::mutex> lock(start_mutex_);
    finished = std::move(loop_);
  }
  finished.reset();  // queued closures are destroyed outside the lock
  g_current_thread = nullptr;
}

bool ThreadManager::RegisterThread(int id) {
  FrameworkThread* thread = FrameworkThread::Current();
  // Only works from inside Run, once the loop exists, for example from Init or from a closure.
  if (id < 0 || thread == nullptr || thread->message_loop() == nullptr) return false;
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // A duplicate id fails and the existing registration is kept.
  if (registry.loops.count(id) != 0) return false;
  registry.loops[id] = thread->message_loop();
  g_current_thread_id = id;
  return true;
}

void ThreadManager::UnregisterThread() {
  if (g_current_thread_id < 0) return;
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.loops.erase(g_current_thread_id);
  g_current_thread_id = -1;
}

int ThreadManager::QueryThreadId() { return g_current_thread_id; }

bool ThreadManager::PostTask(int id, StdClosure task) {
  return PostDelayedTask(id, std::move(task), TimeDelta::zero());
}

bool ThreadManager::PostDelayedTask(int id, StdClosure task, TimeDelta delay) {
  Registry& registry = GetRegistry();
  std::unique_lock<std::mutex> lock(registry.mutex);
  auto it = registry.loops.find(id);
  if (it == registry.loops.end()) {
    lock.unlock();
    // Destroyed only after unlocking: a captured object whose destructor posts would otherwise
    // lock the non-recursive registry mutex a second time.
    task = nullptr;  // destroyed outside the lock, never run
    return false;
  }
  // The registry lock is still held, so the loop cannot be unregistered and destroyed during this
  // call.
  it->second->PostTask(std::move(task), delay);
  return true;
}

bool ThreadManager::PostRepeated(int id, StdClosure task, std::function<bool()> expired,
                                 TimeDelta interval, int times) {
  // Zero runs is rejected; a negative count never reaches zero at the check below, so it repeats
  // without end.
  if (times == 0) return false;
  struct Repeat {
    int id;
    StdClosure task;
    std::function<bool()> expired;
    TimeDelta interval;
    int times;
  };
  auto repeat = std::make_shared<Repeat>(Repeat{id, std::move(task), std::move(expired),
                                                interval, times});
  // Each run re-posts itself after finishing, so the period is the interval
  // plus the run time.
  auto step = std::make_shared<std::function<void()>>();
  // Only the posted wrapper owns the step, which avoids a self-reference cycle; when a wrapper is
  // destroyed without running, the chain is freed. With times 2: the first run leaves 1 and posts
  // again, the second run leaves 0 and stops.
  std::weak_ptr<std::function<void()>> weak_step = step;
  *step = [repeat, weak_step] {
    // Checked again after the task, because the task itself may end its owner's life.
    if (repeat->expired()) return;
    repeat->task();
    if (repeat->times > 0 && --repeat->times == 0) return;
    if (repeat->expired()) return;
    if (auto next = weak_step.lock()) {
      PostDelayedTask(repeat->id, [next] { (*next)(); }, repeat->interval);
    }
  };
  // The first run also waits one interval.
  return PostDelayedTask(id, [step] { (*step)(); }, interval);
}

}  // namespace nbase
