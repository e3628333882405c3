// Version maps: relative path ("/" separators) to the file's MD5 and size.
// Reading, comparing and writing them is the update engine's.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct FileInfo {
  std::string md5;   // 32 lowercase hexadecimal characters
  uint32_t size = 0;
};

using VersionMap = std::map<std::string, FileInfo>;

// The names under which the model keeps its six maps.
inline constexpr const char kLocalLauncherVersion[] = "_local_launcher_version_";
inline constexpr const char kRemoteLauncherVersion[] = "_remote_launcher_version_";
inline constexpr const char kUpdateLauncherVersion[] = "_update_launcher_version_";
inline constexpr const char kLocalGameVersion[] = "_local_game_version_";
inline constexpr const char kRemoteGameVersion[] = "_remote_game_version_";
inline constexpr const char kUpdateGameVersion[] = "_update_game_version_";
