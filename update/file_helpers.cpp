/*
 * Removes a file, then reports success by checking the path is gone.
 */
#include "update/file_helpers.h"

#include <filesystem>

bool RemoveFile(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return !std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}
