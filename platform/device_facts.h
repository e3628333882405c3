// What identifies this machine: its name, the processor's leaf-0 words and
// the hardware addresses of its network adapters.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// gethostname; false on failure.
bool GetComputerName(std::string& name);
// CPUID leaf 0: EAX, EBX, ECX, EDX (the highest leaf and the vendor text).
// Fixed words off x86.
std::array<uint32_t, 4> GetCpuIdLeaf0();
// Hardware addresses of the network interfaces in the order the system lists
// them, loopback left out. False when the list cannot be had.
bool GetAdapterAddresses(std::vector<std::vector<uint8_t>>& addresses);

}  // namespace platform
