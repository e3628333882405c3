// Whether a download may start into the game folder: a folder the game
// cannot be written into (a read-only mount, a file in the way) would only
// fail after the whole game was fetched, so such a start is refused before
// any byte, with the same error box wherever it was asked for. Playing an
// installed game is not checked here: a read-only game folder still plays,
// and the game run itself refuses an update it could not place there.
//
// Thread 0 only.
#pragma once

#include "kit/controls/window_handle.h"

// True when the game can be written into the game folder in force, which
// then exists. Otherwise false, with the error box over owner: the caller
// starts nothing (no request, no tracked click).
bool GameFolderTakesDownload(ui::WindowHandle owner);
