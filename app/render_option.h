// The rendering option of the "set_language" command line: empty unless a
// non-empty fourth argument was given. Written by the entry before any other
// thread exists, read by the font installation.
#pragma once

#include <string>

inline std::string CommandLineRenderOption;
