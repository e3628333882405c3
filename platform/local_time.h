// The local date and time.
#pragma once

namespace platform {

struct LocalDateTime {
  int year = 1970, month = 1, day = 1;  // month 1..12
  int hour = 0, minute = 0, second = 0;
};

LocalDateTime GetLocalDateTime();

}  // namespace platform
