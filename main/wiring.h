// The composition root's wiring: which layer serves each hook that the
// application core calls out through. Everything above app/ is reached
// from here and from nowhere below.
#pragma once

#include "app/launcher_main.h"

// The hooks of the entry and its threads, each bound to the layer that
// serves it.
LauncherHooks MakeLauncherHooks();

// The settings' hooks (fonts, the game version, the speed limit, tracking),
// installed before anything reads or applies settings.
void InstallSettingsHooks();
