// An HTTP server on 127.0.0.1 that ends every answer by closing its
// connection, with no length to tell where the body ends, as HTTP/1.0
// servers and some proxies do (httplib always sends such a body in chunks).
// The test makes each raw answer, status line to body, or has the
// connection reset.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace test_support {

class ClosingServer {
 public:
  // What goes back for one request: the bytes to send before the close, or a
  // reset at once, with nothing sent (a line that is down).
  struct Answer {
    Answer(std::string sent) : bytes(std::move(sent)) {}  // NOLINT: a plain answer is its bytes
    static Answer Reset() {
      Answer answer{std::string()};
      answer.reset = true;
      return answer;
    }
    std::string bytes;
    bool reset = false;
  };

  // answer gets the request's Range header ("" without one).
  explicit ClosingServer(std::function<Answer(const std::string& range)> answer);
  ~ClosingServer();
  ClosingServer(const ClosingServer&) = delete;
  ClosingServer& operator=(const ClosingServer&) = delete;

  // "http://127.0.0.1:PORT/"; empty when the server could not start.
  std::string Url() const;
  int Requests() const { return requests_.load(); }

 private:
  void Serve();

  std::function<Answer(const std::string&)> answer_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace test_support
