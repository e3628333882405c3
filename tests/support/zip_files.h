// Reading ZIP archives in tests (writing them: kit_files.h).
#pragma once

#include <string>

#include "tests/support/kit_files.h"

namespace testing_support {

// Every file entry of the archive at path; false when it cannot be read.
bool ReadZipFile(const std::string& path, ZipEntries& entries);

}  // namespace testing_support
