// The ZIP reader over a block of memory, as the skin archive linked into
// the executable (or copied from "resources.zip") is read: every entry it
// lists is read whole.
#include <string>
#include <vector>

#include "kit/ui/zip_archive.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto archive = ui::ZipArchive::OpenMemory(std::vector<unsigned char>(data, data + size));
  if (!archive) return 0;
  for (const std::string& name : archive->EntryNames()) {
    FUZZ_CHECK(archive->HasEntry(name));
    std::string bytes;
    archive->ReadEntry(name, &bytes);
  }
  std::string bytes;
  FUZZ_CHECK(!archive->ReadEntry("resources/not-listed", &bytes) || archive->HasEntry("resources/not-listed"));
  return 0;
}
