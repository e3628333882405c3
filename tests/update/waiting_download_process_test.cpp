// A game download that waits for its next attempt, through the headless
// launcher against the local publisher, as the player sees it on the
// download page: the speed falls to nothing and the progress shows every
// byte kept; a pause and a resume during the outage ask again at once but
// never spend the file's last attempt; the download finishes once the line
// is back.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "tests/support/child_process.h"
#include "tests/support/file_tree.h"
#include "tests/update/launcher_process.h"
#include "tests/update/transfer_fixture.h"

namespace fs = std::filesystem;

namespace {

using test_support::ChildProcess;

// The launcher's lines from *from on, one at a time, until one matches;
// *from then stands past it. False when the output ended first.
bool WaitForLine(ChildProcess& launcher, size_t& from,
                 const std::function<bool(std::string_view)>& match) {
  for (;;) {
    if (!launcher.WaitForOutput("\n", from)) return false;
    const size_t end = launcher.output().find('\n', from);
    const std::string line = launcher.output().substr(from, end - from);
    from = end + 1;
    if (match(line)) return true;
  }
}

// "launcher: speed <bytes per second> <seconds left>" or "launcher: progress
// <shown> <total>": the first number; -1 for another line.
int64_t FirstNumberOf(std::string_view line, std::string_view kind) {
  const std::string prefix = "launcher: " + std::string(kind) + " ";
  if (line.substr(0, prefix.size()) != prefix) return -1;
  return std::stoll(std::string(line.substr(prefix.size())));
}

constexpr char kNoSpeed[] = "launcher: speed 0 0";

class WaitingDownloadTest : public launcher_process::PublishedLauncherTest {
 protected:
  void SetUp() override {
    PublishedLauncherTest::SetUp();
    // Held to 1.5 MiB/s, the download runs long enough to show a speed.
    test_support::MakeFile((launcher_ / "save/EnvConfig.json").string(),
                           R"({"downloadLimit": true, "downloadSpeed": 1536})");
    test_support::MakeFile((gameContent_ / "KELD_Data/big.bin").string(), kBig);
    PublishGame();
  }

  const std::string kBig = transfer_test::MakeBytes(6 << 20, 41);
};

// The first answer is cut at 3 MiB and every answer after it, which would
// start there, is dropped at once: the line is down. The launcher's waits
// are its own (5 s, then 30 s).
TEST_F(WaitingDownloadTest, TheWindowTellsTheTruthAndAResumeKeepsTheGrace) {
  const std::string path = "/game/KELD_Data/big.bin";
  publisher_.SetFault(path, publisher::Fault{.resetAfterBytes = 3 << 20});
  std::vector<std::string> environment = launcher_process::LauncherEnvironment(root_);
  environment.push_back("LAUNCHER_GAME_UPDATE=1");
  ChildProcess launcher({(launcher_ / "launcher.exe").string()}, environment);
  size_t at = 0;

  // The download runs, then waits after its first failed attempt: the speed
  // falls to nothing, and the progress last shown is every byte on disk.
  ASSERT_TRUE(WaitForLine(launcher, at, [](std::string_view line) {
    return FirstNumberOf(line, "speed") > 0;
  })) << launcher.output();
  int64_t shown = -1;
  ASSERT_TRUE(WaitForLine(launcher, at, [&](std::string_view line) {
    if (const int64_t progress = FirstNumberOf(line, "progress"); progress >= 0) shown = progress;
    return line == kNoSpeed;
  })) << launcher.output();
  const fs::path staged = launcher_ / "update/KELD_Data/big.bin";
  EXPECT_EQ(shown, static_cast<int64_t>(fs::file_size(staged))) << launcher.output();
  EXPECT_GT(shown, 0);

  // Twice, a pause and a resume while the line is down: each resume asks
  // at once and fails. The second would be the file's third failed attempt,
  // its last, were they not counted afresh.
  auto lineIs = [](std::string_view expected) {
    return [expected](std::string_view line) { return line == expected; };
  };
  for (int round = 0; round < 2; ++round) {
    launcher.Kill(SIGUSR1);
    ASSERT_TRUE(WaitForLine(launcher, at, lineIs("launcher: paused 1"))) << launcher.output();
    launcher.Kill(SIGUSR1);
    ASSERT_TRUE(WaitForLine(launcher, at, lineIs("launcher: paused 0"))) << launcher.output();
    std::string waitEnded;
    ASSERT_TRUE(WaitForLine(launcher, at, [&](std::string_view line) {
      waitEnded = line;
      return line == kNoSpeed || line.substr(0, 13) == "launcher: box";
    })) << launcher.output();
    ASSERT_EQ(waitEnded, kNoSpeed) << "round " << round << ": " << launcher.output();
  }

  publisher_.SetFault(path, publisher::Fault{});
  ASSERT_TRUE(launcher.WaitForOutput(launcher_process::kGameRunEnded, at)) << launcher.output();
  EXPECT_NE(launcher.output().find(std::string(launcher_process::kGameRunEnded) + " 6"),
            std::string::npos)
      << launcher.output();
  launcher.Kill(SIGTERM);
  EXPECT_EQ(launcher.Wait(), 0) << launcher.output();
  EXPECT_TRUE(transfer_test::FileHolds((game_ / "KELD_Data/big.bin").string(), kBig));
}

}  // namespace
