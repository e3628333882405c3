// The player's pause against a game update, heartbeat by heartbeat: a click
// at any moment of a run either holds that run's downloads or changes
// nothing, and never reaches into the next run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_tree.h"
#include "tests/update/pass_fixture.h"
#include "tests/update/transfer_fixture.h"
#include "update/download_manager.h"
#include "update/prepare_state.h"

namespace fs = std::filesystem;

namespace {

enum class Moment {
  kBeforeFirstByte,  // the file is queued or connecting
  kDuringTransfer,   // bytes have arrived, more are on their way
  kAfterLastByte,    // the file is in and verified, the run has not moved on yet
  kDuringApply,      // the files are being put in place
  kRunAbandoned,     // paused, then the run ends before its files do
};

struct PauseCase {
  const char* label;
  Moment moment;
  bool pauseTakes;  // the answer to the click: paused, or nothing changed
};

class PauseTest : public pass_test::PassTest, public testing::WithParamInterface<PauseCase> {
 protected:
  void SetUp() override {
    PassTest::SetUp();
    manager_.SetNoticeSink([this](uint32_t message, ui::WPARAM, ui::LPARAM lParam) {
      if (message == WM_DOWNLOAD_PAUSED) pauseAnswers_.push_back(lParam);
    });
    PublishContent("");
  }
  void TearDown() override {
    manager_.SetNoticeSink({});
    PassTest::TearDown();
  }

  // A new build of the one game file, held back by the server halfway.
  void Publish(uint32_t seed, const std::string& version) {
    const std::string bytes = transfer_test::MakeBytes(1024 * 1024, seed);
    test_support::MakeFile(content_ / "big.bin", bytes);
    fs::remove(content_ / "version_map.txt");
    publisher_.PublishFolder("/cdn/", content_.path(), version);
    publisher::Fault slow;
    slow.stallAfterBytes = 128 * 1024;
    slow.stallMs = 300;
    publisher_.SetFault("/cdn/big.bin", slow);
    expected_ = bytes;
  }

  void StartPass() {
    data_.startGameRequested = false;
    data_.SetState(new PrepareState(kGameTrack));
  }
  bool RunToTheEnd() {
    return RunUntilType(kEnterGameState) && test_support::ReadFile(gameFolder_ / "big.bin") == expected_;
  }
  bool InDownload() const { return CurrentType() == kDownloadFilesState; }

  DownloadManager& manager_ = DownloadManager::GetInstance();
  std::vector<ui::LPARAM> pauseAnswers_;
  std::string expected_;
};

TEST_P(PauseTest, AClickHoldsOnlyItsOwnRun) {
  const PauseCase& c = GetParam();
  Publish(1, "1020304_1_2");
  StartPass();
  switch (c.moment) {
    case Moment::kBeforeFirstByte:
      ASSERT_TRUE(RunUntilType(kDownloadFilesState));
      break;
    case Moment::kDuringTransfer:
    case Moment::kRunAbandoned:
      ASSERT_TRUE(RunUntil([&] { return InDownload() && manager_.downloadedBytes > 0; }));
      ASSERT_LT(manager_.downloadedBytes, manager_.totalBytes);
      break;
    case Moment::kAfterLastByte:
      // The file's result is in; the state moves on at the next heartbeat.
      ASSERT_TRUE(RunUntil([&] {
        return InDownload() && manager_.downloadedBytes > 0 && manager_.ActiveCount() == 0 &&
               manager_.PendingCount() == 0 && manager_.VerifyingCount() == 0;
      }));
      break;
    case Moment::kDuringApply:
      ASSERT_TRUE(RunUntilType(kApplyUpdateState));
      break;
  }

  // The click, answered with the pause as it now stands.
  TogglePauseTask();
  ASSERT_EQ(pauseAnswers_.size(), 1u);
  EXPECT_EQ(pauseAnswers_[0], c.pauseTakes ? 1 : 0);
  EXPECT_EQ(manager_.IsPaused(), c.pauseTakes);
  if (c.pauseTakes) {
    // A held run stays where it is.
    const int64_t held = manager_.downloadedBytes;
    for (int i = 0; i < 30; ++i) {
      data_.UpdateState();
      manager_.Update();
    }
    EXPECT_TRUE(InDownload());
    EXPECT_LE(manager_.downloadedBytes, held + 256 * 1024) << "only bytes already in flight";
    if (c.moment == Moment::kRunAbandoned) {
      // The run ends under the pause (the player's re-check, a failure).
      StartPass();
      ASSERT_EQ(pauseAnswers_.size(), 2u) << "the pause ended with its run";
      EXPECT_EQ(pauseAnswers_[1], 0);
    } else {
      TogglePauseTask();
      ASSERT_EQ(pauseAnswers_.size(), 2u);
      EXPECT_EQ(pauseAnswers_[1], 0);
    }
  }
  EXPECT_FALSE(manager_.IsPaused());
  ASSERT_TRUE(RunToTheEnd());

  // The next run, a new build, goes through without a click.
  const size_t answers = pauseAnswers_.size();
  Publish(2, "1020304_1_3");
  StartPass();
  ASSERT_TRUE(RunUntilType(kDownloadFilesState));
  EXPECT_FALSE(manager_.IsPaused());
  ASSERT_TRUE(RunToTheEnd());
  EXPECT_EQ(pauseAnswers_.size(), answers);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, PauseTest,
    testing::Values(PauseCase{"BeforeTheFirstByte", Moment::kBeforeFirstByte, true},
                    PauseCase{"DuringTheTransfer", Moment::kDuringTransfer, true},
                    PauseCase{"AfterTheLastByte", Moment::kAfterLastByte, false},
                    PauseCase{"DuringTheApply", Moment::kDuringApply, false},
                    PauseCase{"AcrossTwoRuns", Moment::kRunAbandoned, true}),
    [](const testing::TestParamInfo<PauseCase>& info) { return std::string(info.param.label); });

}  // namespace
