/*
 * Builds usage events as single-line JSON texts and queues them, capped, on the transfer manager's
 * tracking queue. Every event gets the log type, game id and device id first, then its own keys,
 * then the date and time from one facts reading. Facts come from a test source when one is set,
 * else from the device id and the local clock. ReportUiClick copies its texts into a task posted
 * to the worker thread, where the event is built and pushed.
 */
#include "update/tracking.h"

#include <json/json.h>

#include <mutex>
#include <utility>

#include "app/launcher_data.h"
#include "app/util/device_id.h"
#include "app/util/text_util.h"
#include "kit/base/thread.h"
#include "update/download_manager.h"

namespace {

// Guards g_facts_source, which a test may set from another thread while the worker reads it.
std::mutex g_facts_mutex;
std::function<TrackFacts()> g_facts_source;

void SetCommonKeys(Json::Value& event, const char* logType, const TrackFacts& facts) {
  event["log_type"] = logType;
  event["game_id"] = kTrackGameId;
  event["pc_id"] = facts.deviceId;
}

void SetClockKeys(Json::Value& event, const TrackFacts& facts) {
  event["event_date"] = facts.date;
  event["event_time"] = facts.time;
}

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    // Only ASCII A-Z are lowered; other bytes, including UTF-8 sequences, pass unchanged, so
    // "Start" becomes "start".
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::string WriteCompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

std::string BuildClickEvent(const std::string& uitype, const std::string& action,
                            const TrackFacts& facts) {
  Json::Value event(Json::objectValue);
  SetCommonKeys(event, kClickLogType, facts);
  event["uitype"] = uitype;
  event["action"] = LowerAscii(action);
  SetClockKeys(event, facts);
  return WriteCompactJson(event);
}

std::string BuildSettingEvent(const std::string& language, const std::string& autostartText,
                              const std::string& closeText, const TrackFacts& facts) {
  Json::Value event(Json::objectValue);
  SetCommonKeys(event, kSettingLogType, facts);
  event["language"] = language;
  // An empty text leaves its key out, so the event carries only the settings that changed; the
  // language is always written.
  if (!autostartText.empty()) event["if_autostart"] = autostartText;
  if (!closeText.empty()) event["close_set"] = closeText;
  SetClockKeys(event, facts);
  return WriteCompactJson(event);
}

void PushTrackEvent(std::deque<std::string>& queue, std::string text, size_t limit) {
  // A limit of 0 keeps nothing, and without this return the loop below would pop from an empty
  // queue forever.
  if (limit == 0) return;
  while (queue.size() >= limit) queue.pop_front();
  // With limit 256 and 256 texts queued, one oldest text is removed first, so 256 remain after the
  // push.
  queue.push_back(std::move(text));
}

void SetTrackFactsSourceForTesting(std::function<TrackFacts()> source) {
  std::lock_guard<std::mutex> lock(g_facts_mutex);
  g_facts_source = std::move(source);
}

TrackFacts CurrentTrackFacts() {
  {
    std::lock_guard<std::mutex> lock(g_facts_mutex);
    // The test source runs with the lock held, so a concurrent replacement waits until it returns.
    if (g_facts_source) return g_facts_source();
  }
  TrackFacts facts;
  facts.deviceId = GetDeviceId();
  std::string time;
  GetDateTimeStrings(facts.date, time);  // one reading: date and time agree
  facts.time = facts.date + " " + time;
  return facts;
}

void UiClickTrackTask(const std::string& uitype, const std::string& action) {
  PushTrackEvent(DownloadManager::GetInstance().trackQueue,
                 BuildClickEvent(uitype, action, CurrentTrackFacts()));
}

void SettingTrackTask(const std::string& autostartText, const std::string& closeText) {
  const std::string language = LauncherData::GetInstance().setting.Get().languageCode;
  PushTrackEvent(DownloadManager::GetInstance().trackQueue,
                 BuildSettingEvent(language, autostartText, closeText, CurrentTrackFacts()));
}

void LauncherData::ReportUiClick(const std::string& uitype, const std::string& action) {
  // The strings are captured by value, as the caller's texts may be gone by the time the worker
  // runs the task.
  nbase::ThreadManager::PostTask(kWorkerThreadId,
                                 [uitype, action] { UiClickTrackTask(uitype, action); });
}
