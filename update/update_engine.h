// The worker thread's engine: the transfer manager and the update states.
#pragma once

#include "app/worker_engine.h"

class UpdateEngine : public WorkerEngine {
 public:
  void Start() override;
  void Tick(std::chrono::steady_clock::time_point due) override;
  void WakeTick() override;
  void Stop() override;
  void RequestStop() override;
  bool IsIdle() const override;
  bool HasWorkNow() const override;
};
