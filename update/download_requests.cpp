// In-memory requests and JSON posts: synchronous, on the worker thread.
#include <algorithm>
#include <chrono>
#include <new>
#include <stdexcept>
#include <string>

#include "update/download_manager.h"
#include "update/stall_watch.h"

namespace {

// The receive buffer of one attempt. std::string keeps a NUL after the last
// byte, so the body is also a NUL-terminated text.
struct ReceiveBuffer {
  std::string bytes;
  uint64_t cap = 0;
  bool overCap = false;  // the answer outgrew the cap
};

size_t WriteMemoryCallback(char* data, size_t size, size_t count, void* userData) {
  auto* buffer = static_cast<ReceiveBuffer*>(userData);
  const size_t n = size * count;
  if (buffer->bytes.size() + n > buffer->cap) {
    buffer->overCap = true;
    return 0;  // too large: write error
  }
  try {
    buffer->bytes.append(data, n);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return n;
}

// What the progress callback of a request watches: a shutdown asking it to
// end, and a server that has gone silent.
struct RequestWatch {
  const std::atomic<bool>* abort = nullptr;
  StallWatch stall;
};

int RequestProgressCallback(void* userData, curl_off_t, curl_off_t received, curl_off_t,
                            curl_off_t) {
  auto* watch = static_cast<RequestWatch*>(userData);
  if (watch->abort->load()) return 1;
  return watch->stall.Check(received) ? 0 : 1;
}

using Clock = std::chrono::steady_clock;

}  // namespace

CURL* DownloadManager::NewRequestHandle() {
  CURL* handle = curl_easy_init();
  if (!handle) throw std::runtime_error("curl_easy_init failed");
  requestHandles.push_back(handle);
  ApplyCommonOptions(handle);
  return handle;
}

namespace {

// The longest single wait; libcurl shortens it to its own next deadline.
constexpr int kRequestWaitMs = 1000;

void WatchRequest(CURL* handle, RequestWatch& watch, const std::atomic<bool>& abort, long stallMs) {
  watch.abort = &abort;
  watch.stall.Start(stallMs);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &RequestProgressCallback);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &watch);
}

}  // namespace

// Runs one request to its end, or until a stop is asked for: the stop wakes
// the wait at once, where curl_easy_perform would notice it only at its next
// progress call (about once a second while nothing arrives).
CURLcode DownloadManager::PerformRequest(CURL* handle) {
  if (curl_multi_add_handle(requestMulti_, handle) != CURLM_OK) {
    throw std::runtime_error("curl_multi_add_handle failed");
  }
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  while (!abortRequested_.load()) {
    int stillRunning = 0;
    if (curl_multi_perform(requestMulti_, &stillRunning) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    const CURLMsg* message = curl_multi_info_read(requestMulti_, &queued);
    if (message != nullptr && message->msg == CURLMSG_DONE) {
      result = message->data.result;
      break;
    }
    curl_multi_poll(requestMulti_, nullptr, 0, kRequestWaitMs, nullptr);
  }
  curl_multi_remove_handle(requestMulti_, handle);
  return result;
}

void DownloadManager::RemoveHandle(CURL* handle) {
  for (auto it = requestHandles.begin(); it != requestHandles.end(); ++it) {
    if (*it == handle) {
      requestHandles.erase(it);
      curl_easy_cleanup(handle);
      return;
    }
  }
}

void DownloadManager::DownloadMemory(std::string path, std::string postData, int32_t requestId,
                                     RequestDoneCallback onDone, uint32_t totalLimitMs) {
  const std::string request = JoinUrl(path, postData);
  if (activeUrls.empty()) {
    if (onDone) onDone(requestId, kDownloadNoUrl, request, "", 0, "DownloadMemory URL is empty");
    return;
  }
  const bool bounded = totalLimitMs > 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(totalLimitMs);
  auto remainingMs = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  };

  ReceiveBuffer buffer;
  buffer.cap = options.memoryCapBytes;
  int32_t code = 0;
  std::string message;
  int32_t attempt = 0;
  size_t urlIndex = 0;
  while (true) {
    code = 0;
    message.clear();
    buffer.bytes.clear();
    buffer.overCap = false;
    CURL* handle = nullptr;
    RequestWatch watch;
    try {
      handle = NewRequestHandle();
      WatchRequest(handle, watch, abortRequested_, options.requestStallMs);
      const std::string url = JoinUrl(activeUrls[urlIndex], path);
      curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
      curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WriteMemoryCallback);
      curl_easy_setopt(handle, CURLOPT_WRITEDATA, &buffer);
      curl_easy_setopt(handle, CURLOPT_USERAGENT, "libcurl-agent/1.0");
      if (!postData.empty()) {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, postData.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(postData.size()));
      }
      if (bounded) {
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<int64_t>(1, remainingMs())));
      }
      const CURLcode result = watch.stall.Outcome(PerformRequest(handle));
      long status = 0;
      curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
      RemoveHandle(handle);
      handle = nullptr;
      if (result == CURLE_OK && status == 200) break;
      code = kDownloadStartFailed;
      message = result != CURLE_OK ? curl_easy_strerror(result) : std::to_string(status);
    } catch (const std::exception& e) {
      code = kDownloadNoUrl;
      message = e.what();
      if (handle) RemoveHandle(handle);
    }
    // A base URL whose answer outgrew the cap would only send it again: the
    // next base URL is tried at once.
    if (++attempt >= attemptsPerUrl || buffer.overCap) {
      attempt = 0;
      ++urlIndex;
    }
    if (urlIndex >= activeUrls.size() || !running || abortRequested_.load()) break;
    if (bounded && remainingMs() <= 0) break;
  }
  if (running && onDone) {
    onDone(requestId, code, request, buffer.bytes.c_str(), static_cast<uint32_t>(buffer.bytes.size()),
           message);
  }
}

void DownloadManager::PostJson(const std::string& body) {
  CURL* handle = nullptr;
  curl_slist* headers = nullptr;
  RequestWatch watch;
  try {
    handle = NewRequestHandle();
    WatchRequest(handle, watch, abortRequested_, options.postTimeoutSeconds * 1000);
    headers = curl_slist_append(nullptr, "Content-Type:application/json; charset=UTF-8");
    ReceiveBuffer response;
    response.cap = options.memoryCapBytes;
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_HEADER, 0L);
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_URL, trackUrl.c_str());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WriteMemoryCallback);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, options.postTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, options.postTimeoutSeconds);
    PerformRequest(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  } catch (const std::exception&) {
    // A lost tracking event is not worth more than its one attempt.
  }
  if (handle) RemoveHandle(handle);
  curl_slist_free_all(headers);
}
