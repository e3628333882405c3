/*
 * Splits text on a single character and turns a local date and time into zero-padded texts;
 * GetDateTimeStrings reads the platform clock and hands it to FormatDateTimeStrings.
 */
#include "app/util/text_util.h"

#include <cstdio>

size_t SplitString(const std::string& text, const std::string& delimiter,
                   std::vector<std::string>& pieces) {
  pieces.clear();
  if (text.empty() || delimiter.empty()) return 0;
  size_t start = 0;
  // Example: "a,,b," split on "," yields "a", "" and "b"; the empty text after the last comma is
  // dropped by the check after the loop.
  for (size_t found = text.find(delimiter[0]); found != std::string::npos;
       found = text.find(delimiter[0], start)) {
    pieces.push_back(text.substr(start, found - start));
    start = found + 1;
  }
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces.size();
}

void FormatDateTimeStrings(const platform::LocalDateTime& when, std::string& date,
                           std::string& time) {
  // 64 bytes hold three int fields of any value with their separators, so neither snprintf call is
  // cut short.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%4d-%02d-%02d", when.year, when.month, when.day);
  date = buffer;
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", when.hour, when.minute, when.second);
  time = buffer;
}

bool GetDateTimeStrings(std::string& date, std::string& time) {
  FormatDateTimeStrings(platform::GetLocalDateTime(), date, time);
  return true;
}
