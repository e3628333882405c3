// Moves the downloaded files of a run to where they belong. Game track: into
// the game folder. Launcher track: into the launcher folder, except the
// launcher's own executable, the browser-runtime files and the fonts, which
// wait in the update folder for the hand-over at exit. On success the
// track's pending version map becomes its current one. Game files are moved
// into place (renamed where the folders share a file system), the
// launcher's own files are copied.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/state.h"

// What the launcher apply does with one key of its update map.
enum class LauncherKeyKind {
  kExecutable,  // "launcher.exe": the hand-over puts it in place
  kBrowser,     // begins with "cef": listed in "cef_update.txt"
  kFont,        // ends with ".ttf": listed in "font_update.txt"
  kCopy,        // copied into the launcher folder now
};
LauncherKeyKind ClassifyLauncherKey(const std::string& key);

// The folder the apply puts a key's file in, or "" for a key whose file
// stays in the update folder (or a game key without a game folder).
std::string PlacementFolderOf(UpdateTrack track, const std::string& key);
// True when an apply of the track began and never finished: files of its
// run may be in place already, their staged copies gone.
bool ApplyWasInterrupted(UpdateTrack track);
// The track's apply is over: its files are in place and its map promoted.
void RemoveApplyMark(UpdateTrack track);
// The run an interrupted apply stands for is complete (its map promoted, or
// every file found as published): its mark goes, and so do the folders in
// the update folder it emptied, which no later run revisits (a file it
// placed belongs to no later run: a first install's repair finds it in
// place).
void EndInterruptedApply(UpdateTrack track);
// Copies the track's pending version map over its map file, then reads the
// version texts from the map now in force (what the settings and the main
// window show); every promotion goes through here. False when the copy
// failed (a read-only file, a full disk): the pending file, the old map and
// the texts stay.
bool PromotePendingMap(UpdateTrack track);

// The game key whose file is placed under a second name as well.
inline constexpr char kUnityResourcesKey[] = "KELD_Data/Resources/unity_default_resources";
inline constexpr char kUnityResourcesCopy[] = "KELD_Data/Resources/unity default resources";
inline constexpr char kApplyFailed[] = "Apply Failed";

// Moving files into place looks at a stop in every loop over the run's keys
// or folders and inside a copy: a stopped apply reports neither success nor
// failure and does nothing more that only a finished apply needs (no flush
// is started). Its mark stays and its map is not promoted, so the next
// start re-checks the run, finishes it and flushes then. A launcher apply
// that is stopped or fails leaves pending only what was pending before it.
class ApplyUpdateState : public State {
 public:
  // placedAlready: keys whose files an interrupted apply of this track put
  // in place, as the download step found them (hashed there, not again).
  explicit ApplyUpdateState(UpdateTrack track, std::set<std::string> placedAlready = {})
      : State(track), placedAlready_(std::move(placedAlready)) {}

  StateType GetType() const override { return kApplyUpdateState; }
  void Enter(State* previous) override;
  void Update() override;
  void Exit(State*) override {}

  void ApplyLauncherUpdate();
  void ApplyGameUpdate();

 private:
  void Fail(const std::string& failedKeys);

  std::set<std::string> placedAlready_;
};
