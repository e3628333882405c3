// The GTK 3 window backend: one undecorated native window per top-level
// kit window, drawn with the kit's Cairo painter, with mouse, keys, focus,
// cursors and the screen's DPI; a status icon where the desktop has a
// tray; GTK popup menus; the desktop's folder chooser.
#pragma once

namespace ui {

// Opens the display (false when there is none: nothing is installed then),
// installs GTK's loop for the UI thread, the GTK window backend and the
// screen's DPI scale. Call once, before the UI thread starts.
bool UseGtkBackend();

// Whether the screen composes translucent windows; without it the backend
// draws an expanded dialog's owner beneath the dialog and cuts transparent
// borders off.
bool IsGtkScreenComposited();

}  // namespace ui
