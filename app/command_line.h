// The launcher's command-line modes, chosen from the argument count and the
// mode word (compared whole and case-sensitively).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum class LaunchMode {
  kNormal,       // the launcher proper
  kReplace,      // the self-update hand-over: source, target, restart target
  kMakeVersion,  // writes the launcher's version map: version text
};

struct LaunchCommand {
  LaunchMode mode = LaunchMode::kNormal;
  // The mode's own arguments, after the mode word.
  std::vector<std::string> arguments;
  // The rendering option of "set_language" (empty when not given).
  std::string renderOption;
};

// The rendering option keeps at most this many characters; a longer one is
// cut to its first 31 characters (UTF-8 aware).
inline constexpr size_t kMaxRenderOptionLength = 31;

// argv as the process received it, the program path first.
LaunchCommand ParseCommandLine(const std::vector<std::string>& argv);

// The "set_language" rendering option of this process. Written by the entry
// before any other thread starts, read afterwards by the font set-up.
extern std::string CommandLineRenderOption;
