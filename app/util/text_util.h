// Small text helpers: splitting and the date and time texts of events.
#pragma once

#include <string>
#include <vector>

#include "platform/local_time.h"

// pieces is emptied first. Each delimiter ends a (possibly empty) piece; the
// text after the last delimiter is a piece only when not empty. 0 for an
// empty text or delimiter. Only the delimiter's first character counts.
size_t SplitString(const std::string& text, const std::string& delimiter,
                   std::vector<std::string>& pieces);

// "2024-03-05" and "07:08:09" (the year at least four characters wide).
void FormatDateTimeStrings(const platform::LocalDateTime& when, std::string& date,
                           std::string& time);
// The local date and time now; always true.
bool GetDateTimeStrings(std::string& date, std::string& time);
