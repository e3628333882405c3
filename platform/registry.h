// The machine registry's stand-in: a small store of keys holding text
// (REG_SZ) values, kept in LauncherConfigDir()/registry.json and rewritten
// atomically on every change. The keys the launcher writes to exist from the
// start; other keys do not exist and cannot be opened.
#pragma once

#include <functional>
#include <string>

namespace platform {

enum class RegistryAccess { kRead, kWrite };

// The run key and its fallback, and the fonts key.
inline constexpr char kRunKey[] = "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char kRunKeyFallback[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char kFontsKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

class RegistryKey {
 public:
  // False when the key does not exist or cannot be opened for access.
  bool Open(const std::string& key, RegistryAccess access);
  // False when not open for reading or the value does not exist.
  bool ReadString(const std::string& name, std::string& value) const;
  // False when not open for writing or the store cannot be written; a store
  // in place whose folder could not be flushed counts as written.
  bool WriteString(const std::string& name, const std::string& value);
  // True when the value is gone afterwards (its absence is no error).
  bool DeleteValue(const std::string& name);

 private:
  std::string key_;
  RegistryAccess access_ = RegistryAccess::kRead;
  bool open_ = false;
};

std::string RegistryFilePath();

// Tests run as root and cannot take rights away: fails(key, access) true
// makes that opening fail. An empty function removes the failure.
void SetRegistryOpenFailureForTesting(std::function<bool(const std::string&, RegistryAccess)> fails);

}  // namespace platform
