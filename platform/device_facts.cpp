/*
 * Gathers what identifies the machine from Linux and CPU calls: the host name, the CPUID leaf-0
 * words on x86 (zeros elsewhere), and the link-layer addresses of the interfaces that are not
 * loopback.
 */
#include "platform/device_facts.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {

bool GetComputerName(std::string& name) {
  char buffer[1024] = {};
  // A cut-off name may come back without a terminator; the zeroed buffer and the byte held back
  // keep one.
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return false;
  name = buffer;
  return true;
}

std::array<uint32_t, 4> GetCpuIdLeaf0() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid_count(0, 0, eax, ebx, ecx, edx);
  return {eax, ebx, ecx, edx};
#else
  return {0, 0, 0, 0};
#endif
}

bool GetAdapterAddresses(std::vector<std::vector<uint8_t>>& addresses) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  std::vector<std::vector<uint8_t>> found;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // Only AF_PACKET entries carry a hardware address; an interface's IP address entries are
    // skipped.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET) continue;
    if (entry->ifa_flags & IFF_LOOPBACK) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    // A length beyond the address field is taken as zero, so that interface is listed with an
    // empty address.
    size_t length = link->sll_halen <= sizeof link->sll_addr ? link->sll_halen : 0;
    found.emplace_back(link->sll_addr, link->sll_addr + length);
  }
  ::freeifaddrs(list);
  addresses = std::move(found);
  return true;
}

}  // namespace platform
