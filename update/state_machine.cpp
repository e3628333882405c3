/*
 * Delivers transfer results to the current update state, starts new runs by handing fresh states
 * to the shared LauncherData, and routes state notices to a test sink or the main window. A result
 * carries a request id that must equal the type of the state now current; otherwise it is dropped,
 * so a reply that arrives after its state was replaced reaches nobody. The two result dispatchers
 * keep a StateCallScope on the model for the lookup and the call. The shutdown request is one
 * process-wide atomic, readable as a value or through its address.
 */
#include "update/state_machine.h"

#include <atomic>

#include "app/launcher_data.h"
#include "update/download_manager.h"
#include "update/enter_game_state.h"
#include "update/exception_state.h"
#include "update/prepare_state.h"

namespace {

// The current state when its type is the request id, else null.
std::atomic<bool> shutdownRequested{false};
// While empty, NotifyStateUi sends notices to LauncherData::NotifyUi instead.
StateNoticeSink noticeSink;  // thread 1, or a test before the engine runs

State* StateFor(LauncherData& data, int32_t requestId) {
  State* state = data.CurrentState();
  // For example, a reply for kDownloadFilesState that arrives once EnterGameState is current gets
  // null here.
  return state && state->GetType() == requestId ? state : nullptr;
}

}  // namespace

void DispatchFileDownloaded(int32_t requestId, int32_t code, std::string name,
                            std::string message) {
  LauncherData& data = LauncherData::GetInstance();
  LauncherData::StateCallScope scope(data);
  if (State* state = StateFor(data, requestId))
    state->OnFileDownloaded(code, std::move(name), std::move(message));
}

void DispatchRequestDone(int32_t requestId, int32_t code, std::string url, const char* bytes,
                         uint32_t size, std::string message) {
  LauncherData& data = LauncherData::GetInstance();
  LauncherData::StateCallScope scope(data);
  if (State* state = StateFor(data, requestId))
    state->OnRequestDone(code, std::move(url), bytes, size, std::move(message));
}

void DispatchDownloadSpeed(int32_t requestId, double bytesPerSecond) {
  // Unlike the two dispatchers above, this takes no StateCallScope; a sample counts only when the
  // id is kDownloadFilesState and that state is current.
  State* state = StateFor(LauncherData::GetInstance(), requestId);
  if (state && requestId == kDownloadFilesState)
    DownloadManager::GetInstance().AddSpeedSample(bytesPerSecond);
}

void StartGameTrackTask() { LauncherData::GetInstance().SetState(new PrepareState(kGameTrack)); }

void StartLauncherTrackTask() {
  LauncherData::GetInstance().SetState(new PrepareState(kLauncherTrack));
}

void EnterGameTask() { LauncherData::GetInstance().SetState(new EnterGameState()); }

void EndFailedRun(const State& failed) {
  LauncherData& data = LauncherData::GetInstance();
  if (failed.track != kLauncherTrack) {
    data.SetState(new ExceptionState(failed.reason, failed.detail));
  } else {
    data.SetState(new EnterGameState());
  }
}

void NotifyStateUi(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (noticeSink) {
    noticeSink(message, wParam, lParam);
  } else {
    LauncherData::GetInstance().NotifyUi(message, wParam, lParam);
  }
}

void SetStateNoticeSinkForTesting(StateNoticeSink sink) { noticeSink = std::move(sink); }

bool ShutdownRequested() { return shutdownRequested.load(); }

void SetShutdownRequested(bool requested) { shutdownRequested.store(requested); }

// The same atomic that ShutdownRequested reads, so a step can poll it inside a loop without
// calling back in.
const std::atomic<bool>* ShutdownFlag() { return &shutdownRequested; }
