/*
 * Reads every entry of a ZIP archive whole with minizip and stores it in the map under its stored
 * name. Directory entries, whose names end in '/', are left out.
 */
#include "tests/support/zip_files.h"

#include <minizip/unzip.h>

namespace testing_support {

bool ReadZipFile(const std::string& path, ZipEntries& entries) {
  unzFile zip = unzOpen64(path.c_str());
  if (zip == nullptr) return false;
  bool ok = unzGoToFirstFile(zip) == UNZ_OK;
  while (ok) {
    unz_file_info64 info{};
    char name[1024] = {};
    ok = unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK &&
         unzOpenCurrentFile(zip) == UNZ_OK;
    if (!ok) break;
    // The buffer is sized from the header's uncompressed size. A read that returns fewer bytes, or
    // an error, fails the whole archive, and entries stored before that stay in the map.
    std::string data(static_cast<size_t>(info.uncompressed_size), '\0');
    // An empty entry skips the read; read stays 0 and matches size 0.
    int read = data.empty() ? 0 : unzReadCurrentFile(zip, data.data(), static_cast<unsigned>(data.size()));
    ok = unzCloseCurrentFile(zip) == UNZ_OK && read == static_cast<int>(data.size());
    if (!ok) break;
    std::string entry = name;
    if (entry.empty() || entry.back() != '/') entries[entry] = std::move(data);
    int next = unzGoToNextFile(zip);
    // Reaching the end of the list leaves ok true, so the archive counts as read.
    if (next == UNZ_END_OF_LIST_OF_FILE) break;
    ok = next == UNZ_OK;
  }
  unzClose(zip);
  return ok;
}

}  // namespace testing_support
