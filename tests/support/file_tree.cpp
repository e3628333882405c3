/*
 * Builds and inspects file trees for tests on top of temp_folder.h's WriteFile and ReadFile. It
 * covers files with their parent folders, a folder standing where a file should be, a scoped
 * working folder, sorted listings, and a file's md5sum output and inode.
 */
#include "tests/support/file_tree.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "tests/support/temp_folder.h"

namespace test_support {

void MakeFile(const std::string& path, const std::string& bytes) {
  std::filesystem::path target(path);
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
  WriteFile(path, bytes);
}

std::string TempFolder::Write(const std::string& relative, const std::string& bytes) const {
  const std::string full = *this / relative;
  MakeFile(full, bytes);
  return full;
}

// The path is made absolute, so a later change of working folder still removes the same place.
// remove_all clears any file or folder already there.
BlockedFile::BlockedFile(const std::string& path) : path_(std::filesystem::absolute(path).string()) {
  std::filesystem::remove_all(path_);
  MakeFile(path_ + "/in the way", "x");
}

BlockedFile::~BlockedFile() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool BlockedFile::Intact() const {
  return std::filesystem::is_directory(path_) && ReadFile(path_ + "/in the way") == "x";
}

ScopedWorkingDir::ScopedWorkingDir(const std::string& dir)
    : previous_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(dir);
}

ScopedWorkingDir::~ScopedWorkingDir() {
  std::error_code ignored;
  // The error code keeps the destructor from throwing when the previous folder has gone.
  std::filesystem::current_path(previous_, ignored);
}

namespace {

std::vector<std::string> Under(const std::string& folder,
                               bool (*take)(const std::filesystem::directory_entry&)) {
  std::vector<std::string> found;
  std::error_code error;
  // A missing folder sets error and gives an empty range, so the result is empty. Sorting makes
  // the lists comparable whatever order the file system yields.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
    if (take(entry)) found.push_back(entry.path().lexically_relative(folder).string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

std::vector<std::string> EntriesUnder(const std::string& folder) {
  return Under(folder, [](const std::filesystem::directory_entry&) { return true; });
}

std::vector<std::string> EmptyFoldersUnder(const std::string& folder) {
  return Under(folder, [](const std::filesystem::directory_entry& entry) {
    // Symlinks to folders are left out, so only real empty folders count.
    return entry.is_directory() && !entry.is_symlink() && std::filesystem::is_empty(entry.path());
  });
}

std::string Md5sumOf(const std::string& path) {
  std::string command = "md5sum '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  char buffer[32] = {};
  // md5sum prints the 32 hex digits first, so the first 32 bytes are the hash without the file
  // name.
  size_t n = fread(buffer, 1, sizeof buffer, pipe);
  pclose(pipe);
  return std::string(buffer, n);
}

uint64_t InodeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace test_support
