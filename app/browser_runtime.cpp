#include "app/browser_runtime.h"

#include <atomic>
#include <filesystem>

#include "platform/environment.h"

namespace {
std::atomic<bool> g_runtimeStarted{false};
}  // namespace

bool PrepareBrowserRuntime(const std::string& moduleDir) {
  const std::string runtimeFolder = moduleDir + "cef";
  std::error_code error;
  if (!std::filesystem::is_directory(runtimeFolder, error)) return false;
  std::string path = runtimeFolder;
  if (auto previous = platform::GetEnvironmentVariable("PATH")) {
    path += platform::kPathListSeparator + *previous;
  }
  platform::SetEnvironmentVariable("PATH", path);
  platform::SetEnvironmentVariable("ComSpec", runtimeFolder + "/dummy_cmd.exe");
  return true;
}

bool IsBrowserRuntimeStarted() { return g_runtimeStarted.load(); }

void ShutdownBrowserRuntime() { g_runtimeStarted.store(false); }
