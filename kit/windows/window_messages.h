// The message numbers the launcher's windows exchange, with the values of
// the Windows messages they stand for, so that user messages (WM_USER + n)
// keep their documented numbers.
#pragma once

#include <cstdint>

namespace ui {

inline constexpr uint32_t WM_NULL = 0x0000;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_COMMAND = 0x0111;  // wParam: menu item id
inline constexpr uint32_t WM_SYSCOMMAND = 0x0112;
inline constexpr uint32_t WM_TIMER = 0x0113;  // wParam: timer id
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr uint32_t WM_USER = 0x0400;

// WM_SYSCOMMAND commands (the whole wParam).
inline constexpr uint32_t SC_MINIMIZE = 0xF020;
inline constexpr uint32_t SC_MAXIMIZE = 0xF030;
inline constexpr uint32_t SC_CLOSE = 0xF060;
inline constexpr uint32_t SC_RESTORE = 0xF120;

// The style the launcher creates its windows with (caption, system menu,
// thick frame, minimise box); the kit draws no system caption in any case.
inline constexpr uint32_t kDefaultWindowStyle = 0x00CE0000;

}  // namespace ui
