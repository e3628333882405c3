// Placing a downloaded file: fromFolder/sourceKey is copied atomically over
// toFolder/targetKey, the target's missing folders created first. Keys are
// version-map keys ("/" separators); a key that fails the shared check for
// outside paths places nothing and counts as a failure.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// The browser-runtime list in the update folder: a JSON string list of the
// keys whose downloaded files wait there for the hand-over (the font list is
// the font installation's).
inline constexpr char kCefListName[] = "cef_update.txt";

// Downloads wait in the update folder, each at its version-map key, until
// they are applied: the update folder + "/" + key, a "\" in the key taken
// as "/" as it is when the file is placed.
std::string UpdateFolderPath(const std::string& key);

// A set cancel flag ends a copy between two chunks (false, target unchanged).
bool PlaceFile(const std::string& fromFolder, const std::string& toFolder,
               const std::string& sourceKey, const std::string& targetKey,
               const std::atomic<bool>* cancel = nullptr);

// Moves the files of one apply into place: each by a rename where its source
// and target lie on one file system, else by an atomic copy after which the
// source is removed. Either way the target is the whole new file or the old
// one after a crash: the staged bytes are flushed before any rename, in one
// flush of their file system (FlushStaged), instead of one per file. The
// renames become durable in one sync per target folder (SyncMovedFolders),
// which must run, and succeed, before anything that relies on the files is
// written. A set cancel flag ends a copy between two chunks.
class FileMover {
 public:
  explicit FileMover(const std::atomic<bool>* cancel = nullptr) : cancel_(cancel) {}

  // Before the first Move: the staged files in fromFolder reach the disk.
  // False when that flush failed: staged bytes may not be on disk, and
  // nothing may be placed from them.
  bool FlushStaged(const std::string& fromFolder);
  // fromFolder/sourceKey over toFolder/targetKey, the target's missing
  // folders created first; the source is gone when this returns true and
  // stays when it returns false (a failure, or the cancel flag).
  bool Move(const std::string& fromFolder, const std::string& toFolder,
            const std::string& sourceKey, const std::string& targetKey);
  // A file that an interrupted apply renamed into place: its folder is
  // synced with the others, since that rename may never have reached the disk.
  void KeepPlaced(const std::string& toFolder, const std::string& key);
  // Syncs each folder that received a rename once; unsynced gets the keys
  // whose folder could not be synced, in key order (empty: all durable).
  // False when the cancel flag ended it between two folders: what was not
  // synced then is unknown, and nothing may rely on those files yet.
  bool SyncMovedFolders(std::vector<std::string>& unsynced);

 private:
  const std::atomic<bool>* cancel_;
  bool flushed_ = false;
  std::map<std::string, std::vector<std::string>> keysByFolder_;
};

// Where an interrupted apply may have put the key's file already: the
// target in toFolder, when the key's staged file is gone and the target has
// the expected size. Empty otherwise. Its MD5 decides.
std::string PlacedCandidate(const std::string& toFolder, const std::string& key, uint32_t size);
// True when path is a regular file of the size a version map records (a
// 32-bit count: larger files are recorded modulo 2^32).
bool IsFileOfMapSize(const std::string& path, uint32_t size);

// Where the key's download waits in updateFolder (a "\" taken as "/").
std::string StagedPath(const std::string& updateFolder, const std::string& key);

// Once staged files of these keys left updateFolder (placed, or handed
// over): the folders there that held only them go, deepest first. A folder
// that still holds anything stays (a file a pending list names, a partial
// download, a file not ours), and so does updateFolder itself.
void RemoveEmptiedStagingFolders(const std::string& updateFolder, const std::set<std::string>& keys);

// The names of a pending list in updateFolder ("cef_update.txt",
// "font_update.txt") whose files still wait there: safe names only, in key
// order, without repeats. Empty when the list cannot be read.
std::set<std::string> StagedNames(const std::string& updateFolder, const std::string& listName);

// Before an apply writes into toFolder: removes what interrupted writes of
// the run's files left there (the file of every key, and the named files of
// toFolder itself, such as its map files). Nothing else is touched. One
// listing per folder: false when a set stop flag ended it between two.
bool RemoveInterruptedWritesOfRun(const std::string& toFolder, const std::set<std::string>& keys,
                                  const std::vector<std::string>& folderFiles,
                                  const std::atomic<bool>* stop = nullptr);
