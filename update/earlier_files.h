// Before a run downloads, it looks at what an earlier run of the same update
// left behind: a staged file in the update folder that is already whole,
// or, after an apply that was cut short, a file already put in place. Each
// such file is hashed once, on several threads at a time, and needs no
// download; only the rest is fetched. A stop ends the check at once, in the
// scan for such files as inside the hashing of one, whatever the size of the
// game.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "app/state.h"
#include "app/version_map.h"

struct EarlierFiles {
  std::set<std::string> staged;  // keys whose staged file has the expected MD5
  std::set<std::string> placed;  // keys an interrupted apply already put in place
  bool stopped = false;          // a stop ended the check: the sets are incomplete
};

// Checks the update map's files left by an earlier run of the track.
// onFound(key, size) runs on the calling thread for each key found whole, as
// the check goes, so its progress can be shown.
EarlierFiles FindEarlierFiles(UpdateTrack track, const VersionMap& update,
                              const std::function<void(const std::string& key, uint32_t size)>& onFound);
