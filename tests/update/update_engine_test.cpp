/*
 * Tests UpdateEngine on the EngineTest fixture, whose publisher and folders stand in for the
 * server and the installs. Start loads the versions, enters the preparation state and sends its
 * request. Each Tick then moves the run on until it reaches the enter-game state. RequestStop,
 * called from another thread, ends a request that is still in flight.
 */
#include "update/update_engine.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/update/engine_fixture.h"

namespace engine_test {
namespace {

using test_support::MakeFile;

// A deadline that is never reached, so Tick only moves on what is already ready.
constexpr auto kNothingDue = std::chrono::steady_clock::time_point::max();

TEST_F(EngineTest, StartRunsTheLauncherPreparationAndTicksDriveIt) {
  PublishContent("");
  MakeFile(launcher_ / "launcher_version_map.txt", R"({"version":"3.1.4","list":{}})");
  MakeFile(game_ / "version_map.txt", R"({"version":"10203_a_b","list":{}})");
  UpdateEngine engine;
  engine.Start();
  EXPECT_EQ(data_.launcherVersion.Get(), "3.1.4");
  EXPECT_EQ(data_.gameVersionText.Get(), "1.2.3.b.a");
  EXPECT_EQ(CurrentType(), kPrepareState);
  EXPECT_EQ(data_.CurrentState()->result, 1);  // answered inside Start
  // The key sent is the raw game version text after a fixed prefix, not the formatted one.
  EXPECT_EQ(publisher_.Requests()[0].params["key"], "WIN10VN_10203_a_b");
  engine.Tick(kNothingDue);  // no remote launcher map is published: the run ends quietly
  engine.Tick(kNothingDue);
  EXPECT_EQ(CurrentType(), kEnterGameState);
  engine.Stop();
}

// Stopping is for good (the transfer manager refuses further requests), so
// this runs in a process of its own.
TEST_F(EngineTest, RequestStopEndsTheDirectoryRequestWithoutRetries) {
  // The child re-runs the test binary rather than forking, as needed because the child starts a
  // thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The 3 s delay keeps the request open when RequestStop arrives. The child exits with 0 only if
  // exactly one request was made, the state got no answer of 1, and a shutdown was requested.
  EXPECT_EXIT(
      {
        PublishContent("");
        publisher::Fault slow;
        slow.delayMs = 3000;
        publisher_.SetFault("/get/urls", slow);
        UpdateEngine engine;
        std::thread worker([&] { engine.Start(); });
        while (publisher_.CountRequests("/get/urls") == 0)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        engine.RequestStop();
        worker.join();
        bool stopped = publisher_.CountRequests("/get/urls") == 1 &&
                       data_.CurrentState()->result != 1 && ShutdownRequested();
        engine.Stop();
        data_.ClearState();
        std::exit(stopped ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace engine_test
