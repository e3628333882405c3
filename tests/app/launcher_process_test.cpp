// The launcher as a real process: its modes, its working folder and the
// single-instance guard between two of them.
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/file_tree.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_for.h"

namespace {

using test_support::ChildProcess;

constexpr char kRunning[] = "launcher: main window open";

// A copy of launcher.exe in its own folder, with its own runtime folder for
// the guard, so tests never meet another launcher, and its own data and
// config homes, so the fonts and the registry store stay in the test.
class LauncherProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(temp_ / "app");
    std::filesystem::create_directory(temp_ / "run");
    chmod((temp_ / "run").c_str(), 0700);
    exe_ = temp_ / "app/launcher.exe";
    std::filesystem::copy_file(LAUNCHER_EXE, exe_);
    // The directory service is a closed loopback port: the launcher's own
    // update check fails at once and never leaves the machine.
    std::filesystem::create_directory(temp_ / "app/save");
    std::ofstream(temp_ / "app/save/setting.json") << R"({"GateURLs": ["http://127.0.0.1:9/"]})";
  }

  std::unique_ptr<ChildProcess> Start(std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), exe_);
    return std::make_unique<ChildProcess>(
        arguments, std::vector<std::string>{"XDG_RUNTIME_DIR=" + (temp_ / "run"),
                                            "XDG_DATA_HOME=" + (temp_ / "data"),
                                            "XDG_CONFIG_HOME=" + (temp_ / "config")});
  }

  test_support::TempFolder temp_;
  std::string exe_;
};

TEST_F(LauncherProcessTest, SecondStartSignalsTheFirstAndEndsWithZero) {
  auto first = Start();
  ASSERT_TRUE(first->WaitForOutput(kRunning)) << first->output();
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(first->pid()) + "/cwd"),
            std::filesystem::path(temp_ / "app"))
      << "the launcher works in its own folder";

  auto second = Start({"set_language", "en", "taa"});
  EXPECT_EQ(second->Wait(), 0);
  EXPECT_EQ(second->output().find(kRunning), std::string::npos) << second->output();
  // The first one is still there and still ends cleanly; that its window
  // comes forward is the main window's own test.
  first->Kill(SIGTERM);
  EXPECT_EQ(first->Wait(), 0) << first->output();
}

TEST_F(LauncherProcessTest, NormalStartInstallsTheInterfaceFonts) {
  auto launcher = Start();
  ASSERT_TRUE(launcher->WaitForOutput(kRunning)) << launcher->output();
  for (const char* file : {"SourceHanSansCNRegular.ttf", "SourceHanSansCNBold.ttf", "LomaN.ttf",
                           "LomaB.ttf"}) {
    EXPECT_GT(std::filesystem::file_size(std::filesystem::path(temp_ / "data/fonts") / file), 0u) << file;
  }
  EXPECT_TRUE(std::filesystem::exists(temp_ / "config/ZVKLauncher/registry.json"));
}

TEST_F(LauncherProcessTest, AKilledFirstInstanceDoesNotLockThePlayerOut) {
  auto first = Start();
  ASSERT_TRUE(first->WaitForOutput(kRunning)) << first->output();
  first->Kill(SIGKILL);
  EXPECT_EQ(first->Wait(), 128 + SIGKILL);
  auto next = Start();
  EXPECT_TRUE(next->WaitForOutput(kRunning)) << next->output();
}

TEST_F(LauncherProcessTest, EmptyArgumentsArriveAsTheirOwnArguments) {
  // `replace "" "" ""` is five arguments, so it is the hand-over mode: the
  // copy waits out its settling time, places the pending browser files and
  // deletes itself.
  const auto copy = temp_ / "app/launcher_temp.exe";
  std::filesystem::copy_file(exe_, copy);
  std::filesystem::create_directories(temp_ / "app/update/cef");
  std::ofstream(temp_ / "app/update/cef/a.pak") << "pak";
  std::ofstream(temp_ / "app/update/cef_update.txt") << R"(["cef/a.pak"])";
  // As a finished apply left it: its map names the staged file.
  std::ofstream(temp_ / "app/launcher_version_map.txt")
      << R"({"version":"2","list":{"cef/a.pak":{"md5":")"
      << test_support::Md5sumOf(temp_ / "app/update/cef/a.pak") << R"(","size":3}}})";
  auto handOver = std::make_unique<ChildProcess>(
      std::vector<std::string>{copy, "replace", "", "", ""},
      std::vector<std::string>{"XDG_RUNTIME_DIR=" + (temp_ / "run")});
  EXPECT_EQ(handOver->Wait(), 0);
  EXPECT_EQ(handOver->output().find(kRunning), std::string::npos) << handOver->output();
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_TRUE(std::filesystem::exists(temp_ / "app/cef/a.pak"));
  EXPECT_FALSE(std::filesystem::exists(temp_ / "app/update/cef_update.txt"));

  // One empty argument fewer is no mode at all: a normal start.
  auto normal = Start({"replace", "", ""});
  EXPECT_TRUE(normal->WaitForOutput(kRunning)) << normal->output();
}

TEST_F(LauncherProcessTest, MakeVersionRunsBesideARunningLauncher) {
  auto first = Start();
  ASSERT_TRUE(first->WaitForOutput(kRunning)) << first->output();
  auto writer = Start({"make_version", "1.0.30"});
  EXPECT_EQ(writer->Wait(), 0) << writer->output();
  std::ifstream map(temp_ / "app/launcher_version_map.txt");
  std::string text((std::istreambuf_iterator<char>(map)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"1.0.30\""), std::string::npos) << text;
}

TEST_F(LauncherProcessTest, TerminationClosesThroughTheShutdownAndFreesTheGuard) {
  auto first = Start();
  ASSERT_TRUE(first->WaitForOutput(kRunning)) << first->output();
  first->Kill(SIGTERM);
  EXPECT_EQ(first->Wait(), 0) << first->output();
  EXPECT_FALSE(std::filesystem::exists(temp_ / "run/_ZVK_LAUNCHER_.sock"))
      << "nobody listens once the window is gone";
  auto next = Start();
  EXPECT_TRUE(next->WaitForOutput(kRunning)) << next->output();
}

// A directory service that takes the connection and never answers: a
// listening socket nobody accepts from.
class SilentServer {
 public:
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(fd_, 4) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~SilentServer() { close(fd_); }
  int port() const { return port_; }
  // True once a client has connected (and waits for an answer).
  bool Connected() const {
    pollfd wait{fd_, POLLIN, 0};
    return poll(&wait, 1, 0) == 1;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(LauncherProcessTest, TerminationDuringAStalledStartUpRequestEndsTheLauncherSoon) {
  SilentServer gate;
  ASSERT_NE(gate.port(), 0);
  std::ofstream(temp_ / "app/save/setting.json")
      << R"({"GateURLs": ["http://127.0.0.1:)" << gate.port() << R"(/"]})";
  auto launcher = Start();
  ASSERT_TRUE(test_support::WaitFor([&] { return gate.Connected(); }));
  launcher->Kill(SIGTERM);
  // The request would hold the start-up for 20 s; the end comes long before
  // (well under a second unloaded), through the normal shutdown. The bound
  // only tells the two apart, with room for a slow, loaded sanitizer build.
  EXPECT_TRUE(test_support::WaitFor([&] { return launcher->Exited(); }, std::chrono::seconds(15)));
  EXPECT_EQ(launcher->Wait(), 0) << launcher->output();
}

}  // namespace
