// The device identifier: "name%processor" or "name%processor%adapters",
// built once per process from the computer name, the processor's leaf-0
// words and the first two network adapters' hardware addresses.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using AdapterAddress = std::vector<uint8_t>;

// Where the identifier's parts come from; tests replace them.
struct DeviceFacts {
  std::function<bool(std::string&)> computerName;
  std::function<std::array<uint32_t, 4>()> cpuIdLeaf0;
  std::function<bool(std::vector<AdapterAddress>&)> adapterAddresses;
};
DeviceFacts SystemDeviceFacts();

// The address as little-endian 16-bit words (an odd last byte on its own),
// summed modulo 65536.
uint16_t ChecksumAdapterAddress(const AdapterAddress& address);
// (smaller of the first two checksums) * 65536 + larger; a single adapter
// gives its own checksum. False (value untouched) when the list cannot be
// had, is empty or holds more than 32 adapters.
bool GetAdaptersChecksum(uint32_t& value, const DeviceFacts& facts = SystemDeviceFacts());
// The identifier from these facts, built anew.
std::string BuildDeviceId(const DeviceFacts& facts);
// The identifier of this machine, built on the first call and kept.
std::string GetDeviceId();
