#include "app/misc_thread.h"

#include <utility>

#include "app/launcher_data.h"

MiscThread::MiscThread(std::unique_ptr<WorkerEngine> engine)
    : nbase::FrameworkThread("MiscThread"), engine_(std::move(engine)) {}

MiscThread::~MiscThread() { StopWorker(); }

void MiscThread::StopWorker() {
  // From thread 0: a transfer or hashing run in progress must not hold the
  // shutdown up.
  if (stopped_) return;
  stopped_ = true;
  if (engine_) engine_->RequestStop();
  Stop();
}

void MiscThread::RequestStop() {
  if (engine_) engine_->RequestStop();
}

void MiscThread::Init() {
  nbase::ThreadManager::RegisterThread(kWorkerThreadId);
  LauncherData& data = LauncherData::GetInstance();
  data.launcherReplaced = false;
  data.cefUpdatePending = false;
  data.fontUpdatePending = false;
  data.promptLauncherUpdate = true;
  data.resourcesChanged = 0;
  data.startGameRequested = false;
  data.onStateChanged = [this] { WakeHeartbeat(); };
  // A pause, a new limit or a stop posted while the pump sleeps runs at once.
  if (engine_) message_loop()->SetWaker([engine = engine_.get()] { engine->WakeTick(); });
  // The transfer manager, the pending updates a hand-over left (which set
  // the flags above again), the version texts and the first preparation; the
  // UI thread waits for this, so the engine bounds its directory request.
  if (engine_) engine_->Start();
  ScheduleHeartbeat();
}

// Each run posts the next one after it has finished, so the period is the
// interval plus the run time. While transfers are busy the next run comes at
// once: the pump's own bounded wait paces it, and a closure posted meanwhile
// (a pause, a new limit) still runs first.
void MiscThread::ScheduleHeartbeat() {
  idleHeartbeatPending_ = engine_ && engine_->IsIdle();
  auto interval = idleHeartbeatPending_ ? kIdleHeartbeatInterval : kHeartbeatInterval;
  if (!idleHeartbeatPending_ && engine_ && engine_->HasWorkNow()) interval = {};
  nbase::ThreadManager::PostDelayedTask(
      kWorkerThreadId, ToWeakCallback(MiscTickTask{this, heartbeatGeneration_}), interval);
}

void MiscThread::WakeHeartbeat() {
  if (!idleHeartbeatPending_) return;
  idleHeartbeatPending_ = false;
  ++heartbeatGeneration_;
  nbase::ThreadManager::PostTask(kWorkerThreadId,
                                 ToWeakCallback(MiscTickTask{this, heartbeatGeneration_}));
}

void MiscThread::Heartbeat(uint64_t generation) {
  if (generation != heartbeatGeneration_) return;  // superseded by a wake
  idleHeartbeatPending_ = false;
  // The next heartbeat is not queued yet: what is, is a closure that must
  // not wait for the pump's sleep (a repeated timer).
  if (engine_) engine_->Tick(message_loop()->NextDueTime());
  ++heartbeats_;
  ScheduleHeartbeat();
}

void MiscThread::Cleanup() {
  message_loop()->SetWaker(nullptr);
  if (engine_) engine_->Stop();
  LauncherData& data = LauncherData::GetInstance();
  data.onStateChanged = nullptr;
  // Only the state's destructor runs, never its Exit.
  data.ClearState();
  nbase::ThreadManager::UnregisterThread();
}
