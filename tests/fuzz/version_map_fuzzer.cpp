// The version-map reader and differ. The input is "LOCAL\0REMOTE", two map
// documents cut at the first NUL byte; without one, the whole input is the
// remote map and the local map is empty (a first installation). The remote
// text is also read as a map file for its version text.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "update/version_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = fuzz_support::InputText(data, size);
  const size_t cut = input.find('\0');
  const std::string localText = cut == std::string::npos ? std::string() : input.substr(0, cut);
  const std::string remoteText = cut == std::string::npos ? input : input.substr(cut + 1);

  VersionMap local, remote;
  std::string error;
  ParseVersionMap(localText, local, error);
  ParseVersionMap(remoteText, remote, error);

  const VersionMap localBefore = local;
  VersionMap update;
  std::vector<std::string> localOnly;
  DiffVersionMaps(local, remote, update, localOnly);

  // Every update entry is the remote one, and differs from the local one.
  for (const auto& [key, info] : update) {
    auto in = remote.find(key);
    FUZZ_CHECK(in != remote.end() && in->second.md5 == info.md5 && in->second.size == info.size);
    auto old = localBefore.find(key);
    FUZZ_CHECK(old == localBefore.end() || old->second.md5 != info.md5);
  }
  // Every remote entry left out is held locally with the same MD5 text.
  for (const auto& [key, info] : remote) {
    if (update.count(key) != 0) continue;
    auto old = localBefore.find(key);
    FUZZ_CHECK(old != localBefore.end() && old->second.md5 == info.md5);
  }
  // What local keeps, and localOnly lists, is exactly what remote lacks.
  if (!localBefore.empty()) {
    std::vector<std::string> expected;
    for (const auto& [key, info] : localBefore)
      if (remote.count(key) == 0) expected.push_back(key);
    FUZZ_CHECK(localOnly == expected);
    FUZZ_CHECK(local.size() == expected.size());
  }

  std::string reason, key;
  if (!CheckUpdateEntries(update, reason, key)) FUZZ_CHECK(update.count(key) == 1);

  const std::string path = fuzz_support::Scratch().Write("version_map.txt", remoteText);
  std::string version, display;
  ReadVersionFile(path, version, "default");
  FormatVersion(version, display);
  return 0;
}
