// Whether a download may start into the game folder: a folder the game
// cannot be written into (a read-only mount, a file in the way) would only
// fail after the whole game was fetched, and so would one the game could
// never be started from (a "noexec" mount, a file system that keeps no run
// bits); so such a start is refused before any byte, with the same error
// box for each cause wherever it was asked for. Playing an installed game
// is not checked here: a read-only game folder still plays, and the game
// run itself refuses an update it could not place there, and a start the
// system would not run.
//
// Thread 0 only.
#pragma once

#include <string>

#include "kit/controls/window_handle.h"

// True when the game can be written into folder, which then exists, and
// started from there. Otherwise false, with the box naming the cause over
// owner: the caller starts nothing (no request, no tracked click) and
// stores nothing.
bool FolderTakesGame(const std::string& folder, ui::WindowHandle owner);

// FolderTakesGame for the game folder in force.
bool GameFolderTakesDownload(ui::WindowHandle owner);
