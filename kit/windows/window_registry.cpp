/*
 * A process-wide table maps each window handle to its class name, message handler and named
 * properties, all guarded by one mutex. Handles come from a counter that only grows, so the
 * ordered map also lists windows in registration order, and the first-match lookups find the
 * earliest window. SendMessage copies the handler's shared pointer under the lock and calls it
 * after releasing the lock. PostMessage only queues a SendMessage onto the UI thread. Visibility
 * and bringing forward go through the activator callbacks that the window layer installs.
 */
#include "kit/windows/window_registry.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "kit/base/thread.h"

namespace ui {

namespace {

struct WindowRecord {
  std::string className;
  // Shared so that SendMessage's copy keeps the function alive while it runs, even if the window
  // is unregistered during the call.
  std::shared_ptr<MessageHandler> handler;
  std::map<std::string, std::uintptr_t> properties;
};

// Windows are registered and messaged on the UI thread; the lock keeps
// PostMessage and the property lookups of other threads safe. Handlers run
// outside the lock, so they may register, unregister or message windows.
struct Registry {
  std::mutex mutex;
  std::map<WindowHandle, WindowRecord> windows;  // handles only grow: registration order
  WindowHandle lastHandle = kNoWindow;
  WindowActivator activator;
};

// A function-local static, so the table is built on first use from whichever thread calls first.
Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

WindowHandle RegisterWindow(std::string className, MessageHandler handler) {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // Incremented under the lock, so two registrations never get the same handle, and an erased
  // handle is never handed out again.
  const WindowHandle window = ++registry.lastHandle;
  registry.windows[window] =
      WindowRecord{std::move(className), std::make_shared<MessageHandler>(std::move(handler)), {}};
  return window;
}

void UnregisterWindow(WindowHandle window) {
  Registry& registry = GetRegistry();
  std::unique_lock<std::mutex> lock(registry.mutex);
  auto it = registry.windows.find(window);
  if (it == registry.windows.end()) return;
  // The handler may own captured state whose destructor touches the
  // registry: destroy it after the lock.
  std::shared_ptr<MessageHandler> handler = std::move(it->second.handler);
  registry.windows.erase(it);
  lock.unlock();
}

bool IsWindow(WindowHandle window) {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return registry.windows.count(window) != 0;
}

std::string GetClassName(WindowHandle window) {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.windows.find(window);
  return it == registry.windows.end() ? std::string() : it->second.className;
}

WindowHandle FindWindowByClassName(const std::string& className) {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // A linear scan over all windows; an empty class name matches only a window registered with an
  // empty name.
  for (const auto& [window, record] : registry.windows) {
    if (record.className == className) return window;
  }
  return kNoWindow;
}

bool SetProp(WindowHandle window, const std::string& name, std::uintptr_t value) {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.windows.find(window);
  if (it == registry.windows.end()) return false;
  it->second.properties[name] = value;
  return true;
}

std::uintptr_t GetProp(WindowHandle window, const std::string& name) {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.windows.find(window);
  if (it == registry.windows.end()) return 0;
  auto prop = it->second.properties.find(name);
  return prop == it->second.properties.end() ? 0 : prop->second;
}

void RemoveProp(WindowHandle window, const std::string& name) {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.windows.find(window);
  if (it != registry.windows.end()) it->second.properties.erase(name);
}

WindowHandle FindWindowByOwnProperty(const std::string& name) {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  for (const auto& [window, record] : registry.windows) {
    auto prop = record.properties.find(name);
    // A window matches when its own handle is stored under that name. For example, window 5 with
    // the property set to 5 matches; a window whose property holds 7 does not.
    if (prop != record.properties.end() && prop->second == window) return window;
  }
  return kNoWindow;
}

LRESULT SendMessage(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<MessageHandler> handler;
  {
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.windows.find(window);
    if (it == registry.windows.end()) return 0;
    handler = it->second.handler;
  }
  // An empty std::function is not called; the send then returns 0, like a missing window.
  return (handler && *handler) ? (*handler)(message, wParam, lParam) : 0;
}

bool PostMessage(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  // The window is looked up only when the task runs, so a window unregistered in between gets
  // nothing.
  return nbase::ThreadManager::PostTask(kUiThread, [window, message, wParam, lParam] {
    SendMessage(window, message, wParam, lParam);
  });
}

void SetWindowActivator(WindowActivator activator) {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.activator = std::move(activator);
}

bool IsWindowVisible(WindowHandle window) {
  std::function<bool(WindowHandle)> isVisible;
  {
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // The callback is copied out of the lock because IsWindow below takes the same non-recursive
    // mutex.
    isVisible = registry.activator.isVisible;
  }
  return IsWindow(window) && isVisible && isVisible(window);
}

void BringWindowToFront(WindowHandle window) {
  std::function<void(WindowHandle)> bringToFront;
  {
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    bringToFront = registry.activator.bringToFront;
  }
  // A missing window or an uninstalled activator makes this do nothing.
  if (IsWindow(window) && bringToFront) bringToFront(window);
}

}  // namespace ui
