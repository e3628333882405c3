// A test seam for crash safety: named points in the update and file code
// where a test can make the process end at once, as a kill or a power cut
// would there. Nothing is armed unless a test program calls ArmCrashPoint;
// the launcher never does, so in its runs a point is one comparison. A point
// can be armed for its Nth pass (a benchmark ends an apply with half of many
// files placed).
//
// The points:
//   "download"       a file download has written part of its file
//   "copy"           an atomic copy has written part of a file larger than
//                    one chunk, not yet renamed over its target
//   "placed"         an apply has put one file in place (its staged copy
//                    gone) and not yet the next one
//   "lists-written"  a launcher apply has written its pending lists and not
//                    yet promoted its map
//   "applied"        a launcher update was applied (map promoted, lists
//                    written); its hand-over has not started
//   "handover-wait"  the hand-over waits for the launcher to end
//   "replaced"       the hand-over has put the new executable in place and
//                    not yet removed the staged one
//   "browser-file"   the hand-over has placed the first file of the browser
//                    list and not yet removed its staged source
//   "recheck"        a start has checked one staged or placed file of an
//                    interrupted run, and not yet the others
//   "candidate"      a start has looked for one file an earlier run left
//                    (staged or placed), and not yet for the others
//   "hash"           a hashing that a stop can end (the re-check, the
//                    repair) has read one chunk of a file larger than that
//   "listed"         a walk that a stop can end (the repair's) has listed
//                    one folder of a tree, and not yet the others
//   "leftovers"      an apply has cleared what interrupted writes left in
//                    one folder, and not yet in the others
//   "hashed"         an MD5 worked out on a thread of its own (a
//                    download's) has taken in every byte, and not yet said
//                    it is done
//
// A point can also be armed to run an action instead (a stop point): a test
// asks for the launcher's end at that very moment, as a player's close or
// SIGTERM would, and sees that the step in progress gives up at once.
//
// Failure points make a flush report the I/O error that no test can cause
// on a healthy disk, or a folder refuse what root may always do:
//   "sync-folder"        a folder's flush (the names renamed into it)
//   "flush-file-system"  the flush of a whole file system
//   "write-in-folder"    the check that a folder takes files (CanWriteInFolder)
//                        finds it read-only, as on a read-only mount
//   "promote-map"        an apply's pending version map cannot be copied over
//                        the current one, as when that one file is read-only
//                        or the disk is full
//   "pending-map"        the store of a run's pending version map fails, as
//                        in a folder that takes no file
//   "write-list"         a JSON string list (a pending list) cannot be
//                        written, as on a full disk
//   "write-file"         a file written as it arrives (a download's) takes
//                        no more bytes and its close fails, as on a full disk
//   "set-run-bits"       a file's run bits cannot be set (AddRunBits), as
//                        on a mount that keeps no file modes
//   "ignore-modes"       a change of a file's mode answers success and
//                        changes nothing (AddRunBits, the mode an apply or a
//                        copy gives the file it places), as on a FAT or NTFS
//                        mount with fixed modes mounted "quiet"
//   "no-mode-changes"    every mode change of the file layer fails with
//                        ENOSYS, as on a file system without modes (a FUSE
//                        FAT mount)
//   "noexec"             files cannot be run, as on a mount mounted
//                        "noexec": CanRunFile and the folder check
//                        (CheckFolder) refuse, and starting a program fails
//                        with EACCES; armed for one file, only that file
//   "copy-file"          a copy (CopyFileAtomic) cannot write its target, as
//                        in a folder that refuses the file or on a full disk;
//                        armed for one target, only copies onto that file
//                        fail (a font's copy into the launcher folder, its
//                        copy into the font folder going through)
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Ends the process with SIGKILL when the point named so is armed and reached
// for the pass it was armed for, after one line "crash point: <name>" on
// stderr. No effect otherwise.
void CrashPoint(const char* name);

// Test programs only: arms one point (empty: none), which ends the process
// the pass-th time it is reached.
void ArmCrashPoint(const std::string& name, int pass = 1);
// Test programs only: the first time the named point is reached, runs
// action on the thread that reached it, then goes on (empty name: none).
void ArmStopPoint(const std::string& name, std::function<void()> action);

// True while the named failure point is armed, for every subject or for
// this one (a file's path, however spelled): the caller then fails as the
// real operation would.
bool FailurePoint(const char* name, std::string_view subject = {});
// Test programs only: arms one failure point (empty: none), for every
// subject, or only for the one given.
void ArmFailurePoint(const std::string& name, const std::string& subject = "");
// Test programs only: from now on (and from zero) counts how often each
// failure point is reached, armed or not, so a test sees which flushes a
// step did; false stops counting.
void CountFailurePoints(bool on);
// How often the named failure point was reached since CountFailurePoints.
int FailurePointReached(const std::string& name);

}  // namespace platform
