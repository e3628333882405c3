// A read-only ZIP archive over minizip, opened from a file or from a block of
// memory (through an I/O table of our own), read one whole entry at a time.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ui {

class ZipArchive {
 public:
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Null when the file or the bytes are not a readable ZIP.
  static std::unique_ptr<ZipArchive> OpenFile(const std::string& path);
  static std::unique_ptr<ZipArchive> OpenMemory(std::vector<unsigned char> bytes);

  bool HasEntry(const std::string& name) const;
  // Every entry name, sorted.
  std::vector<std::string> EntryNames() const;
  // The entry's bytes, whole; false when it is missing or damaged.
  bool ReadEntry(const std::string& name, std::string* out) const;

 private:
  struct MemoryStream;
  ZipArchive() = default;
  bool IndexEntries();

  void* handle_ = nullptr;  // unzFile
  std::unique_ptr<MemoryStream> memory_;
  // Entry name -> position in the central directory, found once at opening.
  struct Position {
    unsigned long long offset;
    unsigned long long number;
  };
  std::unordered_map<std::string, Position> entries_;
};

}  // namespace ui
