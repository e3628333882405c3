#include "update/enter_game_state.h"

#include <filesystem>

#include "app/launcher_data.h"
#include "app/util/md5.h"
#include "kit/base/thread.h"
#include "kit/windows/window_registry.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/tick.h"
#include "update/download_manager.h"
#include "update/file_placement.h"
#include "update/self_update.h"
#include "update/state_machine.h"
#include "update/version_map.h"

uint32_t EnterGameState::refreshBase = 0;
uint32_t EnterGameState::updateBase = 0;
uint32_t EnterGameState::trackBase = 0;

namespace {

constexpr char kGidFile[] = "gid.txt";
constexpr char kSaveFolder[] = "save";

// Moves the launcher's "save/gid.txt" into the game's "save" folder. A
// missing file or a failed copy leaves things as they are.
void MoveGidFile(const std::string& gameFolder) {
  const std::string source = std::string(kLauncherFolder) + kSaveFolder + "/" + kGidFile;
  if (!std::filesystem::is_regular_file(source)) return;
  if (PlaceFile(std::string(kLauncherFolder) + kSaveFolder, gameFolder + kSaveFolder, kGidFile,
                kGidFile)) {
    platform::RemoveFile(source);
  }
}

}  // namespace

uint32_t PeriodFromMinutes(int32_t minutes, uint32_t fallbackMs) {
  return minutes >= 1 && minutes <= 99 ? static_cast<uint32_t>(minutes) * 60000u : fallbackMs;
}

uint32_t GameTick() { return platform::GetTickCount() % 2147483647u; }

bool MakeGameExecutableRunnable(const std::string& gameFolder) {
  const std::string path = gameFolder + kGameExeName;
  std::error_code error;
  return !std::filesystem::is_regular_file(path, error) || platform::MakeFileRunnable(path);
}

void RefuseGameStart(GameRefusal why) {
  LauncherData& data = LauncherData::GetInstance();
  data.startGameRequested = false;
  if (why == GameRefusal::kCannotRun) {
    data.ShowGameCannotRunBox(ui::kNoWindow);
  } else {
    data.ShowInvalidGameFolderBox(ui::kNoWindow);
  }
}

void EnterGameState::Enter(State*) {
  LauncherData& data = LauncherData::GetInstance();
  NotifyStateUi(WM_REFRESH_UI, 0, 0);
  result = 0;
  const ServiceConfig config = data.serviceConfig.Get();
  refreshPeriod = PeriodFromMinutes(config.RefreshInterval, kDefaultRefreshPeriodMs);
  updatePeriod = PeriodFromMinutes(config.UpdateInterval, kDefaultUpdatePeriodMs);
  trackWindow = updatePeriod + 60000;
  const uint32_t now = GameTick();
  updateBase = now;
  trackBase = now;

  const bool updateWaiting =
      data.launcherReplaced || data.cefUpdatePending || data.fontUpdatePending;
  if (updateWaiting && data.promptLauncherUpdate) {
    data.promptLauncherUpdate = false;
    NotifyStateUi(WM_SHOW_MAIN, 0, 0);
    data.ShowMsgBox(ui::kNoWindow, "STRING_UPDATE_NOTICE", "STRING_UPDATE_LAUNCHER",
                    "STRING_CANCEL", "STRING_CONFIRM", &EnterGameState::OnLauncherUpdateResult);
    return;
  }
  if (data.startGameRequested) StartGame();
}

void EnterGameState::StartGame() {
  LauncherData& data = LauncherData::GetInstance();
  const std::string gameFolder = GameFolder(data);
  std::string md5;
  uint32_t size = 0;
  if (gameFolder.empty() || !ComputeFileMd5(gameFolder + kGameMapFile, md5, size)) {
    data.ShowNoticeBox(ui::kNoWindow, "STRING_ERROR_CHECK_GAME_FAILED");
    return;
  }
  // An executable this run's apply placed on a mount that ignores modes
  // has no run bits, and one on a "noexec" mount has them and still cannot
  // run: the player learns why here, not by a window that comes back at
  // every click.
  if (!MakeGameExecutableRunnable(gameFolder)) {
    RefuseGameStart(GameRefusal::kCannotRun);
    return;
  }
  MoveGidFile(gameFolder);
  NotifyStateUi(WM_HIDE_MAIN, 0, 0);
  data.LaunchGame(md5);
}

void EnterGameState::Update() {
  LauncherData& data = LauncherData::GetInstance();
  const uint32_t now = GameTick();
  if (now - refreshBase >= refreshPeriod) {
    refreshBase = now;
    NotifyStateUi(WM_REFRESH_CONTENT, 0, 0);
  }
  if (now - updateBase >= updatePeriod) {
    updateBase = now;
    data.startGameRequested = false;
    nbase::ThreadManager::PostTask(kWorkerThreadId, StartLauncherTrackTask);
    return;
  }
  if (now - trackBase < trackWindow) {
    DownloadManager& manager = DownloadManager::GetInstance();
    // Taken off first: a post that fails loses its event.
    if (!manager.trackQueue.empty()) {
      const std::string event = std::move(manager.trackQueue.front());
      manager.trackQueue.pop_front();
      manager.PostJson(event);
    }
  }
}

void EnterGameState::OnLauncherUpdateResult(int32_t answer) {
  if (answer != 1) return;
  LauncherData& data = LauncherData::GetInstance();
  const ui::WindowHandle main = data.MainWindow();
  if (main == ui::kNoWindow || !ui::IsWindow(main)) return;
  const bool replaced = data.launcherReplaced.exchange(false);
  // Closing the main window ends the program; the hand-over it starts now
  // is the only one of this exit.
  ui::SendMessage(main, WM_EXIT_MAIN, 0, 0);
  StartSelfUpdate(std::string("./") + kLauncherExeName, replaced);
}

bool LauncherData::LaunchGame(const std::string& argument) {
  const std::string folder = GameFolder(*this);
  platform::SpawnFailure failure = platform::SpawnFailure::kNotFound;
  const bool started =
      !folder.empty() &&
      platform::SpawnDetached({folder + kGameExeName, argument.empty() ? "empty" : argument},
                              setting.Get().gamePath, &failure);
  // Hidden to the tray with no game running would leave the player with no
  // sign of either: the window comes back.
  if (!started) NotifyStateUi(WM_SHOW_MAIN, 0, 0);
  // A game that is there and that the system will not run (a format it
  // does not know, a "#!" line naming a missing interpreter) would fail so
  // at every click: the play ends in the box that says so. A missing one
  // fails silently; the next check fetches it.
  if (!started && failure == platform::SpawnFailure::kCannotRun) RefuseGameStart(GameRefusal::kCannotRun);
  return started;
}
