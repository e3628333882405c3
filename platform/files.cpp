#include "platform/files.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/crash_point.h"
#include "platform/stop_flag.h"

namespace platform {

namespace {

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// ".<name>.tmp": the temporary file of an atomic write of target; a second
// writer at the same time adds six characters of its own.
std::string TempNameOf(const std::string& target) {
  return ParentOf(target) + "/." + BaseNameOf(target) + ".tmp";
}

// The file name whose atomic write leaves entry (".<name>.tmp", or that and
// six letters or digits); empty for any other entry.
std::string WrittenNameOf(const std::string& entry) {
  constexpr size_t kMark = 4;  // ".tmp"
  constexpr size_t kUnique = 6;
  auto endsWithMark = [&](size_t end) {
    return end >= 2 + kMark && entry.compare(end - kMark, kMark, ".tmp") == 0;
  };
  if (entry.empty() || entry[0] != '.') return {};
  if (endsWithMark(entry.size())) return entry.substr(1, entry.size() - 1 - kMark);
  const size_t end = entry.size() >= kUnique ? entry.size() - kUnique : 0;
  if (end == 0 || !endsWithMark(end)) return {};
  const bool unique = std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(end), entry.end(),
                                  [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
  return unique ? entry.substr(1, end - 1 - kMark) : std::string();
}

enum class LockResult { kLocked, kBusy, kGone };

// Locks fd without waiting, then checks that path still names the locked
// file: a writer that has finished (renamed it) or given up (unlinked it)
// while we opened it has left it to nobody.
LockResult LockIfStillNamed(int fd, const std::string& path) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return LockResult::kBusy;
  struct stat held {};
  struct stat named {};
  if (::fstat(fd, &held) != 0 || ::lstat(path.c_str(), &named) != 0 ||
      held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
    return LockResult::kGone;
  }
  return LockResult::kLocked;
}

constexpr int kTempAttempts = 3;

// An executable's mode: runnable by its owner, and wherever readable.
mode_t RunnableMode(mode_t mode) { return mode | S_IXUSR | ((mode & 0444) >> 2); }

// The mode of a file put at target: the mode of the file it replaces, else
// the one it brings; a name ending in ".exe" is made runnable.
mode_t PlacedModeOf(const std::string& target, mode_t brought) {
  struct stat existing {};
  mode_t mode = (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
                    ? existing.st_mode & 07777
                    : brought & 07777;
  const std::string base = BaseNameOf(target);
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".exe") == 0) mode = RunnableMode(mode);
  return mode == 0 ? 0600 : mode;
}

// A mode change of the open file fd, or of path when fd is -1; false with
// errno set on a refusal. A file system without mode changes at all (a FUSE
// FAT mount) answers ENOSYS ("no-mode-changes").
bool ChangeMode(int fd, const std::string& path, mode_t mode) {
  if (FailurePoint("no-mode-changes")) {
    errno = ENOSYS;
    return false;
  }
  return (fd >= 0 ? ::fchmod(fd, mode) : ::chmod(path.c_str(), mode)) == 0;
}

// The mode a placed or written file is given. A mount with fixed modes,
// mounted "quiet", answers with success and changes nothing
// ("ignore-modes"); one that keeps no modes at all refuses every change. A
// file takes its mode where the file system keeps one: a data file's mode
// is no reason to refuse a folder, and whether an executable runs there is
// asked of the system where it matters (MakeFileRunnable).
bool SetMode(int fd, mode_t mode) {
  if (FailurePoint("ignore-modes") || ChangeMode(fd, {}, mode)) return true;
  return errno == ENOSYS || errno == EPERM || errno == EOPNOTSUPP;
}

}  // namespace

bool SyncFolder(const std::string& folder) {
  if (FailurePoint("sync-folder")) return false;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder this user may write in but not read cannot be flushed by it.
  if (fd < 0) return errno == EACCES;
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // EINVAL: no folder flush there
  ::close(fd);
  return ok;
}

void StartWriteBack(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  ::close(fd);
}

bool FlushFileSystemOf(const std::string& path) {
  if (FailurePoint("flush-file-system")) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::syncfs(fd) == 0;
  ::close(fd);
  return ok;
}

MoveResult RenameFlushedFile(const std::string& source, const std::string& target) {
  const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return MoveResult::kFailed;
  struct stat info {};
  struct stat folder {};
  MoveResult result = MoveResult::kFailed;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      ::stat(ParentOf(target).c_str(), &folder) != 0) {
    result = MoveResult::kFailed;
  } else if (folder.st_dev != info.st_dev) {
    result = MoveResult::kOtherFileSystem;
  } else if (SetMode(fd, PlacedModeOf(target, info.st_mode)) &&
             ::rename(source.c_str(), target.c_str()) == 0) {
    result = MoveResult::kMoved;
  } else {
    // A bind mount shows one device number for two mounts.
    result = errno == EXDEV ? MoveResult::kOtherFileSystem : MoveResult::kFailed;
  }
  ::close(fd);
  return result;
}

bool CopyFileAtomic(const std::string& source, const std::string& target,
                    const std::atomic<bool>* cancel) {
  if (FailurePoint("copy-file", target)) return false;
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat info {};
  AtomicFileWriter writer;
  bool ok = ::fstat(in, &info) == 0 && S_ISREG(info.st_mode) && writer.Open(target);
  char chunk[1 << 16];
  while (ok) {
    const ssize_t n = ::read(in, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = writer.Write(chunk, static_cast<size_t>(n));
    if (static_cast<size_t>(n) == sizeof chunk) CrashPoint("copy");
    if (StopRaised(cancel)) ok = false;
  }
  ::close(in);
  if (!ok) return false;
  return writer.Commit(PlacedModeOf(target, info.st_mode));
}

bool OutputFile::Create(const std::string& path) {
  Close();
  // 0666 before the umask, as any program's new file.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd_ >= 0;
}

bool OutputFile::Continue(const std::string& path, uint64_t size) {
  Close();
  fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat info {};
  const auto offset = static_cast<off_t>(size);
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < offset ||
      ::ftruncate(fd_, offset) != 0 || ::lseek(fd_, offset, SEEK_SET) != offset) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

bool OutputFile::Write(const void* data, size_t size) {
  return fd_ >= 0 && !FailurePoint("write-file") &&
         WriteAll(fd_, static_cast<const char*>(data), size);
}

bool OutputFile::Close() {
  if (fd_ < 0) return true;
  const int fd = fd_;
  fd_ = -1;
  // After an interrupted close the descriptor is gone on Linux: never again.
  const bool closed = ::close(fd) == 0 || errno == EINTR;
  return closed && !FailurePoint("write-file");
}

bool InputFile::Open(const std::string& path) {
  Close();
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd_ >= 0;
}

int64_t InputFile::Read(void* data, size_t size) {
  if (fd_ < 0) return -1;
  for (;;) {
    const ssize_t n = ::read(fd_, data, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

void InputFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::FILE* OpenReadStream(const std::string& path) {
  return std::fopen(path.c_str(), "rbe");  // "e": close-on-exec
}

int OpenSocket(int family, int type, int protocol) {
  return ::socket(family, type | SOCK_CLOEXEC, protocol);
}

namespace {

std::vector<int> OpenDescriptors() {
  std::vector<int> descriptors;
  std::vector<DirectoryEntry> entries;
  if (!ListDirectory("/proc/self/fd", entries)) return descriptors;
  for (const DirectoryEntry& entry : entries) {
    // The listing's own descriptor is closed by now.
    const int fd = std::atoi(entry.name.c_str());
    if (::fcntl(fd, F_GETFD) >= 0) descriptors.push_back(fd);
  }
  std::sort(descriptors.begin(), descriptors.end());
  return descriptors;
}

}  // namespace

void MarkOpenedCloseOnExec(const std::function<void()>& open) {
  const std::vector<int> before = OpenDescriptors();
  open();
  for (const int fd : OpenDescriptors()) {
    if (std::binary_search(before.begin(), before.end(), fd)) continue;
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && (flags & FD_CLOEXEC) == 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

bool ReadWholeFile(const std::string& path, std::string& data) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  std::string bytes;
  bytes.reserve(static_cast<size_t>(info.st_size));
  char chunk[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  data = std::move(bytes);
  return true;
}

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

bool AtomicFileWriter::Open(const std::string& target) {
  Abandon();
  if (target.empty() || target.back() == '/') return false;
  const std::string fixed = TempNameOf(target);
  // The fixed name first, so that what a crashed write of this target left
  // is taken over and truncated rather than left beside it.
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    const int fd = ::open(fixed.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) break;
    const LockResult lock = LockIfStillNamed(fd, fixed);
    if (lock == LockResult::kLocked && ::ftruncate(fd, 0) == 0) {
      fd_ = fd;
      temp_ = fixed;
      break;
    }
    ::close(fd);
    if (lock != LockResult::kGone) break;  // a live writer has it
  }
  // A writer of the same target is at work: a name of our own.
  for (int attempt = 0; fd_ < 0 && attempt < kTempAttempts; ++attempt) {
    std::string pattern = fixed + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    if (LockIfStillNamed(fd, name.data()) == LockResult::kLocked) {
      fd_ = fd;
      temp_ = name.data();
    } else {
      ::close(fd);
    }
  }
  if (fd_ < 0) return false;
  failed_ = false;
  target_ = target;
  return true;
}

bool AtomicFileWriter::Write(const void* data, size_t size) {
  if (fd_ < 0 || failed_) return false;
  if (!WriteAll(fd_, static_cast<const char*>(data), size)) failed_ = true;
  return !failed_;
}

bool AtomicFileWriter::Commit(mode_t mode) { return Place(mode) == WriteOutcome::kDurable; }

WriteOutcome AtomicFileWriter::Place(mode_t mode) {
  if (fd_ < 0 || failed_) {
    Abandon();
    return WriteOutcome::kNotWritten;
  }
  if (mode == 0) {
    struct stat existing {};
    mode = ::stat(target_.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
  }
  // Renamed while still locked: nobody can take the file over between the
  // rename and the close.
  bool ok = SetMode(fd_, mode) && ::fsync(fd_) == 0 &&
            ::rename(temp_.c_str(), target_.c_str()) == 0;
  if (!ok) ::unlink(temp_.c_str());
  ::close(fd_);
  fd_ = -1;
  temp_.clear();
  if (!ok) return WriteOutcome::kNotWritten;
  // A rename that may not survive a crash is no success to build on.
  return SyncFolder(ParentOf(target_)) ? WriteOutcome::kDurable : WriteOutcome::kInPlaceNotFlushed;
}

void AtomicFileWriter::Abandon() {
  if (fd_ >= 0) {
    if (!temp_.empty()) ::unlink(temp_.c_str());
    ::close(fd_);
    fd_ = -1;
  }
  temp_.clear();
}

void RemoveInterruptedWrites(const std::string& folder, const std::vector<std::string>& names) {
  std::vector<DirectoryEntry> entries;
  if (names.empty() || !ListDirectory(folder, entries)) return;
  const std::unordered_set<std::string> written(names.begin(), names.end());
  for (const DirectoryEntry& entry : entries) {
    if (entry.kind != EntryKind::kFile) continue;
    const std::string name = WrittenNameOf(entry.name);
    if (name.empty() || written.count(name) == 0) continue;
    const std::string path = folder + "/" + entry.name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    if (LockIfStillNamed(fd, path) == LockResult::kLocked) ::unlink(path.c_str());
    ::close(fd);
  }
}

bool WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode) {
  return PlaceFileAtomic(path, data, mode) == WriteOutcome::kDurable;
}

WriteOutcome PlaceFileAtomic(const std::string& path, std::string_view data, mode_t mode) {
  AtomicFileWriter writer;
  if (!writer.Open(path) || !writer.Write(data.data(), data.size())) return WriteOutcome::kNotWritten;
  return writer.Place(mode);
}

void RemoveEmptiedFolders(const std::string& top, const std::vector<std::string>& paths) {
  const std::string prefix = top.ends_with('/') ? top : top + "/";
  std::unordered_set<std::string> folders;
  for (const std::string& path : paths) {
    if (path.size() <= prefix.size() || !path.starts_with(prefix)) continue;
    bool plain = true;  // no name below top that could lead elsewhere
    for (size_t start = prefix.size(); plain && start <= path.size();) {
      const size_t end = std::min(path.find('/', start), path.size());
      const std::string_view name(path.data() + start, end - start);
      plain = !name.empty() && name != "." && name != "..";
      start = end + 1;
    }
    if (!plain) continue;
    for (size_t slash = path.rfind('/'); slash != std::string::npos && slash >= prefix.size();
         slash = path.rfind('/', slash - 1)) {
      if (!folders.insert(path.substr(0, slash)).second) break;  // and the folders above it
    }
  }
  // A folder inside another has the longer path: it goes first.
  std::vector<std::string> deepestFirst(folders.begin(), folders.end());
  std::sort(deepestFirst.begin(), deepestFirst.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  });
  for (const std::string& folder : deepestFirst) ::rmdir(folder.c_str());
}

bool MakeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  return errno == EEXIST && IsDirectory(path);
}

bool MakeDirectories(const std::string& path, mode_t mode) {
  if (path.empty()) return false;
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), mode);
  }
  ::mkdir(path.c_str(), mode);
  return IsDirectory(path);
}

FolderUse CheckFolder(const std::string& path, bool runFiles) {
  if (path.empty()) return FolderUse::kTakesNoFiles;
  // The levels that do not exist yet, deepest first, to undo on a refusal.
  std::vector<std::string> missing;
  for (std::string level = path; !level.empty() && level != "/" && !IsDirectory(level);) {
    struct stat info {};
    if (::lstat(level.c_str(), &info) == 0) break;  // a file in the way: creating fails below
    missing.push_back(level);
    const size_t slash = level.find_last_of('/');
    if (slash == std::string::npos) break;
    level.resize(slash);
  }
  FolderUse use = MakeDirectories(path) && !FailurePoint("write-in-folder") ? FolderUse::kTakesFiles
                                                                           : FolderUse::kTakesNoFiles;
  if (use == FolderUse::kTakesFiles) {
    std::string probe = path + "/.write_probe_XXXXXX";
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) {
      use = FolderUse::kTakesNoFiles;
    } else {
      if (runFiles) {
        // A mount mounted "noexec" runs nothing whatever the modes say;
        // elsewhere the system is asked about a file with the run bits an
        // executable gets (where the file system keeps modes at all).
        struct statvfs fileSystem {};
        const bool noexec = ::fstatvfs(fd, &fileSystem) == 0 && (fileSystem.f_flag & ST_NOEXEC) != 0;
        SetMode(fd, 0700);
        if (noexec || !CanRunFile(probe)) use = FolderUse::kRunsNoFiles;
      }
      ::close(fd);
      ::unlink(probe.c_str());
    }
  }
  if (use != FolderUse::kTakesFiles) {
    for (const std::string& level : missing) ::rmdir(level.c_str());
  }
  return use;
}

bool CanWriteInFolder(const std::string& path) {
  return CheckFolder(path, false) == FolderUse::kTakesFiles;
}

bool CanOpenFileForReading(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  return regular;
}

bool LacksRunBits(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const mode_t mode = info.st_mode & 07777;
  return RunnableMode(mode) != mode;
}

bool AddRunBits(const std::string& path) {
  struct stat info {};
  if (FailurePoint("set-run-bits") || ::stat(path.c_str(), &info) != 0) return false;
  const bool answered = FailurePoint("ignore-modes") ||
                        ChangeMode(-1, path, RunnableMode(info.st_mode & 07777));
  // A mount that ignores modes answers success: only a second look tells.
  return answered && !LacksRunBits(path);
}

bool CanRunFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (FailurePoint("noexec", path)) return false;
  return ::access(path.c_str(), X_OK) == 0;
}

bool MakeFileRunnable(const std::string& path) {
  if (CanRunFile(path)) return true;
  // The bits may not take (a mount with fixed modes, or none at all) or not
  // be what is missing (a "noexec" mount): the system's answer counts.
  AddRunBits(path);
  return CanRunFile(path);
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ListDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) {
  int dirFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  DIR* dir = ::fdopendir(dirFd);
  if (!dir) {
    ::close(dirFd);
    return false;
  }
  std::vector<DirectoryEntry> found;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat own {};
    if (::fstatat(dirFd, entry->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) continue;
    EntryKind kind = EntryKind::kOther;
    if (S_ISREG(own.st_mode)) {
      kind = EntryKind::kFile;
    } else if (S_ISDIR(own.st_mode)) {
      kind = EntryKind::kDirectory;
    } else if (S_ISLNK(own.st_mode)) {
      struct stat target {};
      if (::fstatat(dirFd, entry->d_name, &target, 0) == 0 && S_ISREG(target.st_mode)) {
        kind = EntryKind::kFile;
      }
    }
    found.push_back({std::move(name), kind});
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  entries = std::move(found);
  return true;
}

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  if (!::getcwd(buffer, sizeof buffer)) return {};
  return buffer;
}

bool GetDiskSpace(const std::string& path, uint64_t& total, uint64_t& available) {
  if (path.empty() || path[0] != '/') return false;
  std::string probe = path;
  struct statvfs info {};
  for (;;) {
    if (::statvfs(probe.c_str(), &info) == 0) break;
    if (errno != ENOENT && errno != ENOTDIR) return false;
    if (probe == "/") return false;
    probe = ParentOf(probe);
  }
  total = static_cast<uint64_t>(info.f_blocks) * info.f_frsize;
  available = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
  return true;
}

}  // namespace platform
