// The UI thread's loop under GTK: GTK's own main loop, with the posted and
// delayed closures of the thread manager served by a GSource of ours.
#pragma once

#include "kit/base/message_loop.h"

namespace ui {

// Installs the GTK loop as the factory of UI loops. Call gtk_init first.
void UseGtkMessageLoop();

}  // namespace ui
