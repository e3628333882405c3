/*
 * Places downloaded files from the update folder into the game folder, and answers questions about
 * what an earlier run left in either. Every key from outside must pass IsSafeRelativePath before
 * it becomes a path, and a "\" in it is read as a separator. FileMover renames staged files when
 * FlushStaged has flushed their file system and copies them otherwise. It records the folders its
 * renames touched so that SyncMovedFolders can sync each folder once at the end. The other
 * functions find and list staged files, find placed candidates, and clear leftovers of interrupted
 * writes.
 */
#include "update/file_placement.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "app/util/file_util.h"
#include "app/util/json_util.h"
#include "app/util/safe_path.h"
#include "platform/crash_point.h"
#include "platform/files.h"
#include "platform/stop_flag.h"

namespace {

// A "\" from outside is a separator too.
std::filesystem::path KeyPath(std::string key) {
  // Each backslash becomes "/", so "a\b.txt" and "a/b.txt" name the same file.
  for (char& c : key) {
    if (c == '\\') c = '/';
  }
  return key;
}

}  // namespace

std::string UpdateFolderPath(const std::string& key) {
  // Downloaded to the very place the apply copies from.
  return StagedPath(GetUpdateDir(), key);
}

namespace {

// Source stays a string for the platform calls, while target is a path because callers need its
// parent folder.
struct Placement {
  std::string source;
  std::filesystem::path target;
};

// The two paths of a placement; false when a key is unsafe.
bool PlacementPaths(const std::string& fromFolder, const std::string& toFolder,
                    const std::string& sourceKey, const std::string& targetKey, Placement& placement) {
  // Both keys are checked before any path is built, and placement is left untouched on false.
  if (!IsSafeRelativePath(sourceKey) || !IsSafeRelativePath(targetKey)) return false;
  placement.source = (std::filesystem::path(fromFolder) / KeyPath(sourceKey)).string();
  placement.target = std::filesystem::path(toFolder) / KeyPath(targetKey);
  return true;
}

// False when a folder of the target cannot be made.
bool MakeTargetFolders(const Placement& placement) {
  std::error_code error;
  // With an error_code, create_directories reports failure through it instead of throwing, and a
  // folder that already exists is no error.
  std::filesystem::create_directories(placement.target.parent_path(), error);
  return !error;
}

}  // namespace

bool PlaceFile(const std::string& fromFolder, const std::string& toFolder,
               const std::string& sourceKey, const std::string& targetKey,
               const std::atomic<bool>* cancel) {
  Placement placement;
  // Each step runs only if the one before succeeded, and the copy is passed cancel so that a stop
  // can end it.
  return PlacementPaths(fromFolder, toFolder, sourceKey, targetKey, placement) &&
         MakeTargetFolders(placement) &&
         platform::CopyFileAtomic(placement.source, placement.target.string(), cancel);
}

bool FileMover::Move(const std::string& fromFolder, const std::string& toFolder,
                     const std::string& sourceKey, const std::string& targetKey) {
  Placement placement;
  if (!PlacementPaths(fromFolder, toFolder, sourceKey, targetKey, placement)) return false;
  // A folder that already received a file of this apply stands: a game's
  // thousands of files share a few folders.
  if (keysByFolder_.count(placement.target.parent_path().string()) == 0 &&
      !MakeTargetFolders(placement)) {
    return false;
  }
  // flushed_ is set only by FlushStaged, and while it is false every file takes the copy path.
  const platform::MoveResult moved =
      flushed_ ? platform::RenameFlushedFile(placement.source, placement.target.string())
               : platform::MoveResult::kOtherFileSystem;  // unflushed bytes are never renamed
  switch (moved) {
    case platform::MoveResult::kMoved:
      // Only renamed files are recorded, so that SyncMovedFolders later syncs their folder, and
      // the entry lets later keys in the same folder skip create_directories.
      keysByFolder_[placement.target.parent_path().string()].push_back(targetKey);
      return true;
    case platform::MoveResult::kOtherFileSystem:
      // The copy flushes its own file and folder.
      if (!platform::CopyFileAtomic(placement.source, placement.target.string(), cancel_)) {
        return false;
      }
      // The staged file is removed only after the copy succeeded, so a failed copy leaves the
      // source in place.
      platform::RemoveFile(placement.source);
      return true;
    // A rename that failed outright is not retried as a copy.
    case platform::MoveResult::kFailed:
      break;
  }
  return false;
}

bool FileMover::FlushStaged(const std::string& fromFolder) {
  // The result is kept, and later Move calls rename only when this returned true.
  flushed_ = platform::FlushFileSystemOf(fromFolder);
  return flushed_;
}

void FileMover::KeepPlaced(const std::string& toFolder, const std::string& key) {
  // Files an earlier apply already placed join the folders to sync without being moved, and an
  // unsafe key is skipped.
  if (!IsSafeRelativePath(key)) return;
  const std::filesystem::path target = std::filesystem::path(toFolder) / KeyPath(key);
  keysByFolder_[target.parent_path().string()].push_back(key);
}

bool FileMover::SyncMovedFolders(std::vector<std::string>& unsynced) {
  unsynced.clear();
  for (const auto& [folder, keys] : keysByFolder_) {
    // A stop returns false at once, leaving keysByFolder_ and the partly filled unsynced list as
    // they are.
    if (platform::StopRaised(cancel_)) return false;
    // A folder that fails to sync marks every key recorded for it as unsynced, so two keys in one
    // folder both land in the list.
    if (!platform::SyncFolder(folder)) unsynced.insert(unsynced.end(), keys.begin(), keys.end());
  }
  // The map is cleared so that a second call syncs nothing twice, and the keys are sorted so the
  // caller gets them in a stable order.
  keysByFolder_.clear();
  std::sort(unsynced.begin(), unsynced.end());
  return true;
}

bool IsFileOfMapSize(const std::string& path, uint32_t size) {
  std::error_code error;
  // A directory, a missing path or a query error gives false, and so does a size that differs.
  if (!std::filesystem::is_regular_file(path, error) || error) return false;
  const uintmax_t bytes = std::filesystem::file_size(path, error);
  return !error && static_cast<uint32_t>(bytes) == size;
}

std::string PlacedCandidate(const std::string& toFolder, const std::string& key, uint32_t size) {
  if (!IsSafeRelativePath(key)) return std::string();
  std::error_code error;
  // A staged file still in the update folder means Move has not yet moved it, so the target is not
  // taken as this update's file, and an error in the check also gives empty.
  if (std::filesystem::exists(UpdateFolderPath(key), error) || error) return std::string();
  const std::string target = (std::filesystem::path(toFolder) / KeyPath(key)).string();
  return IsFileOfMapSize(target, size) ? target : std::string();
}

std::string StagedPath(const std::string& updateFolder, const std::string& key) {
  return (std::filesystem::path(updateFolder) / KeyPath(key)).string();
}

void RemoveEmptiedStagingFolders(const std::string& updateFolder, const std::set<std::string>& keys) {
  std::vector<std::string> staged;
  for (const std::string& key : keys) {
    // Only safe keys become staged paths before they are handed to platform::RemoveEmptiedFolders.
    if (IsSafeRelativePath(key)) staged.push_back(StagedPath(updateFolder, key));
  }
  platform::RemoveEmptiedFolders(updateFolder, staged);
}

std::set<std::string> StagedNames(const std::string& updateFolder, const std::string& listName) {
  std::vector<std::string> names;
  std::set<std::string> staged;
  // An unreadable list gives an empty set, and listed names that are unsafe or no longer a regular
  // staged file are dropped.
  if (!ReadJsonStringList(updateFolder + "/" + listName, names)) return staged;
  for (const std::string& name : names) {
    std::error_code error;
    if (IsSafeRelativePath(name) &&
        std::filesystem::is_regular_file(StagedPath(updateFolder, name), error))
      staged.insert(name);
  }
  return staged;
}

bool RemoveInterruptedWritesOfRun(const std::string& toFolder, const std::set<std::string>& keys,
                                  const std::vector<std::string>& folderFiles,
                                  const std::atomic<bool>* stop) {
  // File names by folder, so each folder is listed once.
  std::map<std::string, std::vector<std::string>> byFolder;
  auto add = [&](const std::filesystem::path& relative) {
    // With toFolder "g", lexically_normal turns "a/./b.txt" into "g/a/b.txt", so one folder
    // written two ways is listed once, and a bare "b.txt" under an empty toFolder has no parent,
    // hence ".".
    const std::filesystem::path target = (std::filesystem::path(toFolder) / relative).lexically_normal();
    const std::filesystem::path folder = target.parent_path();
    byFolder[folder.empty() ? std::string(".") : folder.string()].push_back(
        target.filename().string());
  };
  // Names in folderFiles are added without the safety check that keys get below.
  for (const std::string& name : folderFiles) add(name);
  for (const std::string& key : keys) {
    if (platform::StopRaised(stop)) return false;
    if (IsSafeRelativePath(key)) add(KeyPath(key));
  }
  for (const auto& [folder, names] : byFolder) {
    // A stop is checked per key and per folder, and false means some folders were not cleared.
    if (platform::StopRaised(stop)) return false;
    platform::RemoveInterruptedWrites(folder, names);
    platform::CrashPoint("leftovers");
  }
  return true;
}
