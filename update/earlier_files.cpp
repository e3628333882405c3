#include "update/earlier_files.h"

#include <optional>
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

// Where an earlier run may have left the key's file whole, if anywhere.
// Only files that can be whole are hashed: a staged file of another size
// is a partial download, and a key the download would refuse is left to it.
std::optional<Candidate> CandidateOf(UpdateTrack track, bool applyInterrupted,
                                     const std::string& key, const FileInfo& info) {
  if (!IsSafeRelativePath(key) || !IsMd5Text(info.md5)) return std::nullopt;
  std::string stagedPath = UpdateFolderPath(key);
  if (IsFileOfMapSize(stagedPath, info.size)) return Candidate{key, std::move(stagedPath), true};
  if (!applyInterrupted) return std::nullopt;
  const std::string folder = PlacementFolderOf(track, key);
  if (folder.empty()) return std::nullopt;
  std::string placed = PlacedCandidate(folder, key, info.size);
  if (placed.empty()) return std::nullopt;
  return Candidate{key, std::move(placed), false};
}

// A few file lookups per key, which on a large game with a cold cache add
// up to seconds: false when the stop ended the scan.
bool CandidatesOf(UpdateTrack track, const VersionMap& update, std::vector<Candidate>& candidates) {
  const bool applyInterrupted = ApplyWasInterrupted(track);
  for (const auto& [key, info] : update) {
    if (ShutdownRequested()) return false;
    if (std::optional<Candidate> candidate = CandidateOf(track, applyInterrupted, key, info)) {
      candidates.push_back(std::move(*candidate));
    }
    platform::CrashPoint("candidate");
  }
  return true;
}

}  // namespace

EarlierFiles FindEarlierFiles(UpdateTrack track, const VersionMap& update,
                              const std::function<void(const std::string&, uint32_t)>& onFound) {
  EarlierFiles found;
  std::vector<Candidate> candidates;
  if (!CandidatesOf(track, update, candidates)) {
    found.stopped = true;
    return found;
  }
  if (candidates.empty()) return found;
  std::vector<std::string> paths;
  HashFilesOptions options;
  options.stop = ShutdownFlag();
  paths.reserve(candidates.size());
  options.sizes.reserve(candidates.size());
  for (const Candidate& candidate : candidates) {
    paths.push_back(candidate.path);
    options.sizes.push_back(update.at(candidate.key).size);  // the size each file was found with
  }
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
