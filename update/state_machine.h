// How results reach the current update state, and the closures that start a
// track or finish a resource reload. Worker thread (thread 1) only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "kit/controls/window_handle.h"

class State;

// A finished file download, by the request id (the StateType of the state
// that asked); dropped unless a state of that type is current.
void DispatchFileDownloaded(int32_t requestId, int32_t code, std::string name,
                            std::string message);
// A finished in-memory request; same rule.
void DispatchRequestDone(int32_t requestId, int32_t code, std::string url, const char* data,
                         uint32_t size, std::string message);
// One transfer's speed sample; kept only while a download state is current
// and asked for it.
void DispatchDownloadSpeed(int32_t requestId, double bytesPerSecond);

// Closures posted to thread 1: a new run of the game or launcher track, and
// the end of a run after the resource reload.
void StartGameTrackTask();
void StartLauncherTrackTask();
void EnterGameTask();

// Ends a failed run: the error state with the failure's texts on the game
// track, quietly the idle state on the launcher track.
void EndFailedRun(const State& failed);

// Notices of the states to the main window. Tests replace the sink to record
// them; an empty sink restores the main window.
using StateNoticeSink = std::function<void(uint32_t message, ui::WPARAM, ui::LPARAM)>;
void NotifyStateUi(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam);
void SetStateNoticeSinkForTesting(StateNoticeSink sink);

// Set from any thread when the worker is shutting down: long steps (hashing
// a folder) stop between files. Cleared when the engine stops, so a stop
// asked before the engine started holds for its start.
bool ShutdownRequested();
void SetShutdownRequested(bool requested);
// The same request as a flag for steps that look at it inside one file
// (hashing, copying).
const std::atomic<bool>* ShutdownFlag();
