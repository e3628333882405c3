// Byte counts as the player reads them in the asset panel and the
// install-path dialog.
#pragma once

#include <cstdint>
#include <string>

// "%5.2fKB" below 1 MiB, "%5.2fM" below 1 GiB, else "%5.2fG", computed in
// single precision: 1,048,575 bytes read "1024.00KB", 1,048,576 read
// " 1.00M" (five wide, so with a leading blank). The count is 64-bit, so a
// game of tens of gigabytes reads right.
std::string FormatSizeText(uint64_t bytes);
