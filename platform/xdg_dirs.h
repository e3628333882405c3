// The user's base folders of the XDG base-directory rules.
#pragma once

#include <string>

namespace platform {

// $XDG_CONFIG_HOME when it is absolute, else ~/.config.
std::string UserConfigHome();
// $XDG_DATA_HOME when it is absolute, else ~/.local/share.
std::string UserDataHome();
// The launcher's own folder below UserConfigHome().
std::string LauncherConfigDir();

}  // namespace platform
