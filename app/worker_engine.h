// What the worker thread drives. The update engine implements it; the entry
// hands it to MainThread, so the application core never calls upward.
#pragma once

#include <chrono>

// The UI thread waits for Start, whose first preparation asks the directory
// service: that request ends within this total time, so the main window
// always appears.
inline constexpr std::chrono::seconds kStartupDirectoryRequestLimit{20};

class WorkerEngine {
 public:
  virtual ~WorkerEngine() = default;
  // On the worker thread at start, after the run flags were reset: the
  // transfer manager, the pending updates a hand-over left, the version
  // texts and the first (launcher-track) preparation. A RequestStop made
  // before Start holds for it.
  virtual void Start() = 0;
  // One heartbeat: the current state's Update, then the transfer pump,
  // which may sleep until its transfers have something (a tenth of a second
  // at most), and no later than due, when the worker's next closure is due
  // (max(): none is queued).
  virtual void Tick(std::chrono::steady_clock::time_point due) = 0;
  // Ends a sleep of Tick's at once: a closure was posted to the worker (to
  // run now, or due before the one Tick was told of). Callable from any
  // thread.
  virtual void WakeTick() {}
  // On the worker thread at shutdown: stop the transfers without callbacks.
  // The worker destroys the current state afterwards.
  virtual void Stop() = 0;
  // Asks a blocking step in progress (a transfer, hashing) to give up soon;
  // callable from any thread.
  virtual void RequestStop() = 0;
  // True when nothing runs but the idle state's long timers: no transfer, no
  // queued event. The worker then lets its heartbeat sleep longer.
  virtual bool IsIdle() const { return false; }
  // True when the next heartbeat should come at once, behind the closures
  // already posted: the last one's transfers were still busy as it ended,
  // or the next one begins with a wait of its own (its transfers' quiet
  // wait, the speed limit's).
  virtual bool HasWorkNow() const { return false; }
};
