// The embedded browser's runtime. No runtime exists on Linux: the gate and
// its environment changes are kept, and the runtime never counts as started,
// so the main window shows its placeholder instead of the web page.
#pragma once

#include <string>

// True when the runtime folder "cef" exists in moduleDir (ending in "/").
// Then puts that folder at the front of PATH and points ComSpec at
// "dummy_cmd.exe" inside it, for this process and its children.
bool PrepareBrowserRuntime(const std::string& moduleDir);
// Whether the runtime started; always false here.
bool IsBrowserRuntimeStarted();
// After the UI thread, when the gate was true.
void ShutdownBrowserRuntime();
