// The windows of this process as the rest of the launcher addresses them:
// unique handles (never reused), one message handler each, a class name and
// named properties. Messages are sent synchronously on the UI thread or
// posted to it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "kit/controls/window_handle.h"

namespace ui {

// The id under which the UI thread is registered with the thread manager.
inline constexpr int kUiThread = 0;

using MessageHandler = std::function<LRESULT(uint32_t message, WPARAM wParam, LPARAM lParam)>;

// Registers a window; the handler receives its messages on the UI thread.
WindowHandle RegisterWindow(std::string className, MessageHandler handler);
// Removes the window with its properties; its handle is never given again.
void UnregisterWindow(WindowHandle window);
bool IsWindow(WindowHandle window);
// The class name, empty when the window does not exist.
std::string GetClassName(WindowHandle window);
// The first window (in order of registration) of that class; kNoWindow
// when none. Only this process's windows are ever found.
WindowHandle FindWindowByClassName(const std::string& className);

// Named values attached to a window. Setting on a missing window fails;
// reading a missing window or property gives 0.
bool SetProp(WindowHandle window, const std::string& name, std::uintptr_t value);
std::uintptr_t GetProp(WindowHandle window, const std::string& name);
void RemoveProp(WindowHandle window, const std::string& name);
// The first window (in order of registration) whose property name holds
// that window's own handle; kNoWindow when none does.
WindowHandle FindWindowByOwnProperty(const std::string& name);

// Calls the window's handler on the calling thread (the UI thread) and
// returns its result; 0 when the window does not exist.
LRESULT SendMessage(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam);
// From any thread: queues the message for the UI thread, where it is sent
// if the window still exists then. False when the UI thread is not running.
bool PostMessage(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam);

// How a window is brought forward is the window layer's; until it installs
// these, windows count as hidden and bringing forward does nothing.
struct WindowActivator {
  std::function<bool(WindowHandle)> isVisible;
  // Restores a minimised window, shows it and brings it (and its last
  // active popup) to the foreground.
  std::function<void(WindowHandle)> bringToFront;
};
void SetWindowActivator(WindowActivator activator);
bool IsWindowVisible(WindowHandle window);
void BringWindowToFront(WindowHandle window);

}  // namespace ui
