// Usage tracking: click and setting events, built on the worker thread as one
// compact JSON text each and queued until the idle state posts them, one per
// heartbeat (DownloadManager::trackQueue). Events live in memory only; a failed post is not repeated.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

namespace Json {
class Value;
}

inline constexpr char kClickLogType[] = "vadirededaduzeroziduva";
inline constexpr char kSettingLogType[] = "ztrolepcstartersetting";
inline constexpr char kTrackGameId[] = "10043";
// Events waiting while no idle state posts them (a long update run, a
// tracking host that is down) are capped; the oldest give way.
inline constexpr size_t kTrackQueueLimit = 256;

// What every event carries besides its own keys: the device id and one
// reading of the local clock.
struct TrackFacts {
  std::string deviceId;
  std::string date;  // "2026-12-13"
  std::string time;  // "2026-12-13 09:05:07"
};

// One line, no whitespace between tokens, keys in byte order, UTF-8 kept.
std::string WriteCompactJson(const Json::Value& value);

std::string BuildClickEvent(const std::string& uitype, const std::string& action,
                            const TrackFacts& facts);
// autostartText "1"/"0" or empty (unchanged); closeText "1" (tray), "2"
// (exit) or empty (unchanged).
std::string BuildSettingEvent(const std::string& language, const std::string& autostartText,
                              const std::string& closeText, const TrackFacts& facts);

// Appends an event text to the transfer manager's tracking queue (worker
// thread only), the oldest giving way past limit.
void PushTrackEvent(std::deque<std::string>& queue, std::string text,
                    size_t limit = kTrackQueueLimit);

// Facts for the next event; tests install a fixed clock and device id. An
// empty function restores the real ones.
void SetTrackFactsSourceForTesting(std::function<TrackFacts()> source);
TrackFacts CurrentTrackFacts();

// Worker-thread tasks: build the event and queue it. The settings post
// SettingTrackTask when auto-start or the close choice changed.
void UiClickTrackTask(const std::string& uitype, const std::string& action);
void SettingTrackTask(const std::string& autostartText, const std::string& closeText);
