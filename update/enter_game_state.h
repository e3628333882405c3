// The idle state every run ends in. On entry it asks once about a launcher
// update that waits, or, when the player asked to play, checks the game's
// version map and whether its executable can run, moves "gid.txt" into the
// game's "save" folder, hides the launcher to the tray and starts the game.
// Then its timers refresh the window's content, re-run the launcher track
// and post the queued tracking events, one per heartbeat.
#pragma once

#include <cstdint>
#include <string>

#include "app/state.h"

inline constexpr uint32_t kDefaultRefreshPeriodMs = 28800000;  // 8 hours
inline constexpr uint32_t kDefaultUpdatePeriodMs = 43200000;   // 12 hours

// minutes × 60000 for 1 to 99 minutes, else fallbackMs.
uint32_t PeriodFromMinutes(int32_t minutes, uint32_t fallbackMs);

class EnterGameState : public State {
 public:
  EnterGameState() : State(kGameTrack) {}

  StateType GetType() const override { return kEnterGameState; }
  void Enter(State* previous) override;
  void Update() override;
  void Exit(State*) override {}

  // The answer of the launcher-update box (thread 0).
  static void OnLauncherUpdateResult(int32_t answer);

  uint32_t refreshPeriod = kDefaultRefreshPeriodMs;
  uint32_t updatePeriod = kDefaultUpdatePeriodMs;
  uint32_t trackWindow = kDefaultUpdatePeriodMs + 60000;

  // Time bases shared by every instance for the life of the process.
  static uint32_t refreshBase;
  static uint32_t updateBase;
  static uint32_t trackBase;

 private:
  void StartGame();
};

// The game's tick: the system tick count modulo 2147483647.
uint32_t GameTick();

// Makes the game executable in gameFolder runnable where the system says it
// is not, by giving it the run bits it lacks, without fetching it again;
// false when it still cannot be run (a folder that refuses the change, a
// mount that ignores modes, a "noexec" mount). A missing one is no
// candidate.
bool MakeGameExecutableRunnable(const std::string& gameFolder);

// Why a play request ends without the game.
enum class GameRefusal {
  kFolderTakesNoFiles,  // the game folder cannot take the update's files
  kCannotRun,           // the game cannot be run from the game folder
};
// The play request ends without the game, in the box the game button shows
// for such a game folder.
void RefuseGameStart(GameRefusal why);
