#include "update/earlier_files.h"

#include <vector>

#include "app/util/file_hasher.h"
#include "app/util/md5.h"
#include "app/util/safe_path.h"
#include "platform/crash_point.h"
#include "update/apply_update_state.h"
#include "update/file_placement.h"
#include "update/state_machine.h"

namespace {

struct Candidate {
  std::string key;
  std::string path;
  bool staged;  // else placed by an interrupted apply
};

// Only files that can be whole are hashed: a staged file of another size
// is a partial download, and a key the download would refuse is left to it.
std::vector<Candidate> CandidatesOf(UpdateTrack track, const VersionMap& update) {
  const bool applyInterrupted = ApplyWasInterrupted(track);
  std::vector<Candidate> candidates;
  for (const auto& [key, info] : update) {
    if (!IsSafeRelativePath(key) || !IsMd5Text(info.md5)) continue;
    const std::string stagedPath = UpdateFolderPath(key);
    if (IsFileOfMapSize(stagedPath, info.size)) {
      candidates.push_back({key, stagedPath, true});
      continue;
    }
    if (!applyInterrupted) continue;
    const std::string folder = PlacementFolderOf(track, key);
    if (folder.empty()) continue;
    std::string placed = PlacedCandidate(folder, key, info.size);
    if (!placed.empty()) candidates.push_back({key, std::move(placed), false});
  }
  return candidates;
}

}  // namespace

EarlierFiles FindEarlierFiles(UpdateTrack track, const VersionMap& update,
                              const std::function<void(const std::string&, uint32_t)>& onFound) {
  EarlierFiles found;
  const std::vector<Candidate> candidates = CandidatesOf(track, update);
  if (candidates.empty()) return found;
  std::vector<std::string> paths;
  paths.reserve(candidates.size());
  for (const Candidate& candidate : candidates) paths.push_back(candidate.path);

  HashFilesOptions options;
  options.stopRequested = [] { return ShutdownRequested(); };
  const size_t checked = HashFilesInOrder(
      paths,
      [&](size_t index, const FileDigest& digest) {
        const Candidate& candidate = candidates[index];
        const FileInfo& expected = update.at(candidate.key);
        if (digest.ok && digest.md5 == expected.md5) {
          (candidate.staged ? found.staged : found.placed).insert(candidate.key);
          onFound(candidate.key, expected.size);
        }
        platform::CrashPoint("recheck");
      },
      options);
  found.stopped = checked < candidates.size();
  return found;
}
