// Version maps: the document form, parsing, comparison, the version text of
// a map file and its display form, and the launcher's own map writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/version_map.h"

namespace Json {
class Value;
}
class LauncherData;

// Map files: the launcher's in its own folder, the game's in the game folder;
// the "tmp_" files hold the published map of a run that has not finished.
inline constexpr const char kLauncherMapFile[] = "launcher_version_map.txt";
inline constexpr const char kLauncherPendingMapFile[] = "tmp_launcher_version_map.txt";
inline constexpr const char kGameMapFile[] = "version_map.txt";
inline constexpr const char kGamePendingMapFile[] = "tmp_version_map.txt";
// The launcher folder is the working directory.
inline constexpr const char kLauncherFolder[] = "./";

// Empties the named map, creating it when absent.
VersionMap& ResetVersionMap(LauncherData& data, const std::string& name);

// Fills target from a version-map document. False, target untouched, for an
// empty text, a text the JSON reader rejects (its messages go to error) and
// a root that is an array, a string, a number or a boolean. A root that is
// null or an empty object is a valid empty map.
bool ParseVersionMap(const std::string& text, VersionMap& target, std::string& error);
// Adds one entry per member of root's "list" object, or of root itself when
// "list" is not an object (the flat form), but for the flat form's
// "version", the version text. Does not empty target first. Always true.
bool ReadVersionList(const Json::Value& root, VersionMap& target);

// The comparison: update receives every remote entry that local lacks or
// holds with another MD5 text; localOnly receives, in key order, the keys of
// local that remote lacks. local is consumed: it ends holding exactly the
// local-only entries. An empty local map makes update a copy of remote.
void DiffVersionMaps(VersionMap& local, const VersionMap& remote, VersionMap& update,
                     std::vector<std::string>& localOnly);

// Every entry about to be downloaded must have a safe relative key and a
// real MD5; false with a reason and the offending key otherwise. A published
// map is checked whole so before it is kept or stored as the pending map: a
// map with one bad entry is refused whole.
bool CheckUpdateEntries(const VersionMap& update, std::string& reason, std::string& key);

// The version text of a map file ("version" as text, or the "md5" of a
// "version" entry object); defaultText when the file is missing, invalid or
// has no "version".
void ReadVersionFile(const std::string& path, std::string& version,
                     const std::string& defaultText);
// "P1_P2_P3" with P1 a build number ABBCCDD becomes "A.BB.CC.DD.P3.P2";
// anything else stays as it is.
void FormatVersion(const std::string& version, std::string& display);

// The game folder with one trailing "/", or "" when no game folder is set.
std::string GameFolder(const LauncherData& data);

// What a track's run works on: the names of its three maps in the model, its
// folder ("./" for the launcher, the game folder) and its map files there.
// folder and the paths are empty when the game folder is not set.
struct TrackFiles {
  std::string localMapName, remoteMapName, updateMapName;
  std::string folder, mapPath, tmpMapPath;
};
TrackFiles FilesOfTrack(int32_t track);

// How the store of a run's pending map went.
enum class PendingMapStore {
  // Not on disk (no folder, or the file could not be written): nothing of
  // the run may be fetched, since no later start could tell what its files
  // are.
  kFailed,
  kReplaced,  // over the pending map an earlier, interrupted run left
  kCreated,   // the folder had none: a run refused before any byte removes it
};
// Stores the published map of the track's run as its pending map file, the
// track's folder made again when it was removed.
PendingMapStore StorePendingMap(int32_t track, const std::string& bytes);

// The make_version mode: hashes the launcher's files in the working folder
// and writes its "launcher_version_map.txt". 0 on success, 1 when the map
// could not be written.
int MakeVersionMap(const std::string& version);
