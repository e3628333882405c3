// Files for kit and skin tests: ZIP archives and PNG images.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace test_support {

// Entry name -> bytes, zipped (deflated) in name order.
using ZipEntries = std::map<std::string, std::string>;
bool WriteZipFile(const std::string& path, const ZipEntries& entries);
std::vector<unsigned char> ZipBytes(const ZipEntries& entries);

// A PNG of one colour (0xAARRGGBB).
std::string SolidPng(int width, int height, uint32_t argb);
// A PNG with a border of one colour around a centre of another.
std::string FramedPng(int width, int height, int border, uint32_t borderArgb, uint32_t centreArgb);

}  // namespace test_support
