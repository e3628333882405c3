#include "update/update_engine.h"

#include "app/launcher_data.h"
#include "update/download_manager.h"
#include "update/prepare_state.h"
#include "update/self_update.h"
#include "update/state_machine.h"

void UpdateEngine::Start() {
  // A stop asked before this point (an end signal during start-up) holds:
  // the directory request below then gives up at once.
  DownloadManager::GetInstance().Init();
  LauncherData& data = LauncherData::GetInstance();
  // What a killed or never-started hand-over left is finished by the next
  // one, at the restart question or at exit.
  const PendingHandOver pending = ResumeInterruptedHandOver();
  data.launcherReplaced = pending.launcherReplaced;
  data.cefUpdatePending = pending.cefUpdatePending;
  data.fontUpdatePending = pending.fontUpdatePending;
  data.LoadLauncherVersion();
  data.LoadGameVersion();
  // Every launch begins with a launcher-track run; its directory request is
  // answered before Start returns.
  data.SetState(new PrepareState(kLauncherTrack));
}

void UpdateEngine::Tick(std::chrono::steady_clock::time_point due) {
  LauncherData::GetInstance().UpdateState();
  DownloadManager::GetInstance().Update(due);
}

void UpdateEngine::WakeTick() { DownloadManager::GetInstance().Wake(); }

void UpdateEngine::Stop() {
  DownloadManager::GetInstance().Stop();
  SetShutdownRequested(false);  // a stop asked of this run ends with it
}

void UpdateEngine::RequestStop() {
  SetShutdownRequested(true);
  DownloadManager::GetInstance().RequestAbort();
}

bool UpdateEngine::HasWorkNow() const { return DownloadManager::GetInstance().NextRunAtOnce(); }

bool UpdateEngine::IsIdle() const {
  const StateSnapshot snapshot = LauncherData::GetInstance().stateSnapshot.load();
  const DownloadManager& manager = DownloadManager::GetInstance();
  return snapshot.type == kEnterGameState && manager.PendingCount() == 0 &&
         manager.ActiveCount() == 0 && manager.VerifyingCount() == 0 && manager.trackQueue.empty();
}
