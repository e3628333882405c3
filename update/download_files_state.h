// Downloads every file of the track's update map into the update folder,
// each checked against its MD5, then hands over to the apply step. The state
// counts only the downloads it queued itself, and cancels what is left of
// them when it stops being current, so no later run ever counts or applies
// a stale transfer. The staged file of a download it could not finish is
// removed: a partial file must never reach the hand-over. What an earlier
// run of the same update left whole (staged, or placed by an apply cut
// short) is checked first and not fetched again.
#pragma once

#include <set>
#include <string>

#include "app/state.h"

class DownloadFilesState : public State {
 public:
  explicit DownloadFilesState(UpdateTrack track) : State(track) {}
  ~DownloadFilesState() override;

  StateType GetType() const override { return kDownloadFilesState; }
  void Enter(State* previous) override;
  void Update() override;
  void Exit(State* next) override;
  void OnFileDownloaded(int32_t code, std::string name, std::string message) override;

  int32_t fileCount = 0;  // entries of the update map when entered
  int32_t doneCount = 0;  // downloads of this run that succeeded

 private:
  void CancelRemaining();

  std::set<std::string> waiting_;  // keys queued by this run, not yet answered
  // Keys an interrupted apply had placed already: the apply keeps them.
  std::set<std::string> placedAlready_;
};
