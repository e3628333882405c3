// The main window's notification-area icon and the popup menu shown on it.
// An item's id is the main-window message that choosing it sends. Thread 0
// only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "kit/ui/tray.h"
#include "kit/ui/window_handle.h"

class TrayMenu {
 public:
  explicit TrayMenu(ui::WindowHandle window) : window(window) {}
  ~TrayMenu();
  TrayMenu(const TrayMenu&) = delete;
  TrayMenu& operator=(const TrayMenu&) = delete;

  // Shows the application icon; its presses reach the window as
  // callbackMessage.
  void AddIcon(uint32_t callbackMessage);
  void RemoveIcon();
  // A fresh, empty popup (a held one is cleared first).
  void CreateMenus();
  bool HasMenus() const { return popup != nullptr; }
  // Appends an item; recorded only when the popup took it.
  void AddItem(uint32_t id, const std::string& text);
  // Forgets the items and the popup.
  void Clear();
  // Whether choosing id is one of ours.
  bool HasItem(uint32_t id) const { return items.count(id) != 0; }
  // Opens the popup with its bottom edge at the pointer.
  void TrackPopup() const;

  const std::map<uint32_t, std::string>& Items() const { return items; }

 private:
  ui::TrayIcon iconData;
  ui::WindowHandle window;
  std::unique_ptr<ui::PopupMenu> popup;
  std::map<uint32_t, std::string> items;
};
