// ZIP files for tests: the entries of an archive, and small archives made on
// the spot.
#pragma once

#include <map>
#include <string>

namespace test_support {

using ZipEntries = std::map<std::string, std::string>;  // entry name -> bytes

// Every file entry of the archive at path; false when it cannot be read.
bool ReadZipFile(const std::string& path, ZipEntries& entries);
// Writes entries as a new archive at path; false when it cannot be written.
bool WriteZipFile(const std::string& path, const ZipEntries& entries);

}  // namespace test_support
