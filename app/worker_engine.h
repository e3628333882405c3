// What the worker thread drives. The update engine implements it; the entry
// hands it to MainThread, so the application core never calls upward.
#pragma once

class WorkerEngine {
 public:
  virtual ~WorkerEngine() = default;
  // On the worker thread at start: the transfer manager, the run flags, the
  // version texts and the first (launcher-track) preparation.
  virtual void Start() = 0;
  // One heartbeat: the current state's Update, then the transfer pump.
  virtual void Tick() = 0;
  // On the worker thread at shutdown: stop the transfers, destroy the state.
  virtual void Stop() = 0;
  // Asks a blocking step in progress (a transfer, hashing) to give up soon;
  // callable from any thread.
  virtual void RequestStop() = 0;
};
