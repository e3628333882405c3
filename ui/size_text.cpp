/*
 * Turns byte counts into texts with one unit each, all formatted through a shared snprintf helper.
 */
#include "ui/size_text.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string FormatFloat(const char* format, float value) {
  char text[64];
  const int length = std::snprintf(text, sizeof(text), format, static_cast<double>(value));
  // A negative snprintf result gives an empty text; a longer one is cut to the 63 characters the
  // buffer kept.
  return length < 0 ? std::string() : std::string(text, std::min<size_t>(length, sizeof(text) - 1));
}

}  // namespace

std::string FormatSizeText(uint64_t bytes) {
  const float value = static_cast<float>(bytes);
  if (bytes < 0x100000) return FormatFloat("%5.2fKB", value / 1024.0f);
  if (bytes < 0x40000000) return FormatFloat("%5.2fM", value / 1048576.0f);
  return FormatFloat("%5.2fG", value / 1073741824.0f);
}

std::string FormatGigabytesText(float gigabytes) { return FormatFloat("%5.2fG", gigabytes); }
