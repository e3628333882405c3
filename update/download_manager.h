// The HTTP transfer manager of the update engine (worker thread only): queued
// file downloads over libcurl's multi interface, at most two at a time, each
// verified by MD5 and retried over the base URLs; synchronous in-memory
// requests; JSON posts to the tracking endpoint.
//
// Every transfer verifies TLS (peer and host name), speaks http and https
// only, never follows a redirect, and is bounded: connect time-out, a stall
// limit, a cap on in-memory answers.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/util/background_md5.h"
#include "kit/controls/window_handle.h"
#include "platform/files.h"
#include "update/receive_rate.h"
#include "update/speed_bucket.h"
#include "update/stall_watch.h"

struct LauncherSetting;
class DownloadManager;

// Result codes of file downloads and in-memory requests.
enum DownloadResult : int32_t {
  kDownloadOk = 0,
  kDownloadNoUrl = -1,
  kDownloadStartFailed = -2,  // in-memory requests: transfer or HTTP failure
  kDownloadTransferFailed = -3,
  kDownloadMd5Mismatch = -4,
};

// Completion of a file download: request id, result code, the file's name
// (its version-map key) and a message.
using FileDoneCallback = void (*)(int32_t requestId, int32_t code, std::string name,
                                  std::string message);
// A speed sample while a file downloads: the rate of all running file
// downloads together, in bytes per second.
using DownloadSpeedCallback = void (*)(int32_t requestId, double bytesPerSecond);
// Completion of an in-memory request: request id, result code, the request
// text, the body (NUL-terminated, valid during the call only), its size and a
// message.
using RequestDoneCallback = void (*)(int32_t requestId, int32_t code, std::string request,
                                     const char* data, uint32_t size, std::string message);

// The bounds of every transfer. Tests and benchmarks replace them (short
// stalls, their own certificate authority); the launcher keeps the defaults.
struct TransferOptions {
  // A PEM file of extra trusted certificate authorities; empty: the system
  // store alone. Never taken from a user setting.
  std::string caFile;
  long connectTimeoutSeconds = 10;
  // A file transfer that receives nothing for this long fails (28).
  long fileStallMs = 60000;
  // The same for an in-memory request.
  long requestStallMs = 30000;
  // An in-memory answer larger than this fails the attempt (23).
  uint64_t memoryCapBytes = 64ull << 20;
  // Connect and total limit of a JSON post.
  long postTimeoutSeconds = 6;
  // The longest a pump run sleeps on transfers that bring nothing (a stall,
  // a pause). Whatever can end the sleep early does, so this only bounds
  // what a waiting download costs: a wake-up of the worker a tenth of a
  // second.
  long quietWaitMs = 100;
  // How long a file waits after a failed attempt that waiting may mend (a
  // lost line, a server down or overloaded) before its next one: the first
  // wait, then the second, the last repeated beyond. They start afresh once
  // the file goes well further, and on the next base URL. A short wait
  // first, for a connection dropped once; then one long enough that a line
  // or server back within 30 s still finishes the file. With three attempts
  // a base URL that is down for good ends the file after 35 s, or after
  // 65 s when each connect waits out its time-out.
  std::vector<long> retryWaitsMs = {5000, 30000};
  // A file whose size nothing states, neither its answers nor its version
  // map, is held to the largest size a version map can state: a server whose
  // bodies never end fills neither the disk nor the file's passes.
  uint64_t unstatedSizeBytes = std::numeric_limits<uint32_t>::max();
};

// One queued file download, owned by the list that holds it.
struct DownloadTask {
  DownloadTask();
  ~DownloadTask();
  DownloadTask(const DownloadTask&) = delete;
  DownloadTask& operator=(const DownloadTask&) = delete;

  std::string name;
  std::string localPath;
  std::string md5;  // empty: no check
  // The size the version map states; 0: none. The file is held to it when
  // no answer states one.
  uint64_t mapSize = 0;
  CURL* handle = nullptr;
  platform::OutputFile file;
  // MD5 of the bytes written so far, when the file has an expected one: a
  // finished file is verified without reading it back. It goes on over the
  // bytes of a transfer that continues the file.
  std::unique_ptr<BackgroundMd5> writtenMd5;
  // Failed attempts on the current base URL that still count: those since
  // the file last went well further, and every spent one.
  int32_t attempts = 0;
  // Of those, the ones no later progress gives back: the file was started
  // again from its first byte, its bytes in doubt or refetched whole.
  int32_t spentAttempts = 0;
  int32_t urlIndex = 0;
  // Waits taken since the file last went well further on this base URL;
  // picks the next one.
  int32_t retryWaits = 0;
  // The next attempt starts no earlier than this; other files go on
  // meanwhile.
  std::chrono::steady_clock::time_point retryAt{};
  // The most of the file held at the end of any transfer of this pass (since
  // the file was last started again for bytes in doubt): a transfer went
  // well further only when it took the file well past it.
  uint64_t furthestBytes = 0;
  // The current transfer's answer was the whole file, sent to a request for
  // the rest (a server without ranges): it fetched the file again from its
  // first byte.
  bool refetchedWhole = false;
  // Bytes of the file written and kept (counted into downloadedBytes): a
  // new transfer asks for the rest after them. Nothing kept is fetched
  // twice; the file starts again only when its bytes are in doubt (a wrong
  // MD5, an answer that does not fit the range asked for) or the server
  // sends the whole file anyway.
  uint64_t fileBytes = 0;
  // Where the current transfer's answer has to start (0: the whole file).
  uint64_t rangeFrom = 0;
  // The size of the whole file as the server gave it, or as the version map
  // states it where the answer states none; -1 while unknown. Nothing is
  // written past it, and a file is never continued past it.
  int64_t fileSize = -1;
  std::string contentRange;  // the answer's Content-Range, as sent
  // The answer is not the file (an error page): its body is not written.
  bool discardBody = false;
  // The answer does not fit the range asked for, or its body runs past the
  // file's size: the attempt fails and the next one starts the file again.
  bool rangeRefused = false;
  // The player paused while the current transfer ran: a server may drop a
  // connection nobody reads from, which is no fault of the file's.
  bool pausedMeanwhile = false;
  // A write or the close of the file failed (a full disk, a quota, a
  // read-only or failing disk): no attempt from any server can succeed.
  bool fileRefused = false;
  StallWatch stallWatch;
  bool heldBySpeedLimit = false;  // paused from the write callback until the budget refills
  uint64_t holdTurn = 0;          // when it was held: the longest held goes on first
  int32_t requestId = 0;
  // The failure that used up the last attempt so far.
  int32_t lastCode = kDownloadNoUrl;
  std::string lastMessage = "DownloadFile URL is empty";
  FileDoneCallback onDone = nullptr;
  DownloadSpeedCallback onSpeed = nullptr;
  DownloadManager* owner = nullptr;
};

// The receive-speed limit in bytes per second that the settings ask for; 0
// for none. The one rule for both new and running transfers.
int64_t SpeedLimitOf(const LauncherSetting& setting);

class DownloadManager {
 public:
  using Clock = std::chrono::steady_clock;

  static DownloadManager& GetInstance();

  // Tests and benchmarks build managers of their own; the launcher uses the
  // process-wide one.
  DownloadManager();
  ~DownloadManager();
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  // Fills the directory URLs and the tracking URL from the service
  // configuration (or the built-in defaults) and starts the manager.
  void Init();
  // Ends every transfer without callbacks (partial files stay), drops the
  // queued tracking events. Nothing restarts the manager.
  void Stop();

  // Queues one file download from activeUrls, or answers at once (no base
  // URL, an unsafe name, the file already in place). mapSize is the size the
  // version map states (0: none): a server that states no size is held to it.
  void DownloadFile(std::string name, std::string localPath, std::string md5, int32_t requestId,
                    FileDoneCallback onDone, DownloadSpeedCallback onSpeed, uint64_t mapSize = 0);
  // The pump: one run per heartbeat. A run sleeps until something is ready
  // (a socket, a timer, the speed budget, a file's next attempt, a stop or
  // Wake; at most options.quietWaitMs, and no later than due, when the
  // worker has a closure to run), then handles every transfer that finishes
  // within one short bound and refills the slots at once. A wait that brings
  // nothing ends the run; a stop ends it early.
  void Update(Clock::time_point due = Clock::time_point::max());
  // Ends the pump's wait early: a closure was posted to the worker and
  // should not wait for it. Callable from any thread.
  void Wake();
  // Ends every queued and running file download of the request without any
  // callback (a download run that ends early).
  void CancelRequest(int32_t requestId);
  // Applies the settings' speed limit to the budget all transfers share.
  void ApplySpeedLimit();
  void ApplySpeedLimit(int64_t bytesPerSecond);
  // Pauses or resumes every queued and running download. A pause belongs to
  // the downloads it holds, those being verified included (a retry after a
  // failed MD5 is still held): with none of them a toggle changes nothing,
  // and the pause ends once the last of them has left. Every toggle answers
  // with the pause as it now stands. A resume asks for the downloads now:
  // every queued file tries at once, its failed attempts and waits counted
  // afresh.
  void TogglePause();

  // Fetches path (relative to each base URL of activeUrls) into memory; a
  // non-empty postData makes it a POST. Blocks; onDone is called at most once,
  // before the return. totalLimitMs > 0 bounds all attempts together.
  void DownloadMemory(std::string path, std::string postData, int32_t requestId,
                      RequestDoneCallback onDone, uint32_t totalLimitMs = 0);
  // Posts one JSON text to trackUrl; a single bounded attempt, reports nothing.
  void PostJson(const std::string& body);
  // Makes a running in-memory request or post give up at once and stops its
  // retries, also those of requests made later, until Stop; wakes the
  // transfer waits. Callable from any thread (shutdown, also during
  // start-up).
  void RequestAbort();

  // Takes one speed sample (the rate of all transfers together) into the
  // mean and sends the speed notice (throttled); the speed dispatcher calls
  // it for the download state.
  void AddSpeedSample(double bytesPerSecond);

  // Where the progress, speed and pause notices go; by default the main
  // window through LauncherData::NotifyUi.
  using NoticeSink = std::function<void(uint32_t message, ui::WPARAM, ui::LPARAM)>;
  void SetNoticeSink(NoticeSink sink) { notify_ = std::move(sink); }

  size_t PendingCount() const { return pendingTasks.size(); }
  // Transfers receiving bytes; at most two.
  size_t ActiveCount() const { return activeTasks.size(); }
  // Downloads whose bytes have all arrived and whose MD5 is still being
  // finished; they hold no transfer slot.
  size_t VerifyingCount() const { return verifyingTasks.size(); }
  bool IsRunning() const { return running; }
  // True when the next pump run should come at once: the last one reached
  // its time bound while files were finishing and transfers still run, its
  // wait brought nothing while transfers still run, or it ended with every
  // transfer held by the speed limit. The next run's first wait (for the
  // transfers, or the budget's room) is then the only sleep.
  bool NextRunAtOnce() const { return nextRunAtOnce_; }
  bool IsPaused() const { return paused; }

  // Members read and written by the update states (worker thread).
  TransferOptions options;
  std::vector<std::string> directoryUrls;
  std::vector<std::string> downloadUrls;
  std::vector<std::string> activeUrls;
  int32_t attemptsPerUrl = 3;
  int64_t totalBytes = 0;
  int64_t downloadedBytes = 0;
  uint32_t lastProgressTick = 0;
  uint32_t lastSpeedTick = 0;
  std::deque<double> speedSamples;
  std::string trackUrl;
  std::deque<std::string> trackQueue;

 private:
  bool StartDownload(DownloadTask& task, std::string& message);
  int QuietWaitMs(Clock::time_point due);
  bool OnlyTheBudgetCanMove() const;
  void PerformTransfers();
  bool HandleFinishedTransfers();
  void OnTransferDone(CURLMsg* message);
  bool FinishVerifiedTasks();
  bool StartQueuedDownloads();
  // How the attempt after a failed one begins.
  enum class Retry {
    kAtOnce,      // waiting would change nothing (a missing file, a start that failed)
    kAfterAWait,  // the line or the server may come back
    kStartOver,   // at once, from the file's first byte: its bytes are in doubt
  };
  void Fail(std::unique_ptr<DownloadTask> task, int32_t code, std::string message,
            Retry retry = Retry::kAtOnce);
  Clock::time_point EarliestRetry() const;
  bool TakeAnswer(DownloadTask& task, long status);
  void StartOver(DownloadTask& task);
  void TakeBack(uint64_t bytes);
  void FinishDownload(std::unique_ptr<DownloadTask> task, int32_t code, const std::string& message,
                      bool notify);
  void AddDownloaded(int64_t bytes);
  void ShowProgress(bool atOnce);
  int64_t ProgressToShow() const;
  void ShowWhatTheTransfersLeft();
  void MeasureSpeedAfresh();
  void Notify(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam);
  void ApplyCommonOptions(CURL* handle) const;
  CURL* NewRequestHandle();
  CURLcode PerformRequest(CURL* handle);
  bool HoldsDownloads() const;
  void EndPauseWhenIdle();
  void RemoveHandle(CURL* handle);
  bool ResumeHeldTransfers();

  static size_t WriteFileCallback(char* data, size_t size, size_t count, void* task);
  static size_t HeaderCallback(char* data, size_t size, size_t count, void* task);
  static int XferInfoCallback(void* task, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  // Both multi handles live as long as the manager, so a stop from another
  // thread can always wake their waits.
  CURLM* multiHandle = nullptr;
  // Runs the in-memory requests and posts, one at a time: its wait, unlike
  // curl_easy_perform's, can be woken by a stop.
  CURLM* requestMulti_ = nullptr;
  bool running = false;
  bool paused = false;
  std::deque<std::unique_ptr<DownloadTask>> pendingTasks;
  std::vector<std::unique_ptr<DownloadTask>> activeTasks;
  std::vector<std::unique_ptr<DownloadTask>> verifyingTasks;
  std::vector<CURL*> requestHandles;
  uint32_t currentTick = 0;
  // One receive-speed budget for all transfers, whichever takes the bytes.
  SpeedBucket speedBudget_;
  uint64_t nextHoldTurn_ = 0;
  ReceiveRate receiveRate_;
  NoticeSink notify_;
  std::atomic<bool> abortRequested_{false};
  // A file failed for good in this pump run's last round of completions.
  bool failureReported_ = false;
  bool nextRunAtOnce_ = false;
  // The count the last progress notice showed.
  int64_t progressShown_ = 0;
  // No transfer runs, every queued file waits for its next attempt, and the
  // window was told so (a speed of nothing); the next transfer's speed
  // counts from its own start.
  bool idleShown_ = false;
  // A transfer was started or resumed since the last wait: libcurl drives
  // it at once, and ends the next wait early for that.
  bool kicked_ = false;
};

// Flips the pause of the process-wide manager; posted to the worker thread.
void TogglePauseTask();

// base + path with one "/" between them when base does not end with one.
std::string JoinUrl(const std::string& base, const std::string& path);
// A version-map key as a URL path: every byte but the unreserved
// characters, the sub-delimiters, ':' and '@' becomes "%xx", segment by
// segment between the "/"s. The hex is lowercase, as libcurl writes the
// bytes it encodes itself, so every name that needed no encoding goes out
// exactly as before. A "\\" is encoded too: the server is asked for the key
// as it stands, as before (only the local path takes it for a separator).
std::string PercentEncodePath(const std::string& key);
// Splits a path at its last "/" or "\\" (not at index 0); false without one.
bool SplitDownloadPath(const std::string& path, std::string& folder, std::string& file);
// True when the file can be read and its MD5 text equals md5 exactly.
bool CheckFileMd5(const std::string& path, const std::string& md5, uint32_t& size);
