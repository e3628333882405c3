// The self-update hand-over. The launcher copies its executable to
// "launcher_temp.exe" and starts that copy with the mode "replace"; the copy
// waits for the launcher to end, puts the new executable in place, applies
// the pending browser-runtime and font lists, optionally starts the launcher
// again and deletes itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

inline constexpr char kLauncherExeName[] = "launcher.exe";
inline constexpr char kLauncherTempExeName[] = "launcher_temp.exe";

// Starts the hand-over process from launcherFolder (the launcher folder, the
// current directory in the launcher). restartTarget is started at the end
// when not empty. At most one hand-over is started per process: false when
// one was started before, or when the copy could not be started.
bool StartSelfUpdate(const std::string& restartTarget, bool launcherReplaced,
                     const std::string& launcherFolder = ".");
bool HandOverStarted();
void ResetHandOverForTesting();

// The argv of the hand-over, the program path first.
std::vector<std::string> HandOverCommandLine(const std::string& restartTarget,
                                             bool launcherReplaced);

// How the hand-over process waits and what it calls; the defaults are the
// real ones, tests shorten the waits.
struct HandOverOptions {
  int settleMs = 4000;           // let the launcher that started us end
  int lockWaitLimitMs = 30000;   // then wait this long at most for its lock
  int lockPollMs = 100;
  // True while the old launcher still holds the single-instance lock.
  std::function<bool()> oldLauncherRunning;
  // Applies "font_update.txt" (the font installation's own step).
  std::function<void()> applyFontUpdate;
  std::function<void(int ms)> sleep;  // empty: a real sleep
};

// A name of the pending lists ("cef_update.txt", "font_update.txt") is
// handed over or installed only when the applied launcher map (the one a
// finished apply promoted) names it with its staged file's MD5, as the new
// executable is: the lists are written before the map is promoted, so an
// apply that failed or crashed between the two leaves names that were never
// applied. This takes them out of both lists (a list left empty goes); their
// staged files stay for the next run's re-check to reuse. Runs at start
// before the fonts are set up, and in the hand-over. A list that could not
// be rewritten (a full disk) is false in the answer: nothing may act on it
// then, and a later start or hand-over cleans it.
struct AppliedLists {
  bool cef = true;   // "cef_update.txt" names only applied files, or is gone
  bool font = true;  // the same for "font_update.txt"
};
AppliedLists DropUnappliedListNames(const std::string& launcherFolder = ".");

// At start, what a hand-over that did not run, or was killed, left in the
// update folder of launcherFolder, so that the next hand-over (at the
// restart question or at exit) finishes it: each list with applied files
// still staged (DropUnappliedListNames first), and a staged executable that
// the applied launcher map names and that is not in place yet. Any other
// staged executable stays for the re-check, never installed, unless it is
// in place already; lists with nothing staged go.
// When nothing is pending, "launcher_temp.exe" of a killed hand-over goes.
// What interrupted writes of the executables, the launcher map files and
// the lists left is removed as well.
struct PendingHandOver {
  bool launcherReplaced = false;
  bool cefUpdatePending = false;
  bool fontUpdatePending = false;
};
PendingHandOver ResumeInterruptedHandOver(const std::string& launcherFolder = ".");

// The lists' part of that: DropUnappliedListNames, then each list is
// pending when it still names staged files (a list with none goes);
// launcherReplaced stays false. A launcher apply runs it too once its map
// is promoted, so that names an earlier apply of the same session listed
// but never finished set no flag and are never handed over.
PendingHandOver PendingLists(const std::string& launcherFolder = ".");

// The hand-over's work in launcherFolder, everything but deleting itself.
// The new executable is copied only when the applied launcher map names it
// with its MD5, and the lists are applied after DropUnappliedListNames.
// The restart target, when given, is started from launcherFolder: a
// relative name is found there, never in PATH.
void RunHandOver(const std::string& source, const std::string& target,
                 const std::string& restartTarget, const HandOverOptions& options,
                 const std::string& launcherFolder = ".");

// Moves the files of "cef_update.txt" from the update folder into the
// launcher folder. The list is deleted when every file was placed, else
// rewritten with only the names that failed. False when any failed.
bool ApplyCefUpdate(const std::string& launcherFolder = ".");

// Deletes the running copy when it is "launcher_temp.exe" (never the
// launcher itself) and ends the process with code 0.
[[noreturn]] void SelfDelete();

// The "replace" mode of the entry: RunHandOver, then SelfDelete.
[[noreturn]] void RunReplaceMode(const std::string& source, const std::string& target,
                                 const std::string& restartTarget,
                                 const HandOverOptions& options);
