// File downloads against nginx over https with HTTP/2, as a publisher's
// content servers answer: each transfer keeps a connection of its own, also
// while another to the same server runs. A transfer that shared a running
// one's connection would keep it read while a pause or the speed limit held
// the other, and libcurl would take in the held one's data ahead.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_for.h"
#include "tests/update/transfer_fixture.h"
#include "tools/publisher/test_ca.h"

namespace transfer_test {
namespace {

using namespace std::chrono_literals;

std::string NginxProgram() {
  for (const char* path : {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/bin/nginx"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return {};
}

// nginx on 127.0.0.1, serving the files of its folder's "html/" over https
// with HTTP/2 under a certificate of the test authority. Everything it
// writes (pid, logs, temporary files) stays in its folder; each request is
// logged as "<connection> <protocol> <uri>" once it has ended.
class Nginx {
 public:
  ~Nginx() { Stop(); }

  bool Start(const std::string& program) {
    if (!certificates_.Generate()) return false;
    folder_.Write("server.pem", certificates_.ServerCertificatePem());
    folder_.Write("server.key", certificates_.ServerKeyPem());
    caFile_ = folder_.Write("ca.pem", certificates_.caPem);
    folder_.Write("logs/.keep", "");
    // The port is free when asked for, and may be taken before nginx binds
    // it: a few tries.
    for (int attempt = 0; attempt < 3; ++attempt) {
      port_ = ClosedPort();
      const std::string conf = folder_.Write("nginx.conf", Config());
      process_ = std::make_unique<test_support::ChildProcess>(
          std::vector<std::string>{program, "-p", folder_.path() + "/", "-c", conf, "-e",
                                   folder_ / "logs/error.log", "-g",
                                   "daemon off; master_process off;"},
          std::vector<std::string>{});
      if (!process_->started()) return false;
      if (test_support::WaitFor([this] { return Listening() || process_->Exited(); }, 20s) &&
          !process_->Exited()) {
        return true;
      }
      Stop();
    }
    return false;
  }

  // Ends the server and waits for it, within a bound.
  void Stop() {
    if (!process_) return;
    process_->Kill(SIGTERM);
    if (!test_support::WaitFor([this] { return process_->Exited(); }, 10s)) process_->Kill(SIGKILL);
    process_->Wait();
    process_.reset();
  }

  std::string BaseUrl() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
  const std::string& CaFile() const { return caFile_; }
  std::string AddFile(const std::string& name, const std::string& bytes) {
    return folder_.Write("html/" + name, bytes);
  }

  struct LoggedRequest {
    std::string connection;
    std::string protocol;
    std::string uri;
  };
  std::vector<LoggedRequest> Log() const {
    std::vector<LoggedRequest> requests;
    std::istringstream lines(test_support::ReadFile(folder_ / "logs/access.log"));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      LoggedRequest request;
      if (fields >> request.connection >> request.protocol >> request.uri) requests.push_back(request);
    }
    return requests;
  }

 private:
  std::string Config() const {
    const std::string dir = folder_.path();
    std::ostringstream conf;
    conf << "pid " << dir << "/nginx.pid;\n"
         << "error_log " << dir << "/logs/error.log;\n"
         << "events { worker_connections 64; }\n"
         << "http {\n"
         << "  log_format requests '$connection $server_protocol $request_uri';\n"
         << "  access_log " << dir << "/logs/access.log requests;\n"
         << "  default_type application/octet-stream;\n";
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
      conf << "  " << kind << "_temp_path " << dir << "/temp_" << kind << ";\n";
    }
    conf << "  server {\n"
         << "    listen 127.0.0.1:" << port_ << " ssl http2;\n"
         << "    ssl_certificate " << dir << "/server.pem;\n"
         << "    ssl_certificate_key " << dir << "/server.key;\n"
         << "    root " << dir << "/html;\n"
         << "  }\n"
         << "}\n";
    return conf.str();
  }

  bool Listening() const {
    const int fd = platform::OpenSocket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return connected;
  }

  test_support::TempFolder folder_;
  publisher::TestCertificates certificates_;
  std::string caFile_;
  int port_ = 0;
  std::unique_ptr<test_support::ChildProcess> process_;
};

class NginxTransferTest : public TransferTest {
 protected:
  void SetUp() override {
    const std::string program = NginxProgram();
    if (program.empty()) GTEST_SKIP() << "nginx is not installed (scripts/setup installs it)";
    TransferTest::SetUp();
    ASSERT_TRUE(nginx_.Start(program));
    manager.options.caFile = nginx_.CaFile();
    manager.activeUrls = {nginx_.BaseUrl()};
  }
  void TearDown() override {
    SetSpeedLimit(0);
    nginx_.Stop();
  }

  Nginx nginx_;
};

// The second file starts while the first, held to the speed limit, is still
// being received over an HTTP/2 connection to the same server: it opens a
// connection of its own. Both files then arrive whole.
TEST_F(NginxTransferTest, ASecondTransferBesideARunningOneHasAConnectionOfItsOwn) {
  const std::string first = MakeBytes(4 << 20, 1);
  const std::string second = MakeBytes(4 << 20, 2);
  nginx_.AddFile("first.bin", first);
  nginx_.AddFile("second.bin", second);
  SetSpeedLimit(256);  // the first file alone would take 16 s
  manager.DownloadFile("first.bin", folder / "first.bin", Md5Of(first), 4, &RecordFile, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return manager.downloadedBytes > 0; }));
  manager.DownloadFile("second.bin", folder / "second.bin", Md5Of(second), 4, &RecordFile, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return manager.ActiveCount() == 2; }));
  for (int i = 0; i < 5; ++i) manager.Update();  // the second one connects
  ASSERT_TRUE(g_files.empty()) << "the first file ended before the second began";
  SetSpeedLimit(0);
  ASSERT_TRUE(PumpUntilResults(2));
  for (const auto& result : g_files) EXPECT_EQ(result.code, 0) << result.name << " " << result.message;
  EXPECT_TRUE(FileHolds(folder / "first.bin", first));
  EXPECT_TRUE(FileHolds(folder / "second.bin", second));

  std::map<std::string, Nginx::LoggedRequest> byUri;
  ASSERT_TRUE(test_support::WaitFor([&] { return nginx_.Log().size() >= 2; }, 20s));
  for (const auto& request : nginx_.Log()) byUri[request.uri] = request;
  ASSERT_EQ(byUri.size(), 2u);
  EXPECT_EQ(byUri["/first.bin"].protocol, "HTTP/2.0");
  EXPECT_EQ(byUri["/second.bin"].protocol, "HTTP/2.0");
  EXPECT_NE(byUri["/first.bin"].connection, byUri["/second.bin"].connection)
      << "the second transfer shared the first one's connection";
}

}  // namespace
}  // namespace transfer_test
