// The local publisher: the directory service, content servers and tracking
// sink of the publisher, played over http and https on 127.0.0.1 for tests,
// benchmarks and the demo. Faults can be injected per path.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace publisher {

// What the directory service ("get/urls") answers.
struct DirectoryConfig {
  // Launcher track: "Others" holds JSON text with these two.
  std::vector<std::string> launcherDlcAddr;
  std::string activityAddr;
  // Game track: "DlcAddr" at the root, and "CDN" (the remote game map as
  // JSON text) when set.
  std::vector<std::string> gameDlcAddr;
  std::optional<std::string> cdn;
};

// Misbehaviour of one path. The body faults apply to 200 answers.
struct Fault {
  // Status codes answered to the next requests, one each; then normal.
  std::deque<int> statuses;
  int delayMs = 0;               // before the answer starts
  // When set, every answer waits until it is ready (or the publisher stops),
  // before delayMs: a request held until the test releases it.
  std::shared_future<void> heldUntil;
  int64_t stallAfterBytes = -1;  // send this many body bytes, then stall
  int stallMs = 0;               // how long the stall lasts before the rest
                                 // (once, by an answer that reaches that position)
  // Drop the connection once the body reaches this position of the file:
  // an answer that starts there (a range) sends nothing.
  int64_t resetAfterBytes = -1;
  // Drop every answer's connection after this many of its body bytes: a
  // server that cuts each answer, wherever it starts. With cutAfterMaxBytes
  // above it, each answer is cut at a place drawn between the two (a line
  // that drops connections at random).
  int64_t cutAfterBytes = -1;
  int64_t cutAfterMaxBytes = -1;
  // At the cut, the connection first stays silent this long: a server that
  // stalls each answer.
  int cutStallMs = 0;
  // Every answer is the whole file (200), as by a server without ranges.
  bool ignoreRanges = false;
  bool wrongBytes = false;       // same length, other bytes
  std::string redirectTo;        // answer 302 to this location
  bool persistent = true;        // false: the body faults apply to one request only
  // A 206 that lies about the range asked for: its Content-Range starts at
  // another byte (half the one asked, the body from there), ends a byte short
  // of the file's end, or names a file 1000 bytes longer (the body runs on
  // in zeros to its end); or it names the range asked and carries the whole
  // file; or it names the range asked and sends 5000 bytes more (zeros past
  // the file's end) or fewer.
  enum class RangeLie {
    kNone, kOtherStart, kShortOfTheEnd, kOtherTotal, kWholeBody, kLongerBody, kShorterBody
  };
  RangeLie rangeLie = RangeLie::kNone;
  int rangeLies = -1;  // how many range requests meet the lie; -1: every one
  // A 206's body comes in chunks, with no Content-Length.
  bool chunkedRanges = false;
};

struct RequestRecord {
  std::string method;
  std::string path;
  std::map<std::string, std::string> params;
  std::string body;
  std::string contentType;
  std::string userAgent;
  std::string range;  // the Range header as asked; empty: none
  bool tls = false;
  // The whole answer was taken by the reader before the publisher let the
  // connection go (false for an answer still being sent, or dropped).
  bool answerTaken = false;
};

struct Options {
  int httpPort = 0;   // 0: a free port
  int httpsPort = 0;  // 0: a free port
  bool https = true;
  // A file that gets one line "<method> <path>" per request (empty: none):
  // what another process (a benchmark) counts.
  std::string requestLog;
  // How long a write to a client that reads nothing may wait before the
  // connection is dropped. A client that paces its reads in long sleeps
  // (curl's --limit-rate) needs more than the default.
  int writeTimeoutSeconds = 5;
  // After an answer is written, the connection is kept until the reader has
  // taken every byte of it out of the socket, for as long as it keeps
  // taking bytes (as nginx does); a reader that takes nothing for the write
  // timeout is dropped. False: the connection is dropped the write timeout
  // after the answer was written, taken or not, as by a server that closes
  // at once and a system that gives up on the bytes left unsent.
  bool holdUntilTaken = true;
  // Range requests are answered (206, 416) as nginx answers them; false:
  // every answer is the whole file (200), as by a server without ranges.
  bool answerRanges = true;
};

class Publisher {
 public:
  explicit Publisher(Options options = {});
  ~Publisher();
  Publisher(const Publisher&) = delete;
  Publisher& operator=(const Publisher&) = delete;

  // Binds and starts serving; false when a server could not start.
  bool Start();
  void Stop();

  // Base URLs ending in "/".
  std::string HttpUrl() const;
  std::string HttpsUrl() const;
  // A PEM file with the certificate authority of the https server.
  std::string CaFile() const { return caFile_; }
  int HttpPort() const { return httpPort_; }
  int HttpsPort() const { return httpsPort_; }

  // Content: a body at an exact path ("/base/name"), or a folder under a
  // base path ("/base/").
  void AddFile(const std::string& path, std::string content);
  // A body at an exact path answered with its own content type ("text/html").
  void AddPage(const std::string& path, std::string content, const std::string& contentType);
  void Mount(const std::string& basePath, const std::string& folder);
  // Writes the folder's version map (nested form) into it as mapName and
  // mounts the folder under basePath.
  void PublishFolder(const std::string& basePath, const std::string& folder,
                     const std::string& version, const std::string& mapName = "version_map.txt");

  void SetDirectory(DirectoryConfig config);
  void SetFault(const std::string& path, Fault fault);
  void ClearFaults();

  std::vector<RequestRecord> Requests() const;
  size_t CountRequests(const std::string& path) const;
  void ClearRequests();
  // Bodies posted to the tracking sink, oldest first.
  std::vector<std::string> TrackEvents() const;

 private:
  struct Servers;
  void Serve(const httplib::Request& request, httplib::Response& response, bool tls);
  void MarkTaken(uint64_t id);

  Options options_;
  std::unique_ptr<Servers> servers_;
  std::string tempDir_;
  std::string caFile_;
  int httpPort_ = 0;
  int httpsPort_ = 0;

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const std::string>> files_;
  std::map<std::string, std::string> contentTypes_;
  std::map<std::string, std::string> mounts_;
  std::optional<DirectoryConfig> directory_;
  std::map<std::string, Fault> faults_;
  std::vector<RequestRecord> requests_;
  std::vector<uint64_t> requestIds_;  // beside requests_
  uint64_t nextRequestId_ = 0;
  std::vector<std::string> trackEvents_;
  std::shared_ptr<std::atomic<bool>> stopping_;
  std::FILE* requestLog_ = nullptr;
};

// The version-map document of a folder: every regular file below it (but
// skipName) under its "/"-separated relative path, with MD5 and size.
std::string MakeVersionMapText(const std::string& folder, const std::string& version,
                               const std::string& skipName = "");

}  // namespace publisher
