// The ZIP reader over a block of memory, as the skin archive linked into
// the executable (or copied from "resources.zip") is read: every entry it
// lists is read whole, in order and again in reverse; a read never depends
// on the reads before it (a damaged entry leaves the others readable).
#include <optional>
#include <string>
#include <vector>

#include "kit/skin/zip_archive.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto archive = ui::ZipArchive::OpenMemory(std::vector<unsigned char>(data, data + size));
  if (!archive) return 0;
  const std::vector<std::string> names = archive->EntryNames();
  std::vector<std::optional<std::string>> first;
  for (const std::string& name : names) {
    FUZZ_CHECK(archive->HasEntry(name));
    std::string bytes;
    first.push_back(archive->ReadEntry(name, &bytes) ? std::optional<std::string>(bytes) : std::nullopt);
  }
  for (size_t i = names.size(); i-- > 0;) {
    std::string bytes;
    const bool read = archive->ReadEntry(names[i], &bytes);
    FUZZ_CHECK(read == first[i].has_value());
    FUZZ_CHECK(!read || bytes == *first[i]);
  }
  return 0;
}
