// An HTTP server on 127.0.0.1 that ends every answer by closing its
// connection, with no length to tell where the body ends, as HTTP/1.0
// servers and some proxies do (httplib always sends such a body in chunks).
// The test makes each raw answer, status line to body.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace test_support {

class ClosingServer {
 public:
  // answer gets the request's Range header ("" without one) and gives the
  // bytes to send before the close.
  explicit ClosingServer(std::function<std::string(const std::string& range)> answer);
  ~ClosingServer();
  ClosingServer(const ClosingServer&) = delete;
  ClosingServer& operator=(const ClosingServer&) = delete;

  // "http://127.0.0.1:PORT/"; empty when the server could not start.
  std::string Url() const;
  int Requests() const { return requests_.load(); }

 private:
  void Serve();

  std::function<std::string(const std::string&)> answer_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace test_support
