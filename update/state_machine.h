// How results reach the current update state, and the closures that start a
// track or finish a resource reload. Worker thread (thread 1) only.
#pragma once

#include <cstdint>
#include <string>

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
