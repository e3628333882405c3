#include "app/command_line.h"

std::string CommandLineRenderOption;

namespace {

// The first maxCharacters characters of UTF-8 text (a character being a lead
// byte with its continuation bytes).
std::string FirstCharacters(const std::string& text, size_t maxCharacters) {
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    if (!continuation && characters++ == maxCharacters) return text.substr(0, i);
  }
  return text;
}

}  // namespace

LaunchCommand ParseCommandLine(const std::vector<std::string>& argv) {
  LaunchCommand command;
  if (argv.size() < 2) return command;
  const std::string& word = argv[1];
  const std::vector<std::string> rest(argv.begin() + 2, argv.end());
  if (argv.size() == 5 && word == "replace") {
    command.mode = LaunchMode::kReplace;
    command.arguments = rest;
  } else if (argv.size() == 3 && word == "make_version") {
    command.mode = LaunchMode::kMakeVersion;
    command.arguments = rest;
  } else if (argv.size() == 4 && word == "set_language") {
    // The language code (argument 2) has no effect: the interface language
    // is fixed.
    command.renderOption = FirstCharacters(argv[3], kMaxRenderOptionLength);
  }
  return command;
}
