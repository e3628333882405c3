#include "app/util/file_hasher.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <thread>

#include "app/util/md5.h"

namespace {

constexpr unsigned kMaxThreads = 8;

FileDigest HashOne(const std::string& path, const std::atomic<bool>* cancel = nullptr) {
  FileDigest digest;
  digest.ok = ComputeFileMd5(path, digest.md5, digest.size, cancel);
  return digest;
}

unsigned ThreadCount(const HashFilesOptions& options, size_t files) {
  unsigned threads = options.threads;
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
  return static_cast<unsigned>(std::min<size_t>(threads, files));
}

// Largest files first: one large file left for the end would keep a single
// core busy while the others wait.
std::vector<size_t> LargestFirst(const std::vector<std::string>& paths) {
  std::vector<uintmax_t> sizes(paths.size(), 0);
  for (size_t i = 0; i < paths.size(); ++i) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(paths[i], error);
    sizes[i] = error ? 0 : size;
  }
  std::vector<size_t> order(paths.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&sizes](size_t a, size_t b) { return sizes[a] > sizes[b]; });
  return order;
}

}  // namespace

size_t HashFilesInOrder(const std::vector<std::string>& paths,
                        const std::function<void(size_t, const FileDigest&)>& onDigest,
                        const HashFilesOptions& options) {
  auto stopped = [&options] { return options.stopRequested && options.stopRequested(); };
  const unsigned threads = ThreadCount(options, paths.size());
  if (threads <= 1) {
    size_t delivered = 0;
    for (; delivered < paths.size(); ++delivered) {
      if (stopped()) break;
      onDigest(delivered, HashOne(paths[delivered]));
    }
    return delivered;
  }

  const std::vector<size_t> order = LargestFirst(paths);
  std::vector<FileDigest> digests(paths.size());
  std::vector<char> ready(paths.size(), 0);
  std::mutex mutex;
  std::condition_variable readyChanged;
  std::atomic<size_t> next{0};
  std::atomic<bool> cancel{false};

  auto work = [&] {
    for (;;) {
      if (cancel.load(std::memory_order_relaxed)) return;
      const size_t slot = next.fetch_add(1, std::memory_order_relaxed);
      if (slot >= order.size()) return;
      const size_t index = order[slot];
      FileDigest digest = HashOne(paths[index], &cancel);
      {
        std::lock_guard lock(mutex);
        digests[index] = std::move(digest);
        ready[index] = 1;
      }
      readyChanged.notify_one();
    }
  };
  std::vector<std::jthread> workers;
  workers.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) workers.emplace_back(work);

  size_t delivered = 0;
  for (; delivered < paths.size(); ++delivered) {
    if (stopped()) break;
    FileDigest digest;
    {
      std::unique_lock lock(mutex);
      // Woken at least every 50 ms so a stop request is seen while a large
      // file is still being read.
      while (!ready[delivered]) {
        readyChanged.wait_for(lock, std::chrono::milliseconds(50));
        if (!ready[delivered] && stopped()) break;
      }
      if (!ready[delivered]) break;
      digest = std::move(digests[delivered]);
    }
    onDigest(delivered, digest);
  }
  cancel = true;  // a worker inside a large file stops at its next read
  return delivered;
}
