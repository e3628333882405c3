/*
 * Sets up and drives the embedded browser runtime. PrepareBrowserRuntime edits PATH and ComSpec
 * from the "cef" folder. StartBrowserRuntime initializes the CefManager singleton with a data
 * folder under moduleDir, and ShutdownBrowserRuntime acts only when that singleton reports itself
 * started.
 */
#include "app/browser_runtime.h"

#include <filesystem>

#include "kit/windows/cef_control.h"
#include "platform/environment.h"

bool PrepareBrowserRuntime(const std::string& moduleDir) {
  // moduleDir must already end in "/": "/opt/app/" gives "/opt/app/cef".
  const std::string runtimeFolder = moduleDir + "cef";
  std::error_code error;
  // The error-code overload never throws, so an unreadable path counts as a missing folder.
  if (!std::filesystem::is_directory(runtimeFolder, error)) return false;
  std::string path = runtimeFolder;
  if (auto previous = platform::GetEnvironmentVariable("PATH")) {
    // With no PATH the runtime folder alone is set; otherwise it goes before the old list.
    path += platform::kPathListSeparator + *previous;
  }
  platform::SetEnvironmentVariable("PATH", path);
  platform::SetEnvironmentVariable("ComSpec", runtimeFolder + "/dummy_cmd.exe");
  return true;
}

bool StartBrowserRuntime(const std::string& moduleDir) {
  return nim_comp::CefManager::GetInstance()->Initialize(moduleDir + "cef_temp/");
}

bool IsBrowserRuntimeStarted() { return nim_comp::CefManager::GetInstance()->IsStarted(); }

void ShutdownBrowserRuntime() {
  if (IsBrowserRuntimeStarted()) nim_comp::CefManager::GetInstance()->Shutdown();
}
