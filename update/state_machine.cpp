#include "update/state_machine.h"

#include "app/launcher_data.h"

namespace {

// The current state when its type is the request id, else null.
State* StateFor(LauncherData& data, int32_t requestId) {
  State* state = data.CurrentState();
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
