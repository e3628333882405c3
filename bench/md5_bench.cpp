// Hashing throughput of the launcher's repair hashing (the files hashed in
// list order as the game track's hashing step does, on every core and on
// one) beside coreutils' md5sum over the same generated folder (about 1 GiB
// in files of mixed sizes), in one run.
//
//   md5_bench [MiB]    (default 1024)
//
// Both read the files from the page cache (the folder is written just
// before); each side runs twice and the faster pass counts. The digests are
// compared, so a fast wrong answer cannot win.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/util/file_hasher.h"
#include "app/util/md5.h"

namespace {

struct Corpus {
  std::string folder;
  std::vector<std::string> files;
  uint64_t bytes = 0;
};

uint64_t g_state = 0x9E3779B97F4A7C15ull;
uint64_t NextRandom() {
  g_state ^= g_state << 13;
  g_state ^= g_state >> 7;
  g_state ^= g_state << 17;
  return g_state;
}

// A game folder's shape: many small files, some medium ones, a few large.
uint64_t NextFileSize() {
  uint64_t pick = NextRandom() % 100;
  if (pick < 70) return 1 + NextRandom() % (64 << 10);
  if (pick < 95) return (1 << 20) + NextRandom() % (8 << 20);
  return (64 << 20) + NextRandom() % (128 << 20);
}

Corpus Generate(uint64_t targetBytes) {
  Corpus corpus;
  std::string pattern = (std::filesystem::temp_directory_path() / "md5-bench-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  corpus.folder = name.data();
  std::vector<uint64_t> block(1 << 17);
  while (corpus.bytes < targetBytes) {
    uint64_t size = std::min(NextFileSize(), targetBytes - corpus.bytes);
    std::string path = corpus.folder + "/f" + std::to_string(corpus.files.size()) + ".bin";
    std::ofstream out(path, std::ios::binary);
    for (uint64_t left = size; left > 0;) {
      for (auto& word : block) word = NextRandom();
      uint64_t n = std::min<uint64_t>(left, block.size() * sizeof(uint64_t));
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
      left -= n;
    }
    corpus.files.push_back(path);
    corpus.bytes += size;
  }
  return corpus;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double HashWithLauncher(const Corpus& corpus, unsigned threads,
                        std::map<std::string, std::string>& digests) {
  HashFilesOptions options;
  options.threads = threads;
  auto start = std::chrono::steady_clock::now();
  HashFilesInOrder(
      corpus.files,
      [&](size_t index, const FileDigest& digest) {
        if (!digest.ok) {
          std::fprintf(stderr, "cannot hash %s\n", corpus.files[index].c_str());
          std::exit(1);
        }
        digests[corpus.files[index]] = digest.md5;
      },
      options);
  return Seconds(std::chrono::steady_clock::now() - start);
}

double HashWithMd5sum(const Corpus& corpus, std::map<std::string, std::string>& digests) {
  std::string list = corpus.folder + "/.list";
  std::string output = corpus.folder + "/.md5sum";
  {
    std::ofstream out(list, std::ios::binary);
    for (const auto& path : corpus.files) out << path << '\0';
  }
  std::string command = "xargs -0 md5sum < '" + list + "' > '" + output + "'";
  auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "md5sum failed\n");
    std::exit(1);
  }
  double seconds = Seconds(std::chrono::steady_clock::now() - start);
  std::ifstream in(output);
  std::string digest, path;
  while (in >> digest >> path) digests[path] = digest;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t mebibytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  if (mebibytes == 0) mebibytes = 1024;
  std::printf("md5_bench: generating %llu MiB...\n", static_cast<unsigned long long>(mebibytes));
  Corpus corpus = Generate(mebibytes << 20);

  double allCores = 1e30, oneCore = 1e30, md5sum = 1e30;
  std::map<std::string, std::string> ours, single, theirs;
  for (int pass = 0; pass < 2; ++pass) {
    allCores = std::min(allCores, HashWithLauncher(corpus, 0, ours));
    oneCore = std::min(oneCore, HashWithLauncher(corpus, 1, single));
    md5sum = std::min(md5sum, HashWithMd5sum(corpus, theirs));
  }
  std::filesystem::remove_all(corpus.folder);
  if (ours != theirs || single != theirs) {
    std::fprintf(stderr, "md5_bench: digests differ from md5sum\n");
    return 1;
  }

  double mib = static_cast<double>(corpus.bytes) / (1 << 20);
  std::printf("files: %zu, %.0f MiB, %u cores\n", corpus.files.size(), mib,
              std::thread::hardware_concurrency());
  std::printf("repair hashing, all cores: %8.1f MiB/s\n", mib / allCores);
  std::printf("repair hashing, one core:  %8.1f MiB/s\n", mib / oneCore);
  std::printf("md5sum:                    %8.1f MiB/s\n", mib / md5sum);
  std::printf("ratio repair hashing/md5sum: %.2f (one core %.2f)\n", md5sum / allCores,
              md5sum / oneCore);
  return 0;
}
