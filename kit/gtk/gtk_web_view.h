// The browser runtime of the GTK backend: WebKitGTK web views laid over a
// kit window's drawing, in a layer (a GtkFixed) above it.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "kit/windows/native_window.h"

namespace ui {

// Starts WebKitGTK with website data and cache below dataFolder (ending in
// "/"), the web processes sandboxed. False when WebKitGTK cannot start.
bool StartGtkBrowserRuntime(const std::string& dataFolder);
void ShutdownGtkBrowserRuntime();

// A page in layer; its web view is made on its first page. drawnAnew is
// called whenever a copy of the view's window must be drawn again: once
// GTK has laid the view out after a change of its place, size or
// visibility, and after each frame the view draws in its window (its
// page's first one among them, whenever that comes).
std::unique_ptr<NativeBrowserView> CreateGtkBrowserView(GtkFixed* layer, BrowserViewEvents events,
                                                        std::function<void()> drawnAnew);

// Draws the shown web views of layer into cr, which has the layer's
// coordinates (a window copied beneath a dialog without a compositor); a
// view not yet laid out after a change is left out until drawnAnew.
void DrawGtkBrowserViews(GtkFixed* layer, cairo_t* cr);

}  // namespace ui
