#include "ui/tray_menu.h"

#include "platform/resources.h"

TrayMenu::~TrayMenu() {
  Clear();
  RemoveIcon();
}

void TrayMenu::AddIcon(uint32_t callbackMessage, const std::string& iconPng) {
  iconData.Add(window, callbackMessage, 0, std::string(), iconPng);
}

void TrayMenu::RemoveIcon() { iconData.Remove(); }

void TrayMenu::CreateMenus() {
  if (HasMenus()) Clear();
  popup = std::make_unique<ui::PopupMenu>();
}

void TrayMenu::AddItem(uint32_t id, const std::string& text) {
  if (!popup || !popup->AppendItem(id, text)) return;
  items.emplace(id, text);
}

void TrayMenu::Clear() {
  items.clear();
  popup.reset();
}

void TrayMenu::TrackPopup() const {
  if (!popup) return;
  popup->Track(window, ui::GetCursorPos(), /*bottomAlign=*/true);
}

std::string ApplicationIconPng() {
  // Icon group 107, stored as a PNG.
  const auto icon = platform::FindResource("ICON", 107);
  return std::string(reinterpret_cast<const char*>(icon.data()), icon.size());
}
