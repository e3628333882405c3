// The browser runtime of the GTK backend: WebKitGTK web views laid over a
// kit window's drawing, in a layer (a GtkFixed) above it.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "kit/windows/native_window.h"

namespace ui {

// Starts WebKitGTK with website data and cache below dataFolder (ending in
// "/"), the web processes sandboxed. False when WebKitGTK cannot start.
bool StartGtkBrowserRuntime(const std::string& dataFolder);
void ShutdownGtkBrowserRuntime();

// A page in layer; its web view is made on its first page.
std::unique_ptr<NativeBrowserView> CreateGtkBrowserView(GtkFixed* layer, BrowserViewEvents events);

// Draws the shown web views of layer into cr, which has the layer's
// coordinates (a window copied beneath a dialog without a compositor).
void DrawGtkBrowserViews(GtkFixed* layer, cairo_t* cr);

}  // namespace ui
