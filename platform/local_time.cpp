/*
 * Splits the current time into local calendar fields; when localtime_r fails, the defaults
 * 1970-01-01 00:00:00 come back.
 */
#include "platform/local_time.h"

#include <ctime>

namespace platform {

LocalDateTime GetLocalDateTime() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  LocalDateTime result;
  if (!::localtime_r(&now, &parts)) return result;
  // tm_year counts from 1900 and tm_mon from 0.
  result.year = parts.tm_year + 1900;
  result.month = parts.tm_mon + 1;
  result.day = parts.tm_mday;
  result.hour = parts.tm_hour;
  result.minute = parts.tm_min;
  result.second = parts.tm_sec;
  return result;
}

}  // namespace platform
