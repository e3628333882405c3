/*
 * Owns the tray icon and one popup menu; an item id is recorded only after the popup accepts it.
 */
#include "ui/tray_menu.h"

TrayMenu::~TrayMenu() {
  Clear();
  RemoveIcon();
}

void TrayMenu::AddIcon(uint32_t callbackMessage) {
  // No image of our own: the kit shows the application icon.
  iconData.Add(window, callbackMessage, 0, std::string());
}

void TrayMenu::RemoveIcon() { iconData.Remove(); }

void TrayMenu::CreateMenus() {
  // Clearing first also empties the item map, so ids of the old popup stop counting as ours.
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
