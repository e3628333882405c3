/*
 * Builds the machine identifier from three replaceable sources: the computer name, the processor's
 * leaf-0 words and the first two adapters' addresses. A source that is absent or fails gives an
 * empty name, a zero processor value or no adapter part.
 */
#include "app/util/device_id.h"

#include <algorithm>

#include "platform/device_facts.h"

namespace {
// The adapter list's room on the original system; more adapters fail.
constexpr size_t kMaxAdapters = 32;
}  // namespace

DeviceFacts SystemDeviceFacts() {
  return DeviceFacts{platform::GetComputerName, platform::GetCpuIdLeaf0,
                     platform::GetAdapterAddresses};
}

uint16_t ChecksumAdapterAddress(const AdapterAddress& address) {
  uint32_t sum = 0;
  size_t i = 0;
  // Adjacent bytes form little-endian words and an odd last byte is added alone: {0x01,0x02,0x03}
  // gives 0x0201 + 0x03 = 0x0204.
  for (; i + 1 < address.size(); i += 2) sum += address[i] | (uint32_t(address[i + 1]) << 8);
  if (i < address.size()) sum += address[i];
  return static_cast<uint16_t>(sum);
}

bool GetAdaptersChecksum(uint32_t& value, const DeviceFacts& facts) {
  std::vector<AdapterAddress> adapters;
  if (!facts.adapterAddresses || !facts.adapterAddresses(adapters)) return false;
  if (adapters.empty() || adapters.size() > kMaxAdapters) return false;
  uint32_t first = ChecksumAdapterAddress(adapters[0]);
  uint32_t second = adapters.size() > 1 ? ChecksumAdapterAddress(adapters[1]) : 0;
  // With one adapter, second is 0, so min is 0 and the value is that adapter's own checksum.
  value = std::min(first, second) * 65536u + std::max(first, second);
  return true;
}

std::string BuildDeviceId(const DeviceFacts& facts) {
  std::string name;
  if (!facts.computerName || !facts.computerName(name)) name.clear();
  uint32_t processor = 0;
  if (facts.cpuIdLeaf0) {
    // Each word's two 16-bit halves are added, so the four words give one sum.
    for (uint32_t word : facts.cpuIdLeaf0()) processor += (word & 0xffffu) + (word >> 16);
  }
  std::string id = name + "%" + std::to_string(processor);
  uint32_t adapters = 0;
  if (GetAdaptersChecksum(adapters, facts)) id += "%" + std::to_string(adapters);
  return id;
}

std::string GetDeviceId() {
  static const std::string id = BuildDeviceId(SystemDeviceFacts());
  return id;
}
