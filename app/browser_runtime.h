// The embedded browser's runtime. The window backend's browser engine is a
// system library, so the runtime starts wherever the backend has one (with
// a display); the "cef" folder only keeps its environment changes for the
// launcher and the programs it starts.
#pragma once

#include <string>

// True when the runtime folder "cef" exists in moduleDir (ending in "/").
// Then puts that folder at the front of PATH and points ComSpec at
// "dummy_cmd.exe" inside it, for this process and its children.
bool PrepareBrowserRuntime(const std::string& moduleDir);
// Starts the runtime of the installed window backend, its website data and
// cache in "cef_temp/" inside moduleDir. False where there is none (headless).
bool StartBrowserRuntime(const std::string& moduleDir);
// Whether the runtime started.
bool IsBrowserRuntimeStarted();
// After the UI thread: shuts a started runtime down.
void ShutdownBrowserRuntime();
