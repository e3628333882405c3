#include "tests/support/file_tree.h"

#include <sys/stat.h>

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
  std::filesystem::current_path(previous_, ignored);
}

std::string Md5sumOf(const std::string& path) {
  std::string command = "md5sum '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  char buffer[32] = {};
  size_t n = fread(buffer, 1, sizeof buffer, pipe);
  pclose(pipe);
  return std::string(buffer, n);
}

uint64_t InodeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace test_support
