// The update state interface: one state is current at a time on the worker
// thread; the model owns it. The concrete states live in the update engine.
#pragma once

#include <cstdint>
#include <string>

using StateType = int32_t;
using UpdateTrack = int32_t;

enum : StateType {
  kStateBase = 0,
  kPrepareState = 1,
  kRequestRemoteState = 2,
  kCheckVersionState = 3,
  kDownloadFilesState = 4,
  kApplyUpdateState = 5,
  kEnterGameState = 6,
  kExceptionState = 7,
};

enum : UpdateTrack { kLauncherTrack = 0, kGameTrack = 1 };

class State {
 public:
  explicit State(UpdateTrack track) : track(track) {}
  virtual ~State() = default;

  virtual StateType GetType() const { return kStateBase; }
  virtual void Enter(State* previous) = 0;
  virtual void Update() = 0;
  virtual void Exit(State* next) = 0;
  virtual void OnFileDownloaded(int32_t code, std::string name, std::string message);
  virtual void OnRequestDone(int32_t code, std::string url, const char* data, uint32_t size,
                             std::string message);

  const UpdateTrack track;
  int32_t result = 0;  // 0 pending, positive done, negative failed
  std::string reason;
  std::string detail;
};

// What the worker thread publishes of the current state: its type (-1 when
// none is current) and track, always read and written together.
struct StateSnapshot {
  int32_t type = -1;
  int32_t track = 0;

  // The interface counts an update as running on the launcher track in any
  // state and on the game track from preparation to applying.
  bool UpdateRunning() const {
    return type != -1 && (track == kLauncherTrack || (type >= 1 && type <= 5));
  }
};
