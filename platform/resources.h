// Resources linked into the executable (the skin archive, the fonts), found
// by type and id as on Windows.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace platform {

// Registers a blob; done by static initialisers of the linked resources.
void RegisterResource(std::string_view type, int id, std::span<const unsigned char> data);
// The blob of type and id; empty when the executable carries none.
std::span<const unsigned char> FindResource(std::string_view type, int id);

// The application icon, "icon group 107": one PNG per size, linked in as
// resources of type "ICON" numbered AppIconResourceId(size).
inline constexpr int kAppIconGroup = 107;
inline constexpr int kAppIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
constexpr int AppIconResourceId(int size) { return kAppIconGroup * 1000 + size; }
// The icon's PNG at size; empty when the executable carries none.
std::span<const unsigned char> FindAppIcon(int size);

}  // namespace platform
