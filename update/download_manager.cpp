// File downloads: the queue, the pump, the failure rule and the notices.
#include "update/download_manager.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "app/launcher_data.h"
#include "app/util/file_util.h"
#include "app/util/md5.h"
#include "app/util/safe_path.h"
#include "build_settings.h"
#include "platform/crash_point.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "platform/tick.h"

namespace {

// libcurl is initialised before the entry function runs and cleaned up after
// the manager (a function-local static built later) is gone.
struct CurlGlobal {
  CurlGlobal() {
    platform::IgnoreBrokenPipe();
    curl_global_init(CURL_GLOBAL_ALL);
  }
  ~CurlGlobal() { curl_global_cleanup(); }
};
const CurlGlobal g_curl_global;

constexpr size_t kMaxActiveTasks = 2;
constexpr size_t kMaxSpeedSamples = 30;
constexpr uint32_t kNoticeIntervalMs = 1000;
// A pump run drives its transfers, its socket waits included, for at most
// this long after its first wait.
constexpr int kPumpRunMs = 5;
constexpr long kReceiveBufferBytes = 256 << 10;
// A cut transfer is free when it took the file at least this much past the
// most it held in this pass: 64 KiB, or a sixteenth of a smaller file. So a
// pass has at most 16 free transfers, or one for each 64 KiB, while a server
// that sends a few hundred bytes of each answer, or cuts each at the same
// place, uses up the file's attempts.
constexpr uint64_t kFreeTurnBytes = 64 << 10;
constexpr uint64_t kFreeTurnsPerSmallFile = 16;

// The size the file is held to when its answer states none (a body in
// chunks or ended by closing, a range whose total is "*"): the version map's,
// where it states one.
int64_t SizeWhenUnstated(const DownloadTask& task) {
  return task.mapSize > 0 ? static_cast<int64_t>(task.mapSize) : -1;
}

uint64_t FreeTurnStep(int64_t fileSize) {
  if (fileSize < 0) return kFreeTurnBytes;
  return std::clamp<uint64_t>(static_cast<uint64_t>(fileSize) / kFreeTurnsPerSmallFile, 1, kFreeTurnBytes);
}

// The transfer that just ended took the file well past the most it held in
// this pass: FreeTurnStep further. One that fetched the file again from its
// first byte must also have taken it twice as far, so a server without
// ranges whose cuts creep further each time costs a few times the file, not
// its square.
bool WentWellFurther(const DownloadTask& task) {
  uint64_t needed = task.furthestBytes + FreeTurnStep(task.fileSize);
  if (task.refetchedWhole) needed = std::max(needed, 2 * task.furthestBytes);
  return task.fileBytes >= needed;
}

// Every transfer's socket is close-on-exec, as every other descriptor of the
// launcher: libcurl's own are not.
curl_socket_t OpenTransferSocket(void*, curlsocktype, curl_sockaddr* address) {
  const int fd = platform::OpenSocket(address->family, address->socktype, address->protocol);
  return fd < 0 ? CURL_SOCKET_BAD : fd;
}

using Clock = DownloadManager::Clock;

// Whole milliseconds, rounded up: a wait for less than one still waits.
int CeilMilliseconds(Clock::duration span) {
  if (span <= Clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(span).count();
  return static_cast<int>(std::min<int64_t>(ms, std::numeric_limits<int>::max()));
}

int MillisecondsUntil(Clock::time_point end) { return CeilMilliseconds(end - Clock::now()); }

// A transfer that ended this way lost its connection, or heard nothing for
// too long, after its answer began: the bytes it wrote are good.
bool IsCut(CURLcode outcome) {
  switch (outcome) {
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return true;
    default:
      return false;
  }
}

// A failed transfer that the same request may well mend a little later: the
// line or the server failed (no connection, a cut, a stall), or the server
// said it is down or overloaded. Any other answer (a missing file, a refusal)
// would only come again.
bool WaitingMayMend(CURLcode outcome, long status) {
  if (outcome == CURLE_OK) return status == 408 || status == 429 || (status >= 500 && status <= 599);
  switch (outcome) {
    case CURLE_WRITE_ERROR:               // the file's own fault
    case CURLE_PEER_FAILED_VERIFICATION:  // an untrusted server stays untrusted
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_OUT_OF_MEMORY:
      return false;
    default:
      return true;
  }
}

// "bytes FIRST-LAST/TOTAL" (TOTAL may be "*": -1).
bool ParseContentRange(std::string_view text, uint64_t& first, uint64_t& last, int64_t& total) {
  auto number = [&text](uint64_t& value) {
    size_t digits = 0;
    value = 0;
    while (digits < text.size() && digits < 19 && text[digits] >= '0' && text[digits] <= '9') {
      value = value * 10 + static_cast<uint64_t>(text[digits] - '0');
      ++digits;
    }
    text.remove_prefix(digits);
    return digits > 0;
  };
  auto skip = [&text](std::string_view expected) {
    if (text.substr(0, expected.size()) != expected) return false;
    text.remove_prefix(expected.size());
    return true;
  };
  while (!text.empty() && text.back() <= ' ') text.remove_suffix(1);
  uint64_t whole = 0;
  if (!skip("bytes ") || !number(first) || !skip("-") || !number(last) || !skip("/")) return false;
  if (skip("*")) {
    total = -1;
  } else if (number(whole) && whole <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    total = static_cast<int64_t>(whole);
  } else {
    return false;
  }
  return text.empty() && first <= last;
}

void DestroyHandle(CURLM* multi, CURL*& handle) {
  if (!handle) return;
  if (multi) curl_multi_remove_handle(multi, handle);
  curl_easy_cleanup(handle);
  handle = nullptr;
}

}  // namespace

DownloadTask::DownloadTask() = default;
DownloadTask::~DownloadTask() = default;

int64_t SpeedLimitOf(const LauncherSetting& setting) {
  if (!setting.downloadLimit || setting.downloadSpeed <= 0) return 0;
  return static_cast<int64_t>(setting.downloadSpeed) * 1024;
}

DownloadManager& DownloadManager::GetInstance() {
  static DownloadManager instance;
  return instance;
}

DownloadManager::DownloadManager() {
  // Each multi handle holds a pair of sockets to be woken by; a process
  // started meanwhile (a browser helper) must inherit neither.
  platform::MarkOpenedCloseOnExec([this] {
    multiHandle = curl_multi_init();
    requestMulti_ = curl_multi_init();
  });
  // Each transfer has a connection of its own (HTTP/2 where the server
  // speaks it): a transfer held by the speed limit or paused then leaves its
  // connection unread. Two sharing one would keep it read for the other,
  // and libcurl would take in the held one's data meanwhile, up to its
  // stream window of 32 MiB, waking the worker for every record.
  curl_multi_setopt(multiHandle, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_NOTHING));
}

DownloadManager::~DownloadManager() {
  for (auto& task : activeTasks) DestroyHandle(multiHandle, task->handle);
  for (auto& task : pendingTasks) DestroyHandle(multiHandle, task->handle);
  activeTasks.clear();
  pendingTasks.clear();
  verifyingTasks.clear();
  for (CURL* handle : requestHandles) curl_easy_cleanup(handle);
  requestHandles.clear();
  if (multiHandle) curl_multi_cleanup(multiHandle);
  if (requestMulti_) curl_multi_cleanup(requestMulti_);
}

void DownloadManager::Init() {
  const ServiceConfig config = LauncherData::GetInstance().serviceConfig.Get();
  directoryUrls = config.GateURLs;
  if (directoryUrls.empty()) {
    directoryUrls = {build_settings::kDefaultGateUrl, build_settings::kDefaultGateUrl};
  }
  totalBytes = 0;
  downloadedBytes = 0;
  running = true;
  paused = false;
  attemptsPerUrl = 3;
  currentTick = 0;
  trackUrl = config.TrackURL;
  if (trackUrl.empty()) {
    trackUrl = std::string(build_settings::kTrackHostUrl) + "/track/json_track?token=" +
               build_settings::kTrackToken;
  }
}

void DownloadManager::Stop() {
  running = false;
  paused = false;
  auto active = std::move(activeTasks);
  auto pending = std::move(pendingTasks);
  auto verifying = std::move(verifyingTasks);
  activeTasks.clear();
  pendingTasks.clear();
  verifyingTasks.clear();
  for (auto& task : active) FinishDownload(std::move(task), 0, std::string(), false);
  for (auto& task : pending) FinishDownload(std::move(task), 0, std::string(), false);
  for (auto& task : verifying) FinishDownload(std::move(task), 0, std::string(), false);
  trackQueue.clear();
  for (CURL* handle : requestHandles) curl_easy_cleanup(handle);
  requestHandles.clear();
  // A stop asked of this run does not carry over to a later one; one asked
  // before Init (an end signal during start-up) does hold for that run.
  abortRequested_ = false;
}

void DownloadManager::CancelRequest(int32_t requestId) {
  std::vector<std::unique_ptr<DownloadTask>> cancelled;
  auto takeOut = [&](auto& list) {
    for (auto it = list.begin(); it != list.end();) {
      if ((*it)->requestId == requestId) {
        cancelled.push_back(std::move(*it));
        it = list.erase(it);
      } else {
        ++it;
      }
    }
  };
  takeOut(activeTasks);
  takeOut(pendingTasks);
  takeOut(verifyingTasks);
  for (auto& task : cancelled) FinishDownload(std::move(task), 0, std::string(), false);
  EndPauseWhenIdle();
}

void DownloadManager::DownloadFile(std::string name, std::string localPath, std::string md5,
                                   int32_t requestId, FileDoneCallback onDone,
                                   DownloadSpeedCallback onSpeed, uint64_t mapSize) {
  auto answer = [&](int32_t code, const std::string& message) {
    if (onDone) onDone(requestId, code, name, message);
  };
  if (activeUrls.empty()) return answer(kDownloadNoUrl, "DownloadFile URL is empty");
  // The name comes from a remote version map: it must neither climb out of
  // the target folder nor bend the URL.
  if (!IsSafeRelativePath(name)) return answer(kDownloadStartFailed, "unsafe name: (" + name + ")");
  // An expected MD5 that no file can have would only burn every attempt.
  if (!md5.empty() && !IsMd5Text(md5)) return answer(kDownloadMd5Mismatch, " md5 error");
  uint32_t size = 0;
  if (!md5.empty() && CheckFileMd5(localPath, md5, size)) {
    AddDownloaded(size);
    return answer(kDownloadOk, std::string());
  }
  auto task = std::make_unique<DownloadTask>();
  task->name = std::move(name);
  task->localPath = std::move(localPath);
  task->md5 = std::move(md5);
  task->mapSize = mapSize;
  task->requestId = requestId;
  task->onDone = onDone;
  task->onSpeed = onSpeed;
  task->owner = this;
  pendingTasks.push_back(std::move(task));
}

void DownloadManager::Update(Clock::time_point due) {
  nextRunAtOnce_ = false;
  if (!HoldsDownloads()) {
    // The next download's speed counts from its own start.
    receiveRate_.Restart();
    idleShown_ = false;
    return EndPauseWhenIdle();
  }
  currentTick = platform::GetTickCount() % 2147483647u;

  // A run first waits until something is ready (QuietWaitMs says how long
  // that may be), then drives the transfers for as long as the one wait a
  // run has always had: it handles every transfer that finishes meanwhile
  // and starts the next in the freed slot at once, so a small file costs its
  // round trip, not a heartbeat. Every wait lasts at least until the time it
  // waits for (never a wait of nothing, again and again), and a wait that
  // brings nothing ends the run. A stop or a pause from a callback ends it
  // at once.
  Clock::time_point runEnd{};
  bool waited = false;
  bool handledAny = false;
  for (;;) {
    bool broughtNothing = false;
    // With nothing running, files waiting for their next attempt, none
    // due: the run sleeps until the first one is.
    if (!activeTasks.empty() || paused ||
        (!pendingTasks.empty() && EarliestRetry() > Clock::now())) {
      ResumeHeldTransfers();
      if (waited && OnlyTheBudgetCanMove()) {
        // Nothing arrives before the budget has room: the next run waits
        // for that, with no pause of the heartbeat's before it.
        nextRunAtOnce_ = true;
        break;
      }
      const int waitMs = waited ? MillisecondsUntil(runEnd) : QuietWaitMs(due);
      int ready = 0;
      curl_multi_poll(multiHandle, nullptr, 0, waitMs, &ready);
      // The budget's room may be what the wait was for. A transfer started
      // or resumed just before makes libcurl end the wait at once, with
      // nothing ready, to drive it: that is no wait that brought nothing.
      const bool resumed = ResumeHeldTransfers();
      broughtNothing = ready == 0 && !resumed && !kicked_;
      kicked_ = false;
    }
    if (!waited) {
      waited = true;
      runEnd = Clock::now() + std::chrono::milliseconds(kPumpRunMs);
    }
    PerformTransfers();
    failureReported_ = false;
    bool progressed = HandleFinishedTransfers();
    progressed = FinishVerifiedTasks() || progressed;
    const bool started = StartQueuedDownloads();
    handledAny = handledAny || progressed || started;
    const bool stopped = failureReported_ || paused || abortRequested_.load();
    const bool timeUp = Clock::now() >= runEnd;
    const bool idle = !progressed && !started && (activeTasks.empty() || broughtNothing);
    if (idle || stopped || timeUp) {
      // Files were finishing when time ran out: more are about to. Or the
      // wait brought nothing: the next run's wait sleeps on the transfers
      // again, with no pause of the heartbeat's before it.
      nextRunAtOnce_ = !stopped && !activeTasks.empty() && ((timeUp && handledAny) || broughtNothing);
      break;
    }
  }
  ShowWhatTheTransfersLeft();
  EndPauseWhenIdle();
}

// Every running transfer is held by the speed limit (none paused by the
// player): only the budget's refill lets bytes in.
bool DownloadManager::OnlyTheBudgetCanMove() const {
  return !paused && !activeTasks.empty() &&
         std::all_of(activeTasks.begin(), activeTasks.end(),
                     [](const auto& task) { return task->heldBySpeedLimit; });
}

// The first wait of a run, while nothing is ready: a socket, libcurl's own
// timers, a stop and a closure posted to the worker (Wake) each end it at
// once. A transfer held by the speed limit goes on once the budget has
// room; a file being verified is looked at again within a run's time; a
// closure of the worker's that comes due (a repeated timer) runs on time.
int DownloadManager::QuietWaitMs(Clock::time_point due) {
  Clock::duration wait = std::chrono::milliseconds(options.quietWaitMs);
  if (!verifyingTasks.empty()) wait = std::chrono::milliseconds(kPumpRunMs);
  const bool held = std::any_of(activeTasks.begin(), activeTasks.end(),
                                [](const auto& task) { return task->heldBySpeedLimit; });
  if (held && !paused) wait = std::min(wait, speedBudget_.TimeUntilReady());
  if (!pendingTasks.empty() && !paused && activeTasks.size() < kMaxActiveTasks) {
    wait = std::min(wait, EarliestRetry() - Clock::now());
  }
  // A closure already due: no wait at all, the heartbeat ends for it.
  return std::min(std::max(1, CeilMilliseconds(wait)), MillisecondsUntil(due));
}

void DownloadManager::Wake() { curl_multi_wakeup(multiHandle); }

void DownloadManager::PerformTransfers() {
  int stillRunning = 0;
  while (curl_multi_perform(multiHandle, &stillRunning) == CURLM_CALL_MULTI_PERFORM) {
  }
}

// Every finished transfer libcurl reports, in its order. A completion
// callback may queue or cancel downloads: a cancelled transfer's report
// leaves libcurl's queue with its handle, and each report is read only
// after the one before it was handled.
bool DownloadManager::HandleFinishedTransfers() {
  bool handled = false;
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multiHandle, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    OnTransferDone(message);
    handled = true;
  }
  return handled;
}

// Fills the free slots from the queue; true when a download started or
// ended. Nothing starts once a stop is asked (the launcher is ending), nor
// once a file failed for good in this round: its run has failed, its state
// ends it at the next heartbeat, and nothing more of it is fetched
// meanwhile.
bool DownloadManager::StartQueuedDownloads() {
  bool changed = false;
  while (!paused && !abortRequested_.load() && !failureReported_ && !pendingTasks.empty() &&
         activeTasks.size() < kMaxActiveTasks) {
    // The first in the queue whose next attempt is due; those still
    // waiting keep their places.
    const auto now = Clock::now();
    const auto next = std::find_if(pendingTasks.begin(), pendingTasks.end(),
                                   [now](const auto& task) { return task->retryAt <= now; });
    if (next == pendingTasks.end()) break;
    changed = true;
    std::unique_ptr<DownloadTask> task = std::move(*next);
    pendingTasks.erase(next);
    // The base-URL list may have been replaced by a shorter one while the
    // task waited: it has no base URL left.
    if (task->urlIndex < 0 || static_cast<size_t>(task->urlIndex) >= activeUrls.size()) {
      const int32_t code = task->lastCode;
      const std::string text = task->lastMessage;
      FinishDownload(std::move(task), code, text, running);
      continue;
    }
    std::string startMessage;
    if (StartDownload(*task, startMessage)) {
      activeTasks.push_back(std::move(task));
    } else {
      Fail(std::move(task), kDownloadStartFailed, std::move(startMessage));
    }
  }
  return changed;
}

bool DownloadManager::StartDownload(DownloadTask& task, std::string& message) {
  message.clear();
  const int64_t limit = SpeedLimitOf(LauncherData::GetInstance().setting.Get());
  try {
    // Bytes kept from before are continued, when the file still holds them
    // and they are not already the whole file.
    const bool continued =
        task.fileBytes > 0 &&
        (task.fileSize < 0 || task.fileBytes < static_cast<uint64_t>(task.fileSize)) &&
        task.file.Continue(task.localPath, task.fileBytes);
    if (!continued) {
      StartOver(task);
      // The folder is made only when the file cannot be made without it:
      // most files of a game share their folder with many others.
      bool created = task.file.Create(task.localPath);
      std::string folder;
      std::string fileName;
      if (!created && SplitDownloadPath(task.localPath, folder, fileName) &&
          CreateDirectories(folder)) {
        created = task.file.Create(task.localPath);
      }
      if (!created) {
        message = "open: (" + task.localPath + ") failed";
        return false;
      }
      if (!task.md5.empty()) task.writtenMd5 = std::make_unique<BackgroundMd5>();
    }
    DestroyHandle(multiHandle, task.handle);
    task.handle = curl_easy_init();
    if (!task.handle) throw std::runtime_error("curl_easy_init failed");
    task.stallWatch.Start(options.fileStallMs);
    task.rangeFrom = task.fileBytes;
    task.contentRange.clear();
    task.discardBody = false;
    task.rangeRefused = false;
    task.refetchedWhole = false;
    task.pausedMeanwhile = false;
    CURL* handle = task.handle;
    const std::string url =
        JoinUrl(activeUrls[static_cast<size_t>(task.urlIndex)], PercentEncodePath(task.name));
    // HTTP/2 where the server names its protocol in the TLS handshake. Over
    // plain http an h2c upgrade would only hold the connection up.
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    ApplyCommonOptions(handle);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &DownloadManager::WriteFileCallback);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &task);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &DownloadManager::HeaderCallback);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &task);
    if (task.rangeFrom > 0) {
      curl_easy_setopt(handle, CURLOPT_RANGE, (std::to_string(task.rangeFrom) + "-").c_str());
    }
    // Fewer, larger writes when nothing holds the speed down; a limited
    // transfer keeps small reads so the limit is kept closely.
    if (limit <= 0) curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &DownloadManager::XferInfoCallback);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &task);
    // A limit changed in the settings holds from the next start on (the
    // settings window applies it at once too).
    if (limit != speedBudget_.Limit()) speedBudget_.SetLimit(limit);
    task.heldBySpeedLimit = false;
    if (idleShown_) {
      // The first transfer after a wait: its speed counts from now, not
      // down from the transfers before the wait.
      idleShown_ = false;
      MeasureSpeedAfresh();
    }
    curl_multi_add_handle(multiHandle, handle);
    kicked_ = true;
    return true;
  } catch (const std::exception& e) {
    message = e.what();
    task.file.Close();
    DestroyHandle(multiHandle, task.handle);
    return false;
  }
}

void DownloadManager::ApplyCommonOptions(CURL* handle) const {
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.caFile.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, options.caFile.c_str());
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, &OpenTransferSocket);
}

size_t DownloadManager::WriteFileCallback(char* data, size_t size, size_t count, void* userData) {
  auto* task = static_cast<DownloadTask*>(userData);
  DownloadManager& owner = *task->owner;
  const size_t bytes = size * count;
  if (task->discardBody) return bytes;
  // Nothing is written past the file's size: a body that runs on beyond it
  // is not the file's, and the file starts again.
  const uint64_t most =
      task->fileSize >= 0 ? static_cast<uint64_t>(task->fileSize) : owner.options.unstatedSizeBytes;
  if (bytes > most - std::min(most, task->fileBytes)) {
    task->rangeRefused = true;
    return 0;
  }
  if (!owner.speedBudget_.Take(bytes)) {
    // libcurl keeps the bytes and offers them again once the pump resumes us.
    task->heldBySpeedLimit = true;
    task->holdTurn = owner.nextHoldTurn_++;
    return CURL_WRITEFUNC_PAUSE;
  }
  const bool written = task->file.Write(data, bytes);
  platform::CrashPoint("download");
  if (!written) {
    // A short file must never pass as a download: end the attempt (23), and
    // with it the file's attempts.
    task->fileRefused = true;
    return 0;
  }
  if (task->writtenMd5) task->writtenMd5->Update(data, bytes);
  task->fileBytes += bytes;
  owner.receiveRate_.Add(bytes);
  owner.AddDownloaded(static_cast<int64_t>(bytes));
  return bytes;
}

// Notes the answer's Content-Range, and judges the answer once its headers
// are complete (an interim answer's are followed by the real one's).
size_t DownloadManager::HeaderCallback(char* data, size_t size, size_t count, void* userData) {
  auto* task = static_cast<DownloadTask*>(userData);
  const size_t bytes = size * count;
  const std::string_view line(data, bytes);
  constexpr std::string_view kRange = "content-range:";
  if (line.rfind("HTTP/", 0) == 0) task->contentRange.clear();
  if (line.size() > kRange.size() &&
      std::equal(kRange.begin(), kRange.end(), line.begin(),
                 [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
    std::string_view value = line.substr(kRange.size());
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    task->contentRange = std::string(value);
  }
  if (line != "\r\n" && line != "\n") return bytes;
  long status = 0;
  curl_easy_getinfo(task->handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200) return bytes;
  return task->owner->TakeAnswer(*task, status) ? bytes : 0;
}

// An answer whose body is the file: the whole of it (200), or the rest
// asked for (206 from exactly where the kept bytes end, up to the file's
// end, with a body of just that length). A whole file sent to a request
// for the rest starts the file again. Any other answer's body is not
// written. False ends the transfer: a range that does not fit, or a file
// that cannot be started again.
bool DownloadManager::TakeAnswer(DownloadTask& task, long status) {
  curl_off_t length = -1;
  curl_easy_getinfo(task.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (status == 206) {
    uint64_t first = 0;
    uint64_t last = 0;
    int64_t total = -1;
    const bool fits =
        task.rangeFrom > 0 && ParseContentRange(task.contentRange, first, last, total) &&
        first == task.rangeFrom && (total < 0 || last + 1 == static_cast<uint64_t>(total)) &&
        (total < 0 || task.fileSize < 0 || total == task.fileSize) &&
        (length < 0 || static_cast<uint64_t>(length) == last - first + 1);
    if (!fits) {
      task.rangeRefused = true;
      return false;
    }
    if (total >= 0) {
      task.fileSize = total;
    } else if (task.fileSize < 0) {
      task.fileSize = SizeWhenUnstated(task);
    }
    return true;
  }
  if (status != 200) {
    task.discardBody = true;
    return true;
  }
  if (task.rangeFrom > 0) {
    StartOver(task);
    task.rangeFrom = 0;
    task.refetchedWhole = true;
    if (!task.file.Create(task.localPath)) {
      task.fileRefused = true;
      return false;
    }
    if (!task.md5.empty()) task.writtenMd5 = std::make_unique<BackgroundMd5>();
  }
  task.fileSize = length >= 0 ? length : SizeWhenUnstated(task);
  return true;
}

// Drops the bytes kept: the file is written from its first byte again, and
// the progress they made is taken back.
void DownloadManager::StartOver(DownloadTask& task) {
  TakeBack(task.fileBytes);
  task.fileBytes = 0;
  task.fileSize = -1;
  task.writtenMd5.reset();
}

// Exactly the bytes once counted: the progress goes back to what the files
// hold, also when a file longer than its version map says ran past the total.
void DownloadManager::TakeBack(uint64_t bytes) { downloadedBytes -= static_cast<int64_t>(bytes); }

int DownloadManager::XferInfoCallback(void* userData, curl_off_t, curl_off_t received, curl_off_t,
                                      curl_off_t) {
  auto* task = static_cast<DownloadTask*>(userData);
  if (task->owner->paused || task->heldBySpeedLimit) {
    task->stallWatch.Rearm();
  } else if (!task->stallWatch.Check(received)) {
    return 1;
  }
  if (task->onSpeed) task->onSpeed(task->requestId, task->owner->receiveRate_.BytesPerSecond());
  return 0;
}

void DownloadManager::OnTransferDone(CURLMsg* message) {
  CURL* const handle = message->easy_handle;
  const CURLcode result = message->data.result;
  auto it = std::find_if(activeTasks.begin(), activeTasks.end(),
                         [handle](const auto& task) { return task->handle == handle; });
  if (it == activeTasks.end()) return;
  std::unique_ptr<DownloadTask> task = std::move(*it);
  activeTasks.erase(it);

  const bool closed = task->file.Close();
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  // Bytes the file system had not yet placed can fail at the close too. The
  // file's fault outweighs whatever the transfer met: it decides the retry.
  if (!closed) task->fileRefused = true;
  CURLcode outcome = task->fileRefused ? CURLE_WRITE_ERROR : task->stallWatch.Outcome(result);
  const bool fileAnswer = !task->discardBody && (status == 200 || status == 206);
  // Every byte of the file is in, even if the connection ended badly
  // after the last one.
  const bool allIn = fileAnswer && task->fileSize >= 0 && !task->fileRefused && !task->rangeRefused &&
                     task->fileBytes == static_cast<uint64_t>(task->fileSize);
  // A body that ended in good order short of the file's size (a 206 without
  // a length, chunked or ended by closing) was cut all the same.
  if (outcome == CURLE_OK && fileAnswer && task->fileSize >= 0 && !allIn) outcome = CURLE_PARTIAL_FILE;
  if ((outcome == CURLE_OK && fileAnswer) || allIn) {
    if (task->md5.empty()) {
      FinishDownload(std::move(task), kDownloadOk, std::string(), running);
    } else if (!task->writtenMd5) {
      Fail(std::move(task), kDownloadMd5Mismatch, " md5 error", Retry::kStartOver);
    } else {
      // The slot goes to the next transfer while the last bytes are hashed.
      DestroyHandle(multiHandle, task->handle);
      task->writtenMd5->Close();
      verifyingTasks.push_back(std::move(task));
    }
    return;
  }
  // A transfer that took the file well further gives the file its attempts
  // back: only the failures since count, so a long download on a line that
  // now and then cuts short still finishes. A connection lost, or silent too
  // long, after such a transfer, or while the player held it (a server may
  // drop a connection nobody reads from), is no failed attempt at all: the
  // file goes on from its kept bytes at once. Anything less is a failed
  // attempt that keeps its bytes, so a server that keeps cutting early, or
  // always at the same place, can never keep the file going round without
  // end.
  const bool wellFurther = WentWellFurther(*task);
  task->furthestBytes = std::max(task->furthestBytes, task->fileBytes);
  const bool startOver = task->rangeRefused || status == 416;
  if (wellFurther && !startOver) {
    task->attempts = task->spentAttempts;
    task->retryWaits = 0;
  }
  if (!startOver && !task->fileRefused && IsCut(outcome) && (wellFurther || task->pausedMeanwhile)) {
    DestroyHandle(multiHandle, task->handle);
    pendingTasks.push_front(std::move(task));
    return;
  }
  Retry retry = WaitingMayMend(outcome, status) ? Retry::kAfterAWait : Retry::kAtOnce;
  if (startOver) retry = Retry::kStartOver;
  Fail(std::move(task), kDownloadTransferFailed,
       std::to_string(static_cast<int>(outcome)) + "," + std::to_string(status), retry);
}

DownloadManager::Clock::time_point DownloadManager::EarliestRetry() const {
  auto earliest = Clock::time_point::max();
  for (const auto& task : pendingTasks) earliest = std::min(earliest, task->retryAt);
  return earliest;
}

bool DownloadManager::FinishVerifiedTasks() {
  bool finished = false;
  // One at a time, each taken out before its answer: a result's callback may
  // queue downloads, or cancel its run with the others verified beside it.
  for (;;) {
    const auto it = std::find_if(verifyingTasks.begin(), verifyingTasks.end(),
                                 [](const auto& task) { return task->writtenMd5->Done(); });
    if (it == verifyingTasks.end()) return finished;
    std::unique_ptr<DownloadTask> task = std::move(*it);
    verifyingTasks.erase(it);
    finished = true;
    const bool matches = task->writtenMd5->Finish() == task->md5;
    task->writtenMd5.reset();
    if (matches) {
      FinishDownload(std::move(task), kDownloadOk, std::string(), running);
    } else {
      Fail(std::move(task), kDownloadMd5Mismatch, " md5 error", Retry::kStartOver);
    }
  }
}

// The failure rule. The next attempt goes on from the bytes kept, unless it
// starts over: bytes in doubt are taken back and fetched again, and the new
// pass is judged by its own progress. A start-over, or a failed transfer that
// fetched the file again whole, stays a spent attempt that no progress gives
// back: a server that answers every range wrongly still ends the file.
void DownloadManager::Fail(std::unique_ptr<DownloadTask> task, int32_t code, std::string message,
                           Retry retry) {
  const bool startOver = retry == Retry::kStartOver;
  task->attempts += 1;
  if (startOver || task->refetchedWhole) task->spentAttempts += 1;
  if (task->attempts >= attemptsPerUrl) {
    // The next base URL starts with every attempt and wait.
    task->attempts = 0;
    task->spentAttempts = 0;
    task->retryWaits = 0;
    task->urlIndex += 1;
  } else if (retry == Retry::kAfterAWait && !options.retryWaitsMs.empty()) {
    const size_t last = options.retryWaitsMs.size() - 1;
    const long waitMs = options.retryWaitsMs[std::min(static_cast<size_t>(task->retryWaits), last)];
    task->retryWaits += 1;
    task->retryAt = Clock::now() + std::chrono::milliseconds(waitMs);
  }
  if (startOver) {
    StartOver(*task);
    task->furthestBytes = 0;
  }
  task->lastCode = code;
  task->lastMessage = message;
  task->file.Close();
  DestroyHandle(multiHandle, task->handle);
  // A disk that refused the file refuses it again, whichever server sends
  // it: retrying would only fetch it again and again.
  if (task->fileRefused || static_cast<size_t>(task->urlIndex) >= activeUrls.size()) {
    FinishDownload(std::move(task), code, message, running);
  } else {
    pendingTasks.push_back(std::move(task));
  }
}

void DownloadManager::FinishDownload(std::unique_ptr<DownloadTask> task, int32_t code,
                                     const std::string& message, bool notify) {
  task->file.Close();
  DestroyHandle(multiHandle, task->handle);
  if (code != kDownloadOk) failureReported_ = true;
  if (notify && task->onDone) task->onDone(task->requestId, code, task->name, message);
}

void DownloadManager::AddDownloaded(int64_t bytes) {
  const bool belowTotal = downloadedBytes < totalBytes;
  downloadedBytes += bytes;
  // The notice that reaches the total is never held back.
  ShowProgress(belowTotal && downloadedBytes >= totalBytes);
}

// The progress notice, at most one a second unless atOnce; none while
// paused.
void DownloadManager::ShowProgress(bool atOnce) {
  if (paused) return;
  if (currentTick - lastProgressTick < kNoticeIntervalMs && !atOnce) return;
  lastProgressTick = currentTick;
  progressShown_ = ProgressToShow();
  Notify(WM_DOWNLOAD_PROGRESS, static_cast<ui::WPARAM>(totalBytes),
         static_cast<ui::LPARAM>(progressShown_));
}

// A file longer than its version map says counts its bytes until its MD5
// fails and takes them back; the run is never shown as more than done.
int64_t DownloadManager::ProgressToShow() const {
  return totalBytes > 0 ? std::min(downloadedBytes, totalBytes) : downloadedBytes;
}

// The speed shown counts from now: the mean and the receive rate forget the
// transfers before.
void DownloadManager::MeasureSpeedAfresh() {
  speedSamples.clear();
  receiveRate_.Restart();
}

// The notices of a pump run's end. A transfer's last bytes may have come
// within a second of its last notice, and the bytes of a failed attempt may
// have been taken back: the count shows within a second, or at once when no
// transfer runs to send the next. Once no transfer runs at all, every queued
// file waiting for its next attempt, the speed shows as nothing, at once.
void DownloadManager::ShowWhatTheTransfersLeft() {
  if (paused || !HoldsDownloads()) return;
  const bool nothingRuns = activeTasks.empty();
  if (ProgressToShow() != progressShown_) ShowProgress(nothingRuns);
  if (!nothingRuns || pendingTasks.empty() || idleShown_) return;
  idleShown_ = true;
  MeasureSpeedAfresh();
  const auto waiting = std::find_if(pendingTasks.begin(), pendingTasks.end(),
                                    [](const auto& task) { return task->onSpeed != nullptr; });
  if (waiting != pendingTasks.end()) (*waiting)->onSpeed((*waiting)->requestId, 0);
}

void DownloadManager::AddSpeedSample(double bytesPerSecond) {
  speedSamples.push_back(bytesPerSecond);
  while (speedSamples.size() > kMaxSpeedSamples) speedSamples.pop_front();
  if (paused) return;
  // At most a notice a second; but the speed that falls to nothing as the
  // last transfer ends shows at once.
  const bool nothingRuns = bytesPerSecond <= 0 && activeTasks.empty();
  if (currentTick - lastSpeedTick < kNoticeIntervalMs && !nothingRuns) return;
  lastSpeedTick = currentTick;
  int64_t sum = 0;
  for (double sample : speedSamples) sum += static_cast<int64_t>(sample);
  const int64_t mean = sum / static_cast<int64_t>(speedSamples.size());
  int64_t remaining = 0;
  if (totalBytes >= downloadedBytes && mean >= 1) remaining = (totalBytes - downloadedBytes) / mean;
  Notify(WM_DOWNLOAD_SPEED, static_cast<ui::WPARAM>(remaining),
         static_cast<ui::LPARAM>(mean * 100));
}

void DownloadManager::TogglePause() {
  if (!HoldsDownloads()) {
    // Nothing to hold: a pause set now would only hold up the next run.
    Notify(WM_DOWNLOAD_PAUSED, 0, paused ? 1 : 0);
    return;
  }
  paused = !paused;
  if (!paused) {
    // The paused time earns no burst and shows as no slower speed.
    speedBudget_.Restart();
    receiveRate_.Restart();
  }
  // A resume asks for the downloads now: a file waiting for its next
  // attempt tries at once, its failed attempts and waits counted afresh, as
  // after a transfer that went well further (the start-overs stay spent).
  // Otherwise a resume during an outage would spend the file's last attempt
  // at once, where the waits would have outlasted it. Only the player's
  // clicks give attempts back so: a server can cost no more for it.
  if (!paused) {
    for (auto& task : pendingTasks) {
      task->attempts = task->spentAttempts;
      task->retryWaits = 0;
      task->retryAt = {};
    }
  }
  for (auto& task : activeTasks) {
    if (!paused) task->heldBySpeedLimit = false;
    if (paused) task->pausedMeanwhile = true;
    curl_easy_pause(task->handle, paused ? CURLPAUSE_ALL : CURLPAUSE_CONT);
    kicked_ = kicked_ || !paused;
    task->stallWatch.Rearm();
  }
  Notify(WM_DOWNLOAD_PAUSED, 0, paused ? 1 : 0);
}

// A download still being verified counts: its MD5 may fail, and its retry
// belongs to the same run and the same pause.
bool DownloadManager::HoldsDownloads() const {
  return !pendingTasks.empty() || !activeTasks.empty() || !verifyingTasks.empty();
}

// The pause ends with the last download it held: finished (its last bytes
// may have arrived just before the pause), failed for good, or cancelled
// with its run. The next run then starts unpaused.
void DownloadManager::EndPauseWhenIdle() {
  if (!paused || HoldsDownloads()) return;
  paused = false;
  Notify(WM_DOWNLOAD_PAUSED, 0, 0);
}

void DownloadManager::RequestAbort() {
  abortRequested_.store(true);
  // Safe from any thread; a wait that is not running returns once, at once.
  curl_multi_wakeup(requestMulti_);
  curl_multi_wakeup(multiHandle);
}

void DownloadManager::ApplySpeedLimit() {
  ApplySpeedLimit(SpeedLimitOf(LauncherData::GetInstance().setting.Get()));
}

void DownloadManager::ApplySpeedLimit(int64_t bytesPerSecond) {
  speedBudget_.SetLimit(bytesPerSecond > 0 ? bytesPerSecond : 0);
  receiveRate_.Restart();
  ResumeHeldTransfers();
  speedSamples.clear();
}

// Transfers held by the speed limit go on once the shared budget has room,
// the longest held first, and the next only while room is left: each gets
// its turn, none starves while another takes every refill. Never while the
// whole manager is paused. True when one went on.
bool DownloadManager::ResumeHeldTransfers() {
  if (paused) return false;
  std::vector<DownloadTask*> held;
  for (auto& task : activeTasks) {
    if (task->heldBySpeedLimit) held.push_back(task.get());
  }
  std::sort(held.begin(), held.end(),
            [](const DownloadTask* a, const DownloadTask* b) { return a->holdTurn < b->holdTurn; });
  bool resumed = false;
  for (DownloadTask* task : held) {
    if (!speedBudget_.Ready()) break;
    task->heldBySpeedLimit = false;
    task->stallWatch.Rearm();
    curl_easy_pause(task->handle, CURLPAUSE_CONT);  // may hold it again at once
    kicked_ = true;
    resumed = true;
  }
  return resumed;
}

void DownloadManager::Notify(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (notify_) {
    notify_(message, wParam, lParam);
  } else {
    LauncherData::GetInstance().NotifyUi(message, wParam, lParam);
  }
}

void TogglePauseTask() { DownloadManager::GetInstance().TogglePause(); }

std::string JoinUrl(const std::string& base, const std::string& path) {
  if (base.empty()) return path;
  if (base.back() == '/') return base + path;
  return base + "/" + path;
}

std::string PercentEncodePath(const std::string& key) {
  static constexpr char kHex[] = "0123456789abcdef";
  static constexpr std::string_view kKept = "-._~!$&'()*+,;=:@/";
  std::string path;
  path.reserve(key.size());
  for (const char c : key) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        kKept.find(c) != std::string_view::npos) {
      path += c;
    } else {
      path += '%';
      path += kHex[byte >> 4];
      path += kHex[byte & 15];
    }
  }
  return path;
}

bool SplitDownloadPath(const std::string& path, std::string& folder, std::string& file) {
  return SplitPathA(path, folder, file);
}

bool CheckFileMd5(const std::string& path, const std::string& md5, uint32_t& size) {
  std::string actual;
  if (!ComputeFileMd5(path, actual, size)) return false;
  return actual == md5;
}
