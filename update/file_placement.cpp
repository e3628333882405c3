#include "update/file_placement.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "app/util/file_util.h"
#include "app/util/json_util.h"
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

bool PlaceFile(const std::string& fromFolder, const std::string& toFolder,
               const std::string& sourceKey, const std::string& targetKey) {
  if (!IsSafeRelativePath(sourceKey) || !IsSafeRelativePath(targetKey)) return false;
  const std::filesystem::path target = std::filesystem::path(toFolder) / KeyPath(targetKey);
  std::error_code error;
  std::filesystem::create_directories(target.parent_path(), error);
  if (error) return false;
  return platform::CopyFileAtomic((std::filesystem::path(fromFolder) / KeyPath(sourceKey)).string(),
                                  target.string());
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
