/*
 * Opens a ZIP through minizip, either from a path or from bytes kept in memory, then walks the
 * central directory once to map each entry name (backslashes turned into slashes) to its directory
 * position. ReadEntry jumps straight to a stored position, inflates the entry in chunks and lets
 * the close call check its CRC. The minizip handle keeps one current-entry cursor, so every read
 * on an archive moves that shared state. For memory archives the MemoryStream in memory_ must
 * outlive handle_, because minizip calls back into it until unzClose.
 */
#include "kit/skin/zip_archive.h"

#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/files.h"

namespace ui {

// The memory I/O table: minizip reads the archive through these callbacks
// from bytes this object keeps.
struct ZipArchive::MemoryStream {
  // The bytes the archive is read from; position is the read cursor, and Seek never moves it past
  // bytes.size().
  std::vector<unsigned char> bytes;
  ZPOS64_T position = 0;

  // The opaque pointer is this MemoryStream, returned as the stream handle so every later callback
  // receives the same object; write mode is refused and the cursor restarts at 0.
  static voidpf Open(voidpf opaque, const void*, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_WRITE) != 0) return nullptr;
    auto* self = static_cast<MemoryStream*>(opaque);
    self->position = 0;
    return self;
  }
  // Copies min(left, size) bytes, e.g. 10 bytes held, position 8, size 4 gives 2 bytes; at or past
  // the end it yields 0.
  static uLong Read(voidpf, voidpf stream, void* buf, uLong size) {
    auto* self = static_cast<MemoryStream*>(stream);
    if (self->position >= self->bytes.size()) return 0;
    const ZPOS64_T left = self->bytes.size() - self->position;
    const uLong n = static_cast<uLong>(std::min<ZPOS64_T>(left, size));
    std::memcpy(buf, self->bytes.data() + self->position, n);
    self->position += n;
    return n;
  }
  static uLong Write(voidpf, voidpf, const void*, uLong) { return 0; }
  static ZPOS64_T Tell(voidpf, voidpf stream) { return static_cast<MemoryStream*>(stream)->position; }
  // Rejects any target past the end: with 100 bytes, SEEK_END with offset 0 lands on 100 and
  // offset 1 fails with -1.
  static long Seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* self = static_cast<MemoryStream*>(stream);
    ZPOS64_T base = 0;
    switch (origin) {
      case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
      case ZLIB_FILEFUNC_SEEK_CUR: base = self->position; break;
      case ZLIB_FILEFUNC_SEEK_END: base = self->bytes.size(); break;
      default: return -1;
    }
    // The first test keeps bytes.size() - offset from wrapping, so base + offset is only computed
    // when it fits.
    if (offset > self->bytes.size() || base > self->bytes.size() - offset) return -1;
    self->position = base + offset;
    return 0;
  }
  static int Close(voidpf, voidpf) { return 0; }
  static int Error(voidpf, voidpf) { return 0; }
};

// unzClose runs in the body, before memory_ is destroyed, so minizip's last callbacks still reach
// the MemoryStream.
ZipArchive::~ZipArchive() {
  if (handle_ != nullptr) unzClose(handle_);
}

// Keeps minizip's default file callbacks and replaces only open; the lambda captures nothing, so
// it converts to the plain function pointer the table needs.
std::unique_ptr<ZipArchive> ZipArchive::OpenFile(const std::string& path) {
  std::unique_ptr<ZipArchive> archive(new ZipArchive());
  // minizip's own stdio functions, with an open that is close-on-exec.
  zlib_filefunc64_def table{};
  fill_fopen64_filefunc(&table);
  table.zopen64_file = [](voidpf, const void* name, int mode) -> voidpf {
    if ((mode & ZLIB_FILEFUNC_MODE_WRITE) != 0) return nullptr;
    return platform::OpenReadStream(static_cast<const char*>(name));
  };
  archive->handle_ = unzOpen2_64(path.c_str(), &table);
  // An archive whose directory cannot be walked to the end is refused as a whole; returning null
  // destroys the object, whose destructor closes the handle.
  if (archive->handle_ == nullptr || !archive->IndexEntries()) return nullptr;
  return archive;
}

std::unique_ptr<ZipArchive> ZipArchive::OpenMemory(std::vector<unsigned char> bytes) {
  std::unique_ptr<ZipArchive> archive(new ZipArchive());
  archive->memory_ = std::make_unique<MemoryStream>();
  archive->memory_->bytes = std::move(bytes);
  zlib_filefunc64_def table{};
  table.zopen64_file = &MemoryStream::Open;
  table.zread_file = &MemoryStream::Read;
  table.zwrite_file = &MemoryStream::Write;
  table.ztell64_file = &MemoryStream::Tell;
  table.zseek64_file = &MemoryStream::Seek;
  table.zclose_file = &MemoryStream::Close;
  table.zerror_file = &MemoryStream::Error;
  table.opaque = archive->memory_.get();
  // The name is handed to MemoryStream::Open, which ignores it.
  archive->handle_ = unzOpen2_64("memory", &table);
  if (archive->handle_ == nullptr || !archive->IndexEntries()) return nullptr;
  return archive;
}

// Visits every entry once in directory order; an error from minizip at any step makes the open
// fail.
bool ZipArchive::IndexEntries() {
  int rc = unzGoToFirstFile(handle_);
  if (rc == UNZ_END_OF_LIST_OF_FILE) return true;  // an empty archive is readable
  while (rc == UNZ_OK) {
    // The name is read at its recorded length: minizip leaves a name that
    // fills the buffer unterminated.
    unz_file_info64 info{};
    // First call passes no buffers only to learn size_filename; the second fills a buffer of
    // exactly that length.
    if (unzGetCurrentFileInfo64(handle_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    std::string name(static_cast<size_t>(info.size_filename), '\0');
    if (!name.empty() && unzGetCurrentFileInfo64(handle_, &info, name.data(), static_cast<uLong>(name.size()),
                                                 nullptr, 0, nullptr, 0) != UNZ_OK) {
      return false;
    }
    unz64_file_pos pos{};
    if (unzGetFilePos64(handle_, &pos) != UNZ_OK) return false;
    std::string key = std::move(name);
    // Lookups therefore use forward slashes only.
    std::replace(key.begin(), key.end(), '\\', '/');
    // If two entries normalize to the same name, the later one replaces the earlier.
    entries_[key] = Position{pos.pos_in_zip_directory, pos.num_of_file};
    rc = unzGoToNextFile(handle_);
  }
  // Any code other than end-of-list (a damaged directory record) fails the open.
  return rc == UNZ_END_OF_LIST_OF_FILE;
}

bool ZipArchive::HasEntry(const std::string& name) const { return entries_.count(name) != 0; }

// Sorted because unordered_map iteration order is unspecified.
std::vector<std::string> ZipArchive::EntryNames() const {
  std::vector<std::string> names;
  names.reserve(entries_.size());
  for (const auto& [name, position] : entries_) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

bool ZipArchive::ReadEntry(const std::string& name, std::string* out) const {
  auto it = entries_.find(name);
  if (it == entries_.end()) return false;
  // Jumps to the stored directory position instead of searching the directory by name.
  unz64_file_pos pos{it->second.offset, it->second.number};
  if (unzGoToFilePos64(handle_, &pos) != UNZ_OK) return false;
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(handle_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  // Entries declaring more than half of unsigned's range are refused before anything is inflated.
  if (info.uncompressed_size > std::numeric_limits<unsigned>::max() / 2) return false;
  if (unzOpenCurrentFile(handle_) != UNZ_OK) return false;
  // The declared size is only the archive's claim: a damaged entry may
  // declare gigabytes over a few bytes, so the buffer grows with what the
  // entry really yields.
  const size_t declared = static_cast<size_t>(info.uncompressed_size);
  // Each request asks for at most this much: a declared 600 KiB entry is requested as 256, 256 and
  // 88 KiB.
  constexpr size_t kChunk = 256 * 1024;
  std::string data;
  bool ok = true;
  while (data.size() < declared) {
    const size_t done = data.size();
    data.resize(done + std::min(kChunk, declared - done));
    const int n = unzReadCurrentFile(handle_, data.data() + done, static_cast<unsigned>(data.size() - done));
    // A short positive read just loops again; 0 (data ended before the declared size) or a
    // negative error fails.
    if (n <= 0) {
      ok = false;
      break;
    }
    // Shrinks the buffer back to the bytes really produced, so a short read never leaves unfilled
    // tail bytes.
    data.resize(done + static_cast<size_t>(n));
  }
  char extra;
  // Reading past the declared size must yield nothing; the CRC is checked at close.
  if (ok && unzReadCurrentFile(handle_, &extra, 1) != 0) ok = false;
  // Close is called even after a failed read so the entry is released; a CRC mismatch reported
  // here also fails the read.
  if (unzCloseCurrentFile(handle_) != UNZ_OK) ok = false;
  if (!ok) return false;
  *out = std::move(data);
  return true;
}

}  // namespace ui
