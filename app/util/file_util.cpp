/*
 * Converts paths to forward-slash form and passes them to the platform layer for listing, reading,
 * writing, folder checks and disk-space queries. The working folders are function-local statics,
 * built on their first use. Each call here that takes a folder normalises it first, so callers may
 * pass either separator, with or without a trailing one.
 */
#include "app/util/file_util.h"

#include <algorithm>
#include <climits>

#include "platform/crash_point.h"
#include "platform/executable_path.h"
#include "platform/files.h"
#include "platform/stop_flag.h"

namespace {

std::string WithForwardSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace

const std::string& GetSaveDir() {
  static const std::string dir = "./save";
  return dir;
}

const std::string& GetUpdateDir() {
  static const std::string dir = "./update";
  return dir;
}

const std::string& GetExceptionDir() {
  static const std::string dir = "./exception";
  return dir;
}

const std::string& GetDefaultGameDir() {
  // The module folder and "ZVK" are joined as they are; no separator is added here.
  static const std::string dir = platform::GetCurrentModuleDirectory() + "ZVK";
  return dir;
}

std::string NormalizeDirPathA(const std::string& path) {
  std::string dir = WithForwardSlashes(path);
  if (dir.empty()) return "./";
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string NormalizeDirPath(const std::string& path, bool withTrailingSeparator) {
  if (withTrailingSeparator) return NormalizeDirPathA(path);
  std::string dir = WithForwardSlashes(path);
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  return dir;
}

bool SplitPathA(const std::string& path, std::string& folder, std::string& name) {
  if (path.empty()) return false;
  std::string copy = WithForwardSlashes(path);
  size_t slash = copy.find_last_of('/');
  // A slash at index 0 is refused, so "/file" gives false rather than an empty folder part.
  if (slash == std::string::npos || slash == 0) return false;
  folder = copy.substr(0, slash);
  name = copy.substr(slash + 1);
  return true;
}

int32_t ListFilesRecursive(const std::string& root, std::vector<std::string>& files,
                           const std::vector<std::string>& excluded,
                           const std::atomic<bool>* stop) {
  std::string dir = NormalizeDirPathA(root);
  std::vector<platform::DirectoryEntry> entries;
  // Returns before files is touched, so only the root's failure is reported; a subfolder that
  // fails gives -1 below, which is ignored, and the walk goes on.
  if (!platform::ListDirectory(dir, entries)) return -1;
  if (stop) platform::CrashPoint("listed");
  // Subfolders are collected and walked only after this loop, so a folder's own files always come
  // before any file of its subfolders.
  std::vector<std::string> folders;
  for (const auto& entry : entries) {
    if (entry.kind == platform::EntryKind::kFile) {
      files.push_back(dir + entry.name);
    } else if (entry.kind == platform::EntryKind::kDirectory &&
               std::find(excluded.begin(), excluded.end(), entry.name) == excluded.end()) {
      folders.push_back(dir + entry.name);
    }
  }
  for (const auto& folder : folders) {
    // The stop is checked only between subfolders, so a folder already being listed is finished
    // first.
    if (platform::StopRaised(stop)) break;
    ListFilesRecursive(folder, files, excluded, stop);
  }
  // Clamped so that a very large list can never turn negative and be read as the -1 failure.
  return static_cast<int32_t>(std::min<size_t>(files.size(), INT32_MAX));
}

bool ReadWholeFile(const std::string& path, std::string& data) {
  return platform::ReadWholeFile(path, data);
}

bool ReadStream(std::istream& stream, std::string& data) {
  data.clear();
  char chunk[1 << 16];
  // The final short read sets eof and fail, but its gcount bytes are still appended before the
  // loop ends.
  while (stream) {
    stream.read(chunk, sizeof chunk);
    data.append(chunk, static_cast<size_t>(stream.gcount()));
  }
  // Success needs the end reached with no bad bit; a loop that stops for any other reason returns
  // false.
  return !stream.bad() && stream.eof();
}

bool WriteBinaryFile(const std::string& path, const std::string& data) {
  return platform::WriteFileAtomic(path, data);
}

bool CreateDirectories(const std::string& path) {
  if (path.empty()) return false;
  return platform::MakeDirectories(NormalizeDirPathA(path));
}

bool IsDirectory(const std::string& path) { return platform::IsDirectory(path); }

bool CanWriteInFolder(const std::string& path) {
  return platform::CanWriteInFolder(NormalizeDirPath(path, false));
}

platform::FolderUse CheckGameFolder(const std::string& path, bool runFiles) {
  return platform::CheckFolder(NormalizeDirPath(path, false), runFiles);
}

bool GetDiskFreeBytes(const std::string& path, uint64_t& total, uint64_t& available) {
  std::string absolute = WithForwardSlashes(path);
  // After conversion, a "\\" network prefix starts with "//", and such a path is refused.
  if (absolute.empty() || absolute.rfind("//", 0) == 0) return false;
  // A relative path is joined to the current directory: "games" with "/home/u" as the current
  // directory gives "/home/u/games".
  if (absolute[0] != '/') {
    std::string current = platform::CurrentDirectory();
    if (current.empty()) return false;
    absolute = current + "/" + absolute;
  }
  uint64_t size = 0, free = 0;
  if (!platform::GetDiskSpace(absolute, size, free)) return false;
  // The outputs are written only after the query succeeds, so they are left unchanged when it
  // fails.
  total = size;
  available = free;
  return true;
}
