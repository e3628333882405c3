#include "update/file_placement.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "app/util/file_util.h"
#include "app/util/json_util.h"
#include "app/util/md5.h"
#include "app/util/safe_path.h"
#include "platform/files.h"

namespace {

// A "\" from outside is a separator too.
std::filesystem::path KeyPath(std::string key) {
  for (char& c : key) {
    if (c == '\\') c = '/';
  }
  return key;
}

}  // namespace

std::string UpdateFolderPath(const std::string& key) {
  // Downloaded to the very place the apply copies from.
  return GetUpdateDir() + "/" + KeyPath(key).string();
}

namespace {

struct Placement {
  std::string source;
  std::filesystem::path target;
};

// The two paths of a placement with the target's folders made; false when a
// key is unsafe or a folder cannot be made.
bool PreparePlacement(const std::string& fromFolder, const std::string& toFolder,
                      const std::string& sourceKey, const std::string& targetKey,
                      Placement& placement) {
  if (!IsSafeRelativePath(sourceKey) || !IsSafeRelativePath(targetKey)) return false;
  placement.source = (std::filesystem::path(fromFolder) / KeyPath(sourceKey)).string();
  placement.target = std::filesystem::path(toFolder) / KeyPath(targetKey);
  std::error_code error;
  std::filesystem::create_directories(placement.target.parent_path(), error);
  return !error;
}

}  // namespace

bool PlaceFile(const std::string& fromFolder, const std::string& toFolder,
               const std::string& sourceKey, const std::string& targetKey) {
  Placement placement;
  return PreparePlacement(fromFolder, toFolder, sourceKey, targetKey, placement) &&
         platform::CopyFileAtomic(placement.source, placement.target.string());
}

bool FileMover::Move(const std::string& fromFolder, const std::string& toFolder,
                     const std::string& sourceKey, const std::string& targetKey) {
  Placement placement;
  if (!PreparePlacement(fromFolder, toFolder, sourceKey, targetKey, placement)) return false;
  const platform::MoveResult moved =
      flushed_ ? platform::RenameFlushedFile(placement.source, placement.target.string())
               : platform::MoveResult::kOtherFileSystem;  // unflushed bytes are never renamed
  switch (moved) {
    case platform::MoveResult::kMoved:
      foldersToSync_.insert(placement.target.parent_path().string());
      return true;
    case platform::MoveResult::kOtherFileSystem:
      if (!platform::CopyFileAtomic(placement.source, placement.target.string())) return false;
      platform::RemoveFile(placement.source);
      return true;
    case platform::MoveResult::kFailed:
      break;
  }
  return false;
}

void FileMover::FlushStaged(const std::string& fromFolder) {
  flushed_ = platform::FlushFileSystemOf(fromFolder);
}

void FileMover::SyncMovedFolders() {
  for (const std::string& folder : foldersToSync_) platform::SyncFolder(folder);
  foldersToSync_.clear();
}

bool IsPlacedAlready(const std::string& toFolder, const std::string& key, const std::string& md5,
                     uint32_t size) {
  if (!IsSafeRelativePath(key)) return false;
  std::error_code error;
  if (std::filesystem::exists(UpdateFolderPath(key), error) || error) return false;
  const std::filesystem::path target = std::filesystem::path(toFolder) / KeyPath(key);
  if (std::filesystem::file_size(target, error) != size || error) return false;
  std::string actual;
  uint32_t actualSize = 0;
  return ComputeFileMd5(target.string(), actual, actualSize) && actual == md5;
}

std::set<std::string> StagedNames(const std::string& updateFolder, const std::string& listName) {
  std::vector<std::string> names;
  std::set<std::string> staged;
  if (!ReadJsonStringList(updateFolder + "/" + listName, names)) return staged;
  for (const std::string& name : names) {
    std::error_code error;
    if (IsSafeRelativePath(name) &&
        std::filesystem::is_regular_file(std::filesystem::path(updateFolder) / KeyPath(name), error))
      staged.insert(name);
  }
  return staged;
}

void RemoveInterruptedWritesOfRun(const std::string& toFolder, const std::set<std::string>& keys,
                                  const std::vector<std::string>& folderFiles) {
  // File names by folder, so each folder is listed once.
  std::map<std::string, std::vector<std::string>> byFolder;
  auto add = [&](const std::filesystem::path& relative) {
    const std::filesystem::path target = (std::filesystem::path(toFolder) / relative).lexically_normal();
    const std::filesystem::path folder = target.parent_path();
    byFolder[folder.empty() ? std::string(".") : folder.string()].push_back(
        target.filename().string());
  };
  for (const std::string& name : folderFiles) add(name);
  for (const std::string& key : keys) {
    if (IsSafeRelativePath(key)) add(KeyPath(key));
  }
  for (const auto& [folder, names] : byFolder) platform::RemoveInterruptedWrites(folder, names);
}
