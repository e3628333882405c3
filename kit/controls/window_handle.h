// Window handles and message parameters as the launcher's windows see them.
#pragma once

#include <cstdint>

namespace ui {

// An opaque handle of a window of this process; 0 is no window. A handle
// stays unique after its window is gone, so a late message finds nothing.
using WindowHandle = std::uintptr_t;
inline constexpr WindowHandle kNoWindow = 0;

// Pointer-sized message parameters, as on Windows: 64-bit here, so byte
// counts and speeds travel whole.
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

}  // namespace ui
