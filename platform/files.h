// Files and folders: whole-file reads, atomic writes, folder listing and
// free space. Paths are UTF-8 with "/" separators.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform {

// Every descriptor opened here is close-on-exec: a process that another part
// of the program starts (the browser runtime starts its own helpers)
// inherits none of them, so it never keeps a removed download's space in use
// nor holds a file open for writing that is then to be started.

// A file created, or emptied, for writing. Nothing is buffered: a write that
// fails (a full disk) fails at once.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { Close(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Closes what was open, then creates or truncates path; false when it
  // cannot be opened for writing (a folder, a missing folder level).
  bool Create(const std::string& path);
  // Closes what was open, then opens path to go on writing after its first
  // size bytes (anything after them is cut off); false when it cannot be
  // opened for writing or holds fewer bytes.
  bool Continue(const std::string& path, uint64_t size);
  // Writes every byte; false when not open or a write failed.
  bool Write(const void* data, size_t size);
  // False when the close reported an error (bytes the file system had not
  // yet placed); true when nothing was open.
  bool Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A file open for reading.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile() { Close(); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool Open(const std::string& path);
  // Up to size bytes: how many were read, 0 at the end, -1 on a read error
  // (a folder reads as an error).
  int64_t Read(void* data, size_t size);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A stdio stream reading bytes, for a library that reads through FILE*
// (the skin archive); null when path cannot be opened.
std::FILE* OpenReadStream(const std::string& path);

// A socket opened so, for a library that lets its caller open them (libcurl);
// -1 on failure.
int OpenSocket(int family, int type, int protocol);
// Runs open and makes every descriptor that appeared meanwhile close-on-exec:
// for a library that opens descriptors of its own and offers no way to have
// them so (libcurl's wake-up pair of a multi handle).
void MarkOpenedCloseOnExec(const std::function<void()>& open);

// Reads every byte of a regular file. False when it cannot be opened, is not
// a regular file (a folder) or a read fails; data is then untouched.
bool ReadWholeFile(const std::string& path, std::string& data);

// How far an atomic write got.
enum class WriteOutcome {
  kNotWritten,  // the old file stands
  kDurable,     // the new file is in place and on disk
  // The new file is in place, so every reader sees it from now on, but its
  // folder could not be flushed: a crash may still bring the old one back.
  kInPlaceNotFlushed,
};

// Writes a file so that a crash or a full disk leaves either the old file or
// the new one: the bytes go to a temporary file in the target's folder, are
// flushed to disk and renamed over the target. Abandoned (and the temporary
// file removed) when destroyed without a successful Commit.
//
// The temporary file is ".<name>.tmp" beside the target, locked (flock) for
// as long as the writer has it; a second writer of the same target at the
// same time takes ".<name>.tmpXXXXXX" instead. A crash leaves the temporary
// file unlocked: the next write of the same target takes it over (so it is
// gone once that write ends), and RemoveInterruptedWrites removes any of a
// target's.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Creates the temporary file beside target; false when the folder does not
  // exist or is not writable.
  bool Open(const std::string& target);
  bool Write(const void* data, size_t size);
  // Flushes and renames over the target. The new file takes mode when given,
  // else the mode of the file it replaces, else 0644. False also when the
  // rename could not be flushed to disk: the new file is then in place, but
  // nothing may rely on it yet.
  bool Commit(mode_t mode = 0);
  // Commit, telling a new file in place but not flushed from none.
  WriteOutcome Place(mode_t mode = 0);
  void Abandon();

 private:
  int fd_ = -1;
  bool failed_ = false;
  std::string target_;
  std::string temp_;
};

// Removes the temporary files that interrupted atomic writes of the named
// files (names in folder, without "/") left there; a file a live writer
// holds is left alone, and so is anything the launcher did not write.
void RemoveInterruptedWrites(const std::string& folder, const std::vector<std::string>& names);

// The one way the launcher writes a whole file (settings, lists, maps).
bool WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode = 0);
// The same, for a caller whose state follows what is in place (what the
// next reader or the next start sees), flushed or not.
WriteOutcome PlaceFileAtomic(const std::string& path, std::string_view data, mode_t mode = 0);

// Copies source over target (created or replaced) atomically, as above, so a
// running executable can be replaced too. The target keeps its own mode when
// it existed, else takes the source's; a name ending in ".exe" is always
// made runnable where it is readable. False when anything failed; the target
// is then unchanged, or new but not known to be on disk (its folder's flush
// failed). A set cancel flag ends the copy between two chunks, with false and
// the target unchanged: a large file never holds up a stop.
bool CopyFileAtomic(const std::string& source, const std::string& target,
                    const std::atomic<bool>* cancel = nullptr);

enum class MoveResult { kMoved, kOtherFileSystem, kFailed };
// Puts source in place of target (created or replaced) by renaming it, when
// both lie on one file system. The source's bytes must be on disk already
// (FlushFileSystemOf), so that a crash leaves the whole new file at target
// or the old one, never a part. The target gets the mode CopyFileAtomic
// would give it. The rename is durable once the target's folder was synced
// (SyncFolder), which a caller placing many files does once per folder,
// before it writes anything that relies on them. kOtherFileSystem and
// kFailed leave the target unchanged and the source where it was.
MoveResult RenameFlushedFile(const std::string& source, const std::string& target);
// Writes every byte and name waiting for the file system that holds path
// to disk: one flush for many files instead of one each.
bool FlushFileSystemOf(const std::string& path);
// Starts writing the file's bytes to disk and returns without waiting for
// it, so that a later flush of the file finds little left to write.
void StartWriteBack(const std::string& path);
// Makes the names created, replaced or removed in folder durable; false
// when the flush failed (an I/O error, a full disk): those names may be lost
// in a crash. A file system that cannot flush a folder at all counts as done.
bool SyncFolder(const std::string& folder);
// Deletes a file or symbolic link; true when it is gone afterwards.
bool RemoveFile(const std::string& path);

// Removes the folders on the way from each of paths up to top that are
// empty, deepest first: what taking a folder's last files away leaves. top
// itself stays, and so does every folder that still holds anything (its
// removal fails) and every folder off those ways. A path not under top, or
// with an empty, "." or ".." name below it, is passed over. A folder that
// cannot be removed is no failure: nothing is reported.
void RemoveEmptiedFolders(const std::string& top, const std::vector<std::string>& paths);

// Creates one folder level; true when it exists afterwards.
bool MakeDirectory(const std::string& path);
// Creates every missing level of path (0755 each, or mode); true when the
// folder exists afterwards.
bool MakeDirectories(const std::string& path, mode_t mode = 0755);
enum class FolderUse {
  kTakesFiles,
  kTakesNoFiles,  // not writable: a read-only mount, a file in the way
  kRunsNoFiles,   // writable, but a program placed there cannot be run
};
// Whether files can be written in the folder path: it exists or can be
// created, and a file can be made in it. With runFiles, also whether a
// program placed there can be run: the folder's mount is not mounted
// "noexec", and a file made there with the run bits is runnable to this
// process (the system's answer, access X_OK). The check leaves nothing
// behind: its file is removed, and so are the folder levels it created when
// the folder is refused.
FolderUse CheckFolder(const std::string& path, bool runFiles);
// CheckFolder without the run check: true for kTakesFiles.
bool CanWriteInFolder(const std::string& path);
// True when path is a regular file (or a link to one) that opens for reading.
bool CanOpenFileForReading(const std::string& path);
// True when path is a regular file without every run bit a placed ".exe"
// gets (its owner's, and those of whoever may read it): by the mode alone,
// since root may run a file with any run bit.
bool LacksRunBits(const std::string& path);
// Gives path those run bits, keeping its other mode bits; false when the
// change is refused or did not take (a mount with fixed modes that answers
// success and changes nothing): the file is looked at again after it.
bool AddRunBits(const std::string& path);
// True when this process may run the regular file path: the system's
// answer (access X_OK), not the mode bits. A file runnable by its owner
// alone (0744 on a mount with fixed modes) runs; one with every run bit on
// a "noexec" mount does not.
bool CanRunFile(const std::string& path);
// CanRunFile, after giving path the run bits it lacks when it cannot be run
// as it is; false when it still cannot (a mount that refuses or ignores the
// change, a "noexec" mount) or is no regular file.
bool MakeFileRunnable(const std::string& path);
// True for a folder (a symbolic link to a folder counts).
bool IsDirectory(const std::string& path);

enum class EntryKind { kFile, kDirectory, kOther };
struct DirectoryEntry {
  std::string name;
  // kFile: a regular file, or a link to one. kDirectory: a real folder, never
  // a link (so a walk cannot loop). kOther: links to folders, devices,
  // pipes, sockets and broken links.
  EntryKind kind;
};
// The entries of a folder without "." and "..", sorted by name (byte
// order) so that walks are the same on every machine. False when the folder
// cannot be opened.
bool ListDirectory(const std::string& path, std::vector<DirectoryEntry>& entries);

// The absolute current folder, without a trailing "/"; empty on failure.
std::string CurrentDirectory();

// Size and space available to this user of the file system holding path, or
// of its nearest existing ancestor when path does not exist yet. path must be
// absolute.
bool GetDiskSpace(const std::string& path, uint64_t& total, uint64_t& available);

}  // namespace platform
