// Building file trees for tests: files with their folders, the working
// folder for a scope, and md5sum's view of a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// Writes bytes to path, creating the folders above it first.
void MakeFile(const std::string& path, const std::string& bytes);

// Makes a folder the working directory for the lifetime of the object.
class ScopedWorkingDir {
 public:
  explicit ScopedWorkingDir(const std::string& dir);
  ~ScopedWorkingDir();
  ScopedWorkingDir(const ScopedWorkingDir&) = delete;
  ScopedWorkingDir& operator=(const ScopedWorkingDir&) = delete;

 private:
  std::string previous_;
};

// Puts a folder with a file in it where the file at path would be, so no
// write can replace that file, also as root (an atomic replace cannot
// rename over a folder); whatever was there is removed first, and the
// folder goes at the end of the scope.
class BlockedFile {
 public:
  explicit BlockedFile(const std::string& path);
  ~BlockedFile();
  BlockedFile(const BlockedFile&) = delete;
  BlockedFile& operator=(const BlockedFile&) = delete;

  // Whether the folder still stands as it was made.
  bool Intact() const;

 private:
  std::string path_;  // absolute
};

// Every file and folder under folder (not folder itself), relative to it
// and sorted; empty when folder does not exist.
std::vector<std::string> EntriesUnder(const std::string& folder);
// The empty folders under folder (not folder itself), relative to it and
// sorted; empty when folder does not exist.
std::vector<std::string> EmptyFoldersUnder(const std::string& folder);

// The MD5 that `md5sum` prints for the file.
std::string Md5sumOf(const std::string& path);

// The file's inode number, 0 when it does not exist: an atomic write puts a
// new one in place.
uint64_t InodeOf(const std::string& path);

}  // namespace test_support
