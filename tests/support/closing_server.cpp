/*
 * A loopback HTTP server whose background thread accepts connections one after another. It reads
 * each request's head, hands its Range value to the test's callback, and writes back the raw bytes
 * returned or resets the connection. The thread starts only once the listener is bound and its
 * port known. The destructor sets stopping_, which the thread sees within one 50 ms poll, and
 * joins before closing the listener the thread uses.
 */
#include "tests/support/closing_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

namespace test_support {
namespace {

// The request's head, up to its blank line; empty when it does not come.
std::string ReadHead(int fd) {
  std::string head;
  char buffer[4096];
  // Stops at the blank line or after 64 KiB; a peer silent for 10 s, or closing first, gives an
  // empty head.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 10000) != 1) return {};
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return {};
    head.append(buffer, static_cast<size_t>(n));
  }
  return head;
}

std::string RangeOf(const std::string& head) {
  std::string lower = head;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const size_t at = lower.find("\r\nrange:");
  if (at == std::string::npos) return {};
  // 8 skips "\r\nrange:". The value is cut from head, not lower, so its case stays: "Range:
  // bytes=10-\r\n" gives "bytes=10-".
  size_t from = at + 8;
  while (from < head.size() && head[from] == ' ') ++from;
  return head.substr(from, head.find("\r\n", from) - from);
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a client that already closed give an error return instead of a SIGPIPE
    // that would end the test process.
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

ClosingServer::ClosingServer(std::function<Answer(const std::string& range)> answer)
    : answer_(std::move(answer)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 lets the kernel pick a free port, which getsockname then reads back.
  if (listener_ >= 0 && bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      listen(listener_, 8) == 0 &&
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
}

ClosingServer::~ClosingServer() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
}

std::string ClosingServer::Url() const {
  return port_ == 0 ? std::string() : "http://127.0.0.1:" + std::to_string(port_) + "/";
}

// One connection at a time: each answer is written whole, then the
// connection is closed; or it is reset without a byte.
void ClosingServer::Serve() {
  while (!stopping_) {
    pollfd ready{listener_, POLLIN, 0};
    if (poll(&ready, 1, 50) != 1) continue;
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const std::string head = ReadHead(fd);
    if (!head.empty()) {
      ++requests_;
      const Answer answer = answer_(RangeOf(head));
      if (answer.reset) {
        // A zero linger time makes close send a reset instead of a normal end.
        const linger now{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        close(fd);
        continue;
      }
      WriteAll(fd, answer.bytes);
    }
    // The FIN marks the end of the body, since the answer carries no length.
    shutdown(fd, SHUT_WR);
    close(fd);
  }
}

}  // namespace test_support
