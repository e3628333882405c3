// Hashes a list of files on several threads at once while the caller sees
// the digests one by one, in list order, on its own thread. A repair hashes
// every installed file: with a few cores busy at once it runs at the speed of
// the disk rather than of one core.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct FileDigest {
  bool ok = false;  // false when the file could not be opened or read
  std::string md5;
  uint32_t size = 0;
};

struct HashFilesOptions {
  // Hashing threads; 0 picks one per core (at most 8). The calling thread
  // only delivers, so a stop is seen inside a large file whatever the count.
  unsigned threads = 0;
  // A set flag ends the run: looked at between files and inside each one.
  // Once it is seen nothing more is delivered, so a digest cut short never
  // reaches the caller.
  const std::atomic<bool>* stop = nullptr;
  // The files' sizes when the caller knows them already (one per path):
  // they order the hashing instead of a look at each file.
  std::vector<uint64_t> sizes;
};

// Calls onDigest(index, digest) for paths[0], paths[1], ... in that order on
// the calling thread. Returns the number of digests delivered: paths.size()
// unless the stop ended the run.
size_t HashFilesInOrder(const std::vector<std::string>& paths,
                        const std::function<void(size_t index, const FileDigest& digest)>& onDigest,
                        const HashFilesOptions& options = {});
