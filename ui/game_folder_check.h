// Whether a download may start into the game folder: a folder the game
// cannot be written into (a read-only mount, a file in the way) would only
// fail after the whole game was fetched, so such a start is refused before
// any byte, with the same error box wherever it was asked for. Playing an
// installed game needs no check: a read-only game folder still plays.
//
// Thread 0 only.
#pragma once

#include "kit/controls/window_handle.h"

// The error box for a folder the game cannot go to, over owner (the main
// window when none): the notice title, the invalid-folder text and one
// confirm button, without an answer.
void ShowInvalidGameFolderBox(ui::WindowHandle owner);

// True when the game can be written into the game folder in force, which
// then exists. Otherwise false, with the error box over owner: the caller
// starts nothing (no request, no tracked click).
bool GameFolderTakesDownload(ui::WindowHandle owner);
