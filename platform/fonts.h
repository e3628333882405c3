// The user's font folder and fontconfig: where installed fonts live and how
// this process learns about a font file without waiting for a cache rescan.
#pragma once

#include <string>

namespace platform {

// $XDG_DATA_HOME/fonts, or ~/.local/share/fonts when XDG_DATA_HOME is unset
// or not absolute; no trailing separator. Read anew on every call (tests
// point XDG_DATA_HOME elsewhere).
std::string UserFontsDir();

// Adds the file to this process's fontconfig configuration, so that text
// drawn afterwards can use its faces. False when fontconfig refuses it.
bool RegisterFontFile(const std::string& path);

// The first family name fontconfig reads from the file ("Noto Sans");
// empty when the file is missing or not a font.
std::string FontFileFamily(const std::string& path);

}  // namespace platform
