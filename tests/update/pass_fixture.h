// The engine fixture with a game folder whose path has blanks, the run
// flags reset, and heartbeats driven by hand.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "app/util/md5.h"
#include "tests/update/engine_fixture.h"

namespace pass_test {

inline FileInfo InfoOf(const std::string& bytes) {
  Md5 md5;
  md5.Update(bytes.data(), bytes.size());
  md5.Final();
  return FileInfo{md5.HexDigest(), static_cast<uint32_t>(bytes.size())};
}

class PassTest : public engine_test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    gameFolder_ = std::filesystem::path(game_.path()) / "Program Files" / "Vandrel Online";
    std::filesystem::create_directories(gameFolder_);
    data_.setting.Update([&](LauncherSetting& s) { s.gamePath = gameFolder_.string(); });
    data_.launcherReplaced = false;
    data_.cefUpdatePending = false;
    data_.fontUpdatePending = false;
    data_.promptLauncherUpdate = false;
    data_.startGameRequested = false;
  }

  // Heartbeats (the state's Update, then the transfer pump) until done
  // holds; bounded so a broken build cannot hang.
  template <typename Done>
  bool RunUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      data_.UpdateState();
      DownloadManager::GetInstance().Update();
    }
    return true;
  }
  bool RunUntilType(StateType type) {
    return RunUntil([&] { return CurrentType() == type; });
  }

  std::filesystem::path gameFolder_;
};

}  // namespace pass_test
