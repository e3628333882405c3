// The worker thread's engine: the transfer manager and the update states.
#pragma once

#include "app/worker_engine.h"

class UpdateEngine : public WorkerEngine {
 public:
  void Start() override;
  void Tick() override;
  void WakeTick() override;
  void Stop() override;
  void RequestStop() override;
  bool IsIdle() const override;
  bool HasWorkNow() const override;
};
