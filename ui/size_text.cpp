#include "ui/size_text.h"

#include <cstdio>

std::string FormatSizeText(uint64_t bytes) {
  const float value = static_cast<float>(bytes);
  char text[32];
  if (bytes < 0x100000u) {
    std::snprintf(text, sizeof text, "%5.2fKB", static_cast<double>(value * (1.0f / 1024.0f)));
  } else if (bytes < 0x40000000u) {
    std::snprintf(text, sizeof text, "%5.2fM", static_cast<double>(value * (1.0f / 1048576.0f)));
  } else {
    std::snprintf(text, sizeof text, "%5.2fG", static_cast<double>(value * (1.0f / 1073741824.0f)));
  }
  return text;
}
