// Events that controls raise, and how handlers are bound to them.
#pragma once

#include <functional>
#include <memory>

#include "kit/base/callback.h"
#include "kit/ui/geometry.h"
#include "kit/ui/window_handle.h"

namespace ui {

class Control;

enum EventType {
  kEventNone = 0,
  kEventAll = 1,  // a handler bound for every type
  kEventKeyDown = 5,
  kEventChar = 6,
  kEventMouseEnter = 15,
  kEventMouseLeave = 16,
  kEventMouseMove = 17,
  kEventMouseButtonDown = 18,
  kEventMouseButtonUp = 19,
  kEventMouseWheel = 22,
  kEventSetFocus = 30,
  kEventKillFocus = 31,
  kEventReturn = 35,
  kEventTextChange = 36,
  kEventScrollChange = 38,
  kEventClick = 41,
  kEventSelect = 42,
  kEventUnSelect = 43,
  kEventValueChange = 44,
};

struct EventArgs {
  EventType type = kEventNone;
  Control* sender = nullptr;
  UiPoint point;
  int key = 0;  // virtual key (kKey*) or wheel steps
  unsigned modifiers = 0;  // kMod* held with a key
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// A handler returns false to end the dispatch of its event: no later
// handler runs and the event does not bubble further.
using EventCallback = std::function<bool(const EventArgs&)>;

// Binds a handler to owner's lifetime: once owner is gone the handler does
// nothing and returns false, which ends the dispatch (the event was meant
// for an owner that no longer exists, so no later handler acts on it).
template <typename F>
EventCallback WeakEvent(const nbase::SupportWeakCallback& owner, F fn) {
  return [flag = owner.GetWeakFlag(), fn = std::move(fn)](const EventArgs& args) -> bool {
    if (flag.expired()) return false;
    return fn(args);
  };
}

// Keys, with the values of the Windows virtual keys the windows compare with.
enum Key {
  kKeyBack = 0x08,
  kKeyTab = 0x09,
  kKeyReturn = 0x0D,
  kKeyEscape = 0x1B,
  kKeySpace = 0x20,
  kKeyEnd = 0x23,
  kKeyHome = 0x24,
  kKeyLeft = 0x25,
  kKeyUp = 0x26,
  kKeyRight = 0x27,
  kKeyDown = 0x28,
  kKeyInsert = 0x2D,
  kKeyDelete = 0x2E,
  // Letters are their capital ASCII code, as on Windows ('A' to 'Z').
  kKeyA = 'A',
  kKeyC = 'C',
  kKeyV = 'V',
  kKeyX = 'X',
};

// Modifier keys held with a key (bit flags).
enum KeyModifier : unsigned {
  kModNone = 0,
  kModShift = 1u << 0,
  kModControl = 1u << 1,
  kModAlt = 1u << 2,
};

}  // namespace ui
