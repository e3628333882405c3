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

}  // namespace platform
