#include "update/version_map.h"

#include <json/value.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>

#include "app/launcher_data.h"
#include "app/util/file_util.h"
#include "app/util/json_util.h"
#include "app/util/md5.h"
#include "app/util/safe_path.h"
#include "build_settings.h"
#include "kit/base/thread.h"
#include "platform/crash_point.h"
#include "platform/files.h"
#include "update/state_machine.h"

namespace {

// A JSON number as the 32-bit pattern of a size: integers from INT32_MIN to
// UINT32_MAX keep their pattern, a fraction is cut toward zero, and anything
// else (another type, a number out of range) counts as 0.
uint32_t ReadSize(const Json::Value& value) {
  if (!value.isNumeric()) return 0;
  if (value.isInt()) return static_cast<uint32_t>(value.asInt());
  if (value.isUInt()) return value.asUInt();
  if (!value.isDouble()) return 0;
  double whole = std::trunc(value.asDouble());
  if (whole < std::numeric_limits<int32_t>::min() ||
      whole > std::numeric_limits<uint32_t>::max())
    return 0;
  if (whole < 0) return static_cast<uint32_t>(static_cast<int32_t>(whole));
  return static_cast<uint32_t>(whole);
}

FileInfo ReadEntry(const Json::Value& value) {
  FileInfo info;
  if (!value.isObject()) return info;
  const Json::Value& md5 = value["md5"];
  if (md5.isString()) info.md5 = md5.asString();
  info.size = ReadSize(value["size"]);
  return info;
}

// P1 of a version: optional white space and sign, then digits; false when
// there are no digits or the number leaves the signed 32-bit range.
bool ReadBuildNumber(const std::string& text, int64_t& number) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
  }
  value = negative ? -value : value;
  if (value > std::numeric_limits<int32_t>::max()) return false;
  number = value;
  return true;
}

// Splits at "_": empty pieces between two "_" count, a "_" at the very end
// adds none.
std::vector<std::string> SplitAtUnderscore(const std::string& text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t pos; (pos = text.find('_', start)) != std::string::npos; start = pos + 1)
    pieces.push_back(text.substr(start, pos - start));
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace

VersionMap& ResetVersionMap(LauncherData& data, const std::string& name) {
  VersionMap& map = data.versionMaps[name];
  map.clear();
  return map;
}

bool ParseVersionMap(const std::string& text, VersionMap& target, std::string& error) {
  Json::Value root;
  if (!ParseJson(text, root, &error)) return false;
  // null stands for a map without entries, like an empty object.
  if (!root.isObject() && !root.isNull()) {
    error = "the root of a version map must be an object";
    return false;
  }
  return ReadVersionList(root, target);
}

bool ReadVersionList(const Json::Value& root, VersionMap& target) {
  if (!root.isObject()) return true;
  const Json::Value& list = root["list"];
  const bool flat = !list.isObject();
  const Json::Value& entries = flat ? root : list;
  // Members come in name order, the map's own order: each lands at the end.
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    // The flat form's "version" holds the version text, never a file; in a
    // "list" object a "version" is a file like any other.
    if (flat && it.name() == "version") continue;
    target.insert_or_assign(target.end(), it.name(), ReadEntry(*it));
  }
  return true;
}

void DiffVersionMaps(VersionMap& local, const VersionMap& remote, VersionMap& update,
                     std::vector<std::string>& localOnly) {
  // Both maps are sorted by key: one pass over the two side by side, with no
  // look-ups. Keys of the remote map arrive in order, so each lands at the
  // end of the update map.
  if (local.empty()) {
    for (const auto& [key, info] : remote) update.insert_or_assign(update.end(), key, info);
    return;
  }
  auto mine = local.begin();
  for (const auto& [key, info] : remote) {
    while (mine != local.end() && mine->first < key) {
      localOnly.push_back(mine->first);
      ++mine;
    }
    if (mine != local.end() && mine->first == key) {
      if (mine->second.md5 != info.md5) update.insert_or_assign(update.end(), key, info);
      mine = local.erase(mine);
    } else {
      update.insert_or_assign(update.end(), key, info);
    }
  }
  for (; mine != local.end(); ++mine) localOnly.push_back(mine->first);
}

namespace {

bool CheckEntry(const std::string& name, const FileInfo& info, std::string& reason,
                std::string& key) {
  if (!IsSafeRelativePath(name)) {
    reason = "Unsafe Path";
  } else if (!IsMd5Text(info.md5)) {
    reason = "Invalid MD5";
  } else {
    return true;
  }
  key = name;
  return false;
}

}  // namespace

bool CheckUpdateEntries(const VersionMap& update, std::string& reason, std::string& key) {
  for (const auto& [name, info] : update) {
    if (!CheckEntry(name, info, reason, key)) return false;
  }
  return true;
}

void ReadVersionFile(const std::string& path, std::string& version,
                     const std::string& defaultText) {
  version = defaultText;
  std::string text;
  Json::Value root, found;
  if (!ReadWholeFile(path, text) || !ParseJson(text, root)) return;
  if (!FindJsonMember(root, "version", found)) return;
  if (found.isString()) {
    version = found.asString();
  } else if (found.isObject()) {
    const Json::Value& md5 = found["md5"];
    version = md5.isString() ? md5.asString() : std::string();
  }
}

void FormatVersion(const std::string& version, std::string& display) {
  std::vector<std::string> pieces = SplitAtUnderscore(version);
  int64_t n = 0;
  if (pieces.size() != 3 || !ReadBuildNumber(pieces[0], n)) {
    display = version;
    return;
  }
  std::string text;
  if (n > 1000000) {
    text += std::to_string(n / 1000000) + ".";
    n %= 1000000;
  }
  if (n > 10000) {
    text += std::to_string(n / 10000) + ".";
    n %= 10000;
  } else {
    text += "0.";
  }
  if (n > 100) {
    text += std::to_string(n / 100) + ".";
    n %= 100;
  } else {
    text += "0.";
  }
  text += std::to_string(n);
  display = text + "." + pieces[2] + "." + pieces[1];
}

std::string GameFolder(const LauncherData& data) {
  const std::string path = data.setting.Get().gamePath;
  return path.empty() ? std::string() : NormalizeDirPath(path, true);
}

TrackFiles FilesOfTrack(int32_t track) {
  TrackFiles files;
  if (track == kLauncherTrack) {
    files = {kLocalLauncherVersion, kRemoteLauncherVersion, kUpdateLauncherVersion,
             kLauncherFolder, "", ""};
    files.mapPath = files.folder + kLauncherMapFile;
    files.tmpMapPath = files.folder + kLauncherPendingMapFile;
  } else {
    files = {kLocalGameVersion, kRemoteGameVersion, kUpdateGameVersion,
             GameFolder(LauncherData::GetInstance()), "", ""};
    if (!files.folder.empty()) {
      files.mapPath = files.folder + kGameMapFile;
      files.tmpMapPath = files.folder + kGamePendingMapFile;
    }
  }
  return files;
}

PendingMapStore StorePendingMap(int32_t track, const std::string& bytes) {
  const TrackFiles files = FilesOfTrack(track);
  if (files.tmpMapPath.empty() || platform::FailurePoint("pending-map")) return PendingMapStore::kFailed;
  const bool replaced = platform::CanOpenFileForReading(files.tmpMapPath);
  if (!CreateDirectories(files.folder) || !WriteBinaryFile(files.tmpMapPath, bytes))
    return PendingMapStore::kFailed;
  return replaced ? PendingMapStore::kReplaced : PendingMapStore::kCreated;
}

int MakeVersionMap(const std::string& version) {
  std::vector<std::string> paths;
  for (const char* name :
       {"launcher.exe", "resources.zip", "SourceHanSansCNRegular.ttf", "SourceHanSansCNBold.ttf"})
    paths.push_back(std::string(kLauncherFolder) + name);
  ListFilesRecursive(std::string(kLauncherFolder) + "cef", paths, {});

  Json::Value list;  // stays null when no file can be read
  for (const std::string& path : paths) {
    std::string md5;
    uint32_t size = 0;
    if (!ComputeFileMd5(path, md5, size)) continue;
    Json::Value entry(Json::objectValue);
    entry["md5"] = md5;
    // Written unsigned so that a size of 2 GiB or more keeps its value.
    entry["size"] = Json::Value(Json::UInt(size));
    list[path.substr(std::string(kLauncherFolder).size())] = entry;
  }
  Json::Value root(Json::objectValue);
  root["list"] = list;
  root["version"] = version.empty() ? std::string(build_settings::kLauncherVersionDefault) : version;

  return WriteBinaryFile(std::string(kLauncherFolder) + kLauncherMapFile, WriteJsonText(root)) ? 0
                                                                                          : 1;
}

// --- The model's version operations ---

void LauncherData::LoadLauncherVersion() {
  std::string version;
  ReadVersionFile(std::string(kLauncherFolder) + kLauncherMapFile, version,
                  build_settings::kLauncherVersionDefault);
  launcherVersion.Set(version);
}

void LauncherData::LoadGameVersion() {
  std::string folder = GameFolder(*this), version, text;
  if (!folder.empty()) ReadVersionFile(folder + kGameMapFile, version, "");
  if (!version.empty()) FormatVersion(version, text);
  gameVersion.Set(version);
  gameVersionText.Set(text);
}

bool LauncherData::HasPendingDownload() const {
  std::string folder = GameFolder(*this);
  return !folder.empty() && platform::CanOpenFileForReading(folder + kGamePendingMapFile);
}

void LauncherData::RepairGame() {
  const std::string folder = GameFolder(*this);
  if (!folder.empty() && platform::CanOpenFileForReading(folder + kGameMapFile))
    platform::RemoveFile(folder + kGameMapFile);
  startGameRequested = false;
  // The game-track preparation then finds no map and hashes every file.
  nbase::ThreadManager::PostTask(kWorkerThreadId, StartGameTrackTask);
}
