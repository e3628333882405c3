/*
 * Keeps the installed clipboard in a function-local static; GetClipboard serves a process-owned
 * MemoryClipboard whenever none is installed.
 */
#include "kit/controls/clipboard.h"

namespace ui {

namespace {
Clipboard*& Installed() {
  static Clipboard* installed = nullptr;
  return installed;
}
}  // namespace

Clipboard& GetClipboard() {
  static MemoryClipboard own;
  return Installed() != nullptr ? *Installed() : own;
}

void SetClipboard(Clipboard* clipboard) { Installed() = clipboard; }

}  // namespace ui
