#include "tools/publisher/publisher.h"

#include <httplib.h>
#include <json/json.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/util/file_util.h"
#include "app/util/md5.h"
#include "app/util/safe_path.h"
#include "tools/publisher/test_ca.h"

namespace publisher {

namespace fs = std::filesystem;

namespace {

constexpr char kHost[] = "127.0.0.1";
constexpr size_t kChunkBytes = 256 * 1024;
// How much longer or shorter than the range it names a lying body runs.
constexpr size_t kLieBytes = 5000;
// A reader on loopback takes the last bytes of an answer within
// microseconds: the send queue is looked at again that soon, then ever less
// often, so that a slow reader costs no more than a poll every few
// milliseconds.
constexpr std::chrono::microseconds kFirstPause{20};
constexpr std::chrono::microseconds kLongestPause{5000};

// Sleeps in short steps so that stopping the servers never waits for a stall.
void SleepUnlessStopping(int ms, const std::atomic<bool>& stopping) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!stopping.load() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string CompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

Json::Value StringArray(const std::vector<std::string>& items) {
  Json::Value array(Json::arrayValue);
  for (const auto& item : items) array.append(item);
  return array;
}

// Where a body comes from: bytes held in memory, or a file read as it is sent
// (large files are never copied whole).
class BodySource {
 public:
  static std::shared_ptr<BodySource> FromBytes(std::shared_ptr<const std::string> bytes) {
    auto source = std::make_shared<BodySource>();
    source->size_ = bytes->size();
    source->bytes_ = std::move(bytes);
    return source;
  }
  static std::shared_ptr<BodySource> FromFile(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return nullptr;
    auto source = std::make_shared<BodySource>();
    source->file_.open(path, std::ios::binary);
    if (!source->file_) return nullptr;
    source->size_ = static_cast<size_t>(fs::file_size(path, error));
    if (error) return nullptr;
    return source;
  }

  size_t size() const { return size_; }
  // Up to n bytes from offset; empty when they cannot be read.
  std::string_view Read(size_t offset, size_t n) {
    if (bytes_) return std::string_view(*bytes_).substr(offset, n);
    buffer_.resize(n);
    file_.seekg(static_cast<std::streamoff>(offset));
    file_.read(buffer_.data(), static_cast<std::streamsize>(n));
    return std::string_view(buffer_.data(), static_cast<size_t>(std::max<std::streamsize>(0, file_.gcount())));
  }

 private:
  size_t size_ = 0;
  std::shared_ptr<const std::string> bytes_;
  std::ifstream file_;
  std::string buffer_;
};

// A server stopped before its accept loop runs would never notice the stop.
bool WaitUntilListening(const httplib::Server& server) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server.is_running()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool HasBodyFault(const Fault& fault) {
  return fault.stallAfterBytes >= 0 || fault.resetAfterBytes >= 0 || fault.cutAfterBytes >= 0 ||
         fault.wrongBytes;
}

int PortOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return -1;
}

bool IsConnection(int fd, int localPort, int remotePort) {
  sockaddr_storage local{};
  sockaddr_storage remote{};
  socklen_t localSize = sizeof local;
  socklen_t remoteSize = sizeof remote;
  return getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) == 0 &&
         getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteSize) == 0 &&
         PortOf(local) == localPort && PortOf(remote) == remotePort;
}

// The accepted socket of a request, found by its two ports: httplib does
// not hand it to a handler. -1 when there is none.
int FindConnection(int localPort, int remotePort) {
  // httplib serves a connection's requests one after another on one
  // thread: the socket found for the first serves the rest without a
  // look through every descriptor.
  thread_local int known = -1;
  if (known >= 0 && IsConnection(known, localPort, remotePort)) return known;
  known = -1;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
    const int fd = std::atoi(entry.path().filename().c_str());
    if (IsConnection(fd, localPort, remotePort)) return known = fd;
  }
  return -1;
}

// Waits until the reader has taken the bytes of an answer out of the
// socket's send queue, all but allowed of them. With hold, a reader that
// still takes bytes is waited for, and one that takes nothing for the
// time-out is dropped (nginx's send_timeout); without, the connection is
// dropped the time-out after the wait began. A drop resets the connection:
// the bytes still queued are lost to the reader. True when they were taken.
bool WaitForReader(int fd, int allowed, int timeoutSeconds, bool hold,
                   const std::atomic<bool>& stopping) {
  const auto timeout = std::chrono::seconds(timeoutSeconds);
  auto quietSince = std::chrono::steady_clock::now();
  auto pause = kFirstPause;
  int last = -1;
  while (!stopping.load()) {
    int unsent = 0;
    if (ioctl(fd, SIOCOUTQ, &unsent) != 0) return false;
    if (unsent <= allowed) return true;
    const auto now = std::chrono::steady_clock::now();
    if (hold && unsent != last) quietSince = now;
    last = unsent;
    if (now - quietSince >= timeout) break;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, kLongestPause);
  }
  const linger reset{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  return false;
}

// A single byte range of a body of size bytes ("bytes=N-" or "bytes=N-M"),
// as [from, to). Nothing for a header that is no such range (the whole body
// is sent); an empty range when it lies beyond the body (416).
struct ByteRange {
  size_t from = 0;
  size_t to = 0;
};
std::optional<ByteRange> ParseRange(const std::string& header, size_t size, bool& unsatisfiable) {
  unsatisfiable = false;
  constexpr std::string_view kUnit = "bytes=";
  if (header.rfind(kUnit, 0) != 0) return std::nullopt;
  const std::string spec = header.substr(kUnit.size());
  const size_t dash = spec.find('-');
  auto digits = [](const std::string& text) {
    return !text.empty() && text.size() < 19 && text.find_first_not_of("0123456789") == std::string::npos;
  };
  if (dash == std::string::npos || !digits(spec.substr(0, dash))) return std::nullopt;
  const std::string last = spec.substr(dash + 1);
  if (!last.empty() && !digits(last)) return std::nullopt;
  ByteRange range;
  range.from = static_cast<size_t>(std::stoull(spec.substr(0, dash)));
  range.to = last.empty() ? std::max(size, range.from + 1) : static_cast<size_t>(std::stoull(last)) + 1;
  if (range.to <= range.from) return std::nullopt;  // no range at all
  if (range.from >= size) {
    unsatisfiable = true;
    return std::nullopt;
  }
  range.to = std::min(range.to, size);
  return range;
}

}  // namespace

struct Publisher::Servers {
  httplib::Server http;
  std::unique_ptr<httplib::SSLServer> https;
  TestCertificates certificates;
  std::thread httpThread;
  std::thread httpsThread;
};

Publisher::Publisher(Options options)
    : options_(options), stopping_(std::make_shared<std::atomic<bool>>(false)) {}

Publisher::~Publisher() {
  Stop();
  if (requestLog_ != nullptr) std::fclose(requestLog_);
  if (!tempDir_.empty()) {
    std::error_code ignored;
    fs::remove_all(tempDir_, ignored);
  }
}

bool Publisher::Start() {
  if (servers_) return true;
  if (!options_.requestLog.empty() && requestLog_ == nullptr) {
    requestLog_ = std::fopen(options_.requestLog.c_str(), "a");
    if (requestLog_ == nullptr) return false;
  }
  servers_ = std::make_unique<Servers>();
  stopping_->store(false);

  auto install = [this](httplib::Server& server, bool tls) {
    auto handler = [this, tls](const httplib::Request& request, httplib::Response& response) {
      Serve(request, response, tls);
    };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.set_keep_alive_max_count(100);
    // An idle kept-alive connection holds its worker until this runs out, and
    // stopping the server waits for every worker.
    server.set_keep_alive_timeout(1);
    server.set_tcp_nodelay(true);
    server.set_write_timeout(options_.writeTimeoutSeconds);
  };

  install(servers_->http, false);
  httpPort_ = options_.httpPort ? (servers_->http.bind_to_port(kHost, options_.httpPort) ? options_.httpPort : -1)
                                : servers_->http.bind_to_any_port(kHost);
  if (httpPort_ <= 0) return false;
  servers_->httpThread = std::thread([this] { servers_->http.listen_after_bind(); });
  if (!WaitUntilListening(servers_->http)) return false;

  if (!options_.https) return true;
  std::string pattern = (fs::temp_directory_path() / "publisher-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return false;
  tempDir_ = pattern;
  if (!servers_->certificates.Generate()) return false;
  caFile_ = (fs::path(tempDir_) / "ca.pem").string();
  std::ofstream(caFile_, std::ios::binary) << servers_->certificates.caPem;
  servers_->https = std::make_unique<httplib::SSLServer>(servers_->certificates.serverCert,
                                                         servers_->certificates.serverKey);
  if (!servers_->https->is_valid()) return false;
  install(*servers_->https, true);
  httpsPort_ = options_.httpsPort
                   ? (servers_->https->bind_to_port(kHost, options_.httpsPort) ? options_.httpsPort : -1)
                   : servers_->https->bind_to_any_port(kHost);
  if (httpsPort_ <= 0) return false;
  servers_->httpsThread = std::thread([this] { servers_->https->listen_after_bind(); });
  if (!WaitUntilListening(*servers_->https)) return false;
  return true;
}

void Publisher::Stop() {
  if (!servers_) return;
  stopping_->store(true);
  servers_->http.stop();
  if (servers_->https) servers_->https->stop();
  if (servers_->httpThread.joinable()) servers_->httpThread.join();
  if (servers_->httpsThread.joinable()) servers_->httpsThread.join();
  servers_.reset();
}

std::string Publisher::HttpUrl() const {
  return "http://" + std::string(kHost) + ":" + std::to_string(httpPort_) + "/";
}

std::string Publisher::HttpsUrl() const {
  return "https://" + std::string(kHost) + ":" + std::to_string(httpsPort_) + "/";
}

void Publisher::AddFile(const std::string& path, std::string content) {
  std::lock_guard<std::mutex> lock(mutex_);
  files_[path] = std::make_shared<const std::string>(std::move(content));
}

void Publisher::AddPage(const std::string& path, std::string content, const std::string& contentType) {
  std::lock_guard<std::mutex> lock(mutex_);
  files_[path] = std::make_shared<const std::string>(std::move(content));
  contentTypes_[path] = contentType;
}

void Publisher::Mount(const std::string& basePath, const std::string& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  mounts_[basePath] = folder;
}

void Publisher::PublishFolder(const std::string& basePath, const std::string& folder,
                              const std::string& version, const std::string& mapName) {
  WriteBinaryFile(NormalizeDirPathA(folder) + mapName, MakeVersionMapText(folder, version, mapName));
  Mount(basePath, folder);
}

void Publisher::SetDirectory(DirectoryConfig config) {
  std::lock_guard<std::mutex> lock(mutex_);
  directory_ = std::move(config);
}

void Publisher::SetFault(const std::string& path, Fault fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_[path] = std::move(fault);
}

void Publisher::ClearFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.clear();
}

std::vector<RequestRecord> Publisher::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

size_t Publisher::CountRequests(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(std::count_if(requests_.begin(), requests_.end(),
                                           [&](const RequestRecord& r) { return r.path == path; }));
}

void Publisher::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
  requestIds_.clear();
}

std::vector<std::string> Publisher::TrackEvents() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return trackEvents_;
}

void Publisher::Serve(const httplib::Request& request, httplib::Response& response, bool tls) {
  RequestRecord record;
  record.method = request.method;
  record.path = request.path;
  for (const auto& [key, value] : request.params) record.params[key] = value;
  record.body = request.body;
  record.contentType = request.get_header_value("Content-Type");
  record.userAgent = request.get_header_value("User-Agent");
  record.range = request.get_header_value("Range");
  record.tls = tls;

  // Take this request's share of the fault and what it asks for, under the lock.
  Fault fault;
  int status = 200;
  std::optional<DirectoryConfig> directory;
  std::shared_ptr<BodySource> body;
  std::string contentType = "application/octet-stream";
  uint64_t requestId = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(record);
    requestId = nextRequestId_++;
    requestIds_.push_back(requestId);
    if (requestLog_ != nullptr) {
      std::fprintf(requestLog_, "%s %s\n", record.method.c_str(), record.path.c_str());
      std::fflush(requestLog_);
    }
    auto found = faults_.find(request.path);
    if (found != faults_.end()) {
      Fault& stored = found->second;
      if (!stored.statuses.empty()) {
        status = stored.statuses.front();
        stored.statuses.pop_front();
      }
      fault = stored;
      if (!record.range.empty() && stored.rangeLie != Fault::RangeLie::kNone) {
        if (stored.rangeLies == 0) fault.rangeLie = Fault::RangeLie::kNone;
        if (stored.rangeLies > 0) --stored.rangeLies;
      }
      if (!stored.persistent && status == 200 && HasBodyFault(stored)) {
        stored.stallAfterBytes = -1;
        stored.resetAfterBytes = -1;
        stored.cutAfterBytes = -1;
        stored.wrongBytes = false;
      }
    }
    directory = directory_;
    if (request.path.rfind("/track/", 0) == 0) trackEvents_.push_back(request.body);
    auto file = files_.find(request.path);
    if (file != files_.end()) body = BodySource::FromBytes(file->second);
    if (auto type = contentTypes_.find(request.path); type != contentTypes_.end()) contentType = type->second;
    std::string mountBase;
    for (const auto& [base, folder] : mounts_) {
      if (!body && request.path.rfind(base, 0) == 0 && base.size() > mountBase.size()) {
        mountBase = base;
      }
    }
    if (!mountBase.empty()) {
      const std::string relative = request.path.substr(mountBase.size());
      if (IsSafeRelativePath(relative)) body = BodySource::FromFile(fs::path(mounts_[mountBase]) / relative);
    }
  }

  if (fault.heldUntil.valid()) {
    while (!stopping_->load() && fault.heldUntil.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
    }
  }
  if (fault.delayMs > 0) SleepUnlessStopping(fault.delayMs, *stopping_);
  if (status != 200) {
    response.status = status;
    response.set_content("status " + std::to_string(status), "text/plain");
    return;
  }
  if (!fault.redirectTo.empty()) {
    response.set_redirect(fault.redirectTo);
    return;
  }
  if (request.path == "/get/urls") {
    if (!directory) {
      response.status = 404;
      return;
    }
    Json::Value others;
    others["DlcAddr"] = StringArray(directory->launcherDlcAddr);
    others["ActivityAddr"] = directory->activityAddr;
    Json::Value root;
    root["Others"] = CompactJson(others);
    root["DlcAddr"] = StringArray(directory->gameDlcAddr);
    if (directory->cdn) root["CDN"] = *directory->cdn;
    response.set_content(CompactJson(root), "application/json");
    return;
  }
  if (request.path.rfind("/track/", 0) == 0) {
    response.set_content("{}", "application/json");
    return;
  }
  if (!body) {
    response.status = 404;
    response.set_content("not found", "text/plain");
    return;
  }

  // This handler answers ranges itself (httplib would cut the body once
  // more, and without checking the range against it).
  const_cast<httplib::Request&>(request).ranges.clear();
  ByteRange range{0, body->size()};
  response.status = 200;
  if (options_.answerRanges && !fault.ignoreRanges && !record.range.empty()) {
    bool unsatisfiable = false;
    if (auto asked = ParseRange(record.range, body->size(), unsatisfiable)) {
      range = *asked;
      ByteRange named = range;
      size_t total = body->size();
      switch (fault.rangeLie) {
        case Fault::RangeLie::kNone: break;
        case Fault::RangeLie::kOtherStart: range.from = named.from = range.from / 2; break;
        case Fault::RangeLie::kShortOfTheEnd:
          if (range.to - range.from > 1) range.to = named.to = range.to - 1;
          break;
        case Fault::RangeLie::kOtherTotal:
          total += 1000;
          range.to = named.to = range.to + 1000;  // zeros past the file's end
          break;
        case Fault::RangeLie::kWholeBody: range = {0, body->size()}; break;
        case Fault::RangeLie::kLongerBody: range.to += kLieBytes; break;  // zeros past the file's end
        case Fault::RangeLie::kShorterBody: range.to -= std::min(range.to - range.from, kLieBytes); break;
      }
      response.status = 206;
      response.set_header("Content-Range", "bytes " + std::to_string(named.from) + "-" +
                                               std::to_string(named.to - 1) + "/" +
                                               std::to_string(total));
    } else if (unsatisfiable) {
      response.status = 416;
      response.set_header("Content-Range", "bytes */" + std::to_string(body->size()));
      response.set_content("", contentType);
      return;
    }
  }
  const size_t length = range.to - range.from;
  const bool sized = response.status != 206 || !fault.chunkedRanges;
  if (length == 0 && sized) {  // a provider of length 0 would be taken for one without a length
    response.set_content("", contentType);
    MarkTaken(requestId);
    return;
  }
  auto stopping = stopping_;
  auto stalled = std::make_shared<bool>(false);
  auto connection = std::make_shared<int>(-1);
  int64_t cutAt = fault.cutAfterBytes;
  if (cutAt >= 0 && fault.cutAfterMaxBytes > cutAt) {
    std::mt19937_64 draw(requestId);
    cutAt = std::uniform_int_distribution<int64_t>(cutAt, fault.cutAfterMaxBytes)(draw);
  }
  const int localPort = request.local_port;
  const int remotePort = request.remote_port;
  const int timeoutSeconds = options_.writeTimeoutSeconds;
  const bool hold = options_.holdUntilTaken;
  auto provide = [this, body, fault, cutAt, stopping, stalled, connection, range, length, localPort,
                remotePort, timeoutSeconds, hold, requestId](size_t offset, httplib::DataSink& sink) {
    size_t chunk = std::min(length - offset, kChunkBytes);
    const auto at = static_cast<int64_t>(range.from + offset);  // in the file
    if (fault.resetAfterBytes >= 0) {
      if (at >= fault.resetAfterBytes) return false;  // drops the connection
      chunk = std::min<size_t>(chunk, static_cast<size_t>(fault.resetAfterBytes - at));
    }
    if (cutAt >= 0) {
      const auto sent = static_cast<int64_t>(offset);
      if (sent >= cutAt) {
        SleepUnlessStopping(fault.cutStallMs, *stopping);
        return false;
      }
      chunk = std::min<size_t>(chunk, static_cast<size_t>(cutAt - sent));
    }
    if (fault.stallAfterBytes >= static_cast<int64_t>(range.from) && !*stalled) {
      if (at >= fault.stallAfterBytes) {
        SleepUnlessStopping(fault.stallMs, *stopping);
        *stalled = true;
      } else {
        chunk = std::min<size_t>(chunk, static_cast<size_t>(fault.stallAfterBytes - at));
      }
    }
    if (*connection < 0) *connection = FindConnection(localPort, remotePort);
    // The next chunk goes out once the reader has made room for it, as
    // long as it keeps taking bytes: httplib's own wait for a writable
    // socket asks for far more room than a slow reader makes in the
    // time-out.
    if (hold && *connection >= 0 &&
        !WaitForReader(*connection, static_cast<int>(kChunkBytes), timeoutSeconds, true, *stopping)) {
      return false;
    }
    static const std::string kZeros(kChunkBytes, '\0');
    const std::string_view bytes = static_cast<size_t>(at) < body->size()
                                       ? body->Read(static_cast<size_t>(at), chunk)
                                       : std::string_view(kZeros).substr(0, chunk);
    if (bytes.empty()) return false;
    bool written = false;
    if (!fault.wrongBytes) {
      written = sink.write(bytes.data(), bytes.size());
    } else {
      std::string altered(bytes);
      for (char& c : altered) c = static_cast<char>(c ^ 0x5a);
      written = sink.write(altered.data(), altered.size());
    }
    if (!written) {
      // A reader that took nothing for the write time-out: reset, so
      // that what is left queued does not reach it later.
      if (*connection >= 0) WaitForReader(*connection, 0, 0, false, *stopping);
      return false;
    }
    if (offset + bytes.size() < length) return true;
    if (*connection < 0 || !WaitForReader(*connection, 0, timeoutSeconds, hold, *stopping)) {
      return false;
    }
    MarkTaken(requestId);
    return true;
  };
  if (sized) {
    response.set_content_provider(length, contentType,
                                  [provide](size_t offset, size_t, httplib::DataSink& sink) {
                                    return provide(offset, sink);
                                  });
    return;
  }
  response.set_chunked_content_provider(
      contentType, [provide, length](size_t offset, httplib::DataSink& sink) {
        if (offset < length) return provide(offset, sink);
        sink.done();
        return true;
      });
}

void Publisher::MarkTaken(uint64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = std::find(requestIds_.begin(), requestIds_.end(), id);
  if (it != requestIds_.end()) requests_[static_cast<size_t>(it - requestIds_.begin())].answerTaken = true;
}

std::string MakeVersionMapText(const std::string& folder, const std::string& version,
                               const std::string& skipName) {
  const std::string base = NormalizeDirPathA(folder);
  std::vector<std::string> paths;
  ListFilesRecursive(base, paths, {});
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& path : paths) {
    const std::string key = path.substr(base.size());
    if (key != skipName) files.emplace_back(key, path);
  }
  Json::Value list(Json::objectValue);
  for (const auto& [key, path] : files) {
    std::string md5;
    uint32_t size = 0;
    if (!ComputeFileMd5(path, md5, size)) continue;
    Json::Value entry;
    entry["md5"] = md5;
    entry["size"] = static_cast<Json::Int>(size);
    list[key] = entry;
  }
  Json::Value root;
  root["version"] = version;
  root["list"] = list;
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "\t";
  return Json::writeString(builder, root);
}

}  // namespace publisher
