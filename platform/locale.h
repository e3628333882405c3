// The user's language as a Windows language id (LCID), from the POSIX locale
// variables.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

inline constexpr uint32_t kLcidEnglishUs = 0x0409;

// The id of a POSIX locale name such as "de_AT.UTF-8" or "pt_BR"; a known
// language in an unknown region gives the language's main id; anything else
// gives 0x0409.
uint32_t LcidFromLocaleName(const std::string& locale);
// From the first non-empty one of LC_ALL, LC_MESSAGES and LANG.
uint32_t GetUserDefaultLcid();

}  // namespace platform
