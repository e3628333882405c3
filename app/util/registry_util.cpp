/*
 * Makes a registry text value hold a given text, reading it first so an unchanged value is never
 * rewritten; reading and writing each go through OpenWithFallback, which tries the main key and
 * then the fallback key.
 */
#include "app/util/registry_util.h"

#include "platform/registry.h"

namespace {

bool OpenWithFallback(platform::RegistryKey& handle, const std::string& key,
                      const std::string& fallback, platform::RegistryAccess access) {
  if (handle.Open(key, access)) return true;
  return !fallback.empty() && handle.Open(fallback, access);
}

}  // namespace

int EnsureRegString(const std::string& key, const std::string& fallback, const std::string& name,
                    const std::string& value) {
  platform::RegistryKey reader;
  std::string stored;
  if (OpenWithFallback(reader, key, fallback, platform::RegistryAccess::kRead) &&
      reader.ReadString(name, stored) && stored == value) {
    return 0;
  }
  // A write handle is opened only when the read failed or found another text, so a missing key or
  // value also leads to a write.
  platform::RegistryKey writer;
  if (!OpenWithFallback(writer, key, fallback, platform::RegistryAccess::kWrite)) return -1;
  return writer.WriteString(name, value) ? 1 : -1;
}
