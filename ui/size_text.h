// Byte counts as the windows show them.
#pragma once

#include <cstdint>
#include <string>

// "%5.2fKB" below 1 MiB, "%5.2fM" below 1 GiB, else "%5.2fG", computed in
// single precision (so " 1.50G", "1024.00KB").
std::string FormatSizeText(uint64_t bytes);

// A value in G with the same format ("%5.2fG").
std::string FormatGigabytesText(float gigabytes);
