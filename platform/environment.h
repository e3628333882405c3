// The process's environment variables.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The value of name, or nothing when it is not set.
std::optional<std::string> GetEnvironmentVariable(const std::string& name);
// Sets name for this process and the processes it starts afterwards.
bool SetEnvironmentVariable(const std::string& name, const std::string& value);
// The separator between the folders of PATH.
inline constexpr char kPathListSeparator = ':';

}  // namespace platform
