#include "app/util/file_hasher.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <thread>

#include "app/util/md5.h"
#include "platform/stop_flag.h"

namespace {

constexpr unsigned kMaxThreads = 8;

unsigned ThreadCount(const HashFilesOptions& options, size_t files) {
  unsigned threads = options.threads;
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
  return static_cast<unsigned>(std::min<size_t>(threads, files));
}

// Largest files first: one large file left for the end would keep a single
// core busy while the others wait. False when the stop came first.
bool LargestFirst(const std::vector<std::string>& paths, const HashFilesOptions& options,
                  std::vector<size_t>& order) {
  std::vector<uint64_t> sizes = options.sizes;
  if (sizes.size() != paths.size()) {
    sizes.assign(paths.size(), 0);
    for (size_t i = 0; i < paths.size(); ++i) {
      if (platform::StopRaised(options.stop)) return false;
      std::error_code error;
      const uintmax_t size = std::filesystem::file_size(paths[i], error);
      sizes[i] = error ? 0 : size;
    }
  }
  order.resize(paths.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&sizes](size_t a, size_t b) { return sizes[a] > sizes[b]; });
  return true;
}

}  // namespace

size_t HashFilesInOrder(const std::vector<std::string>& paths,
                        const std::function<void(size_t, const FileDigest&)>& onDigest,
                        const HashFilesOptions& options) {
  const std::atomic<bool>* stop = options.stop;
  std::vector<size_t> order;
  if (paths.empty() || !LargestFirst(paths, options, order)) return 0;
  std::vector<FileDigest> digests(paths.size());
  std::vector<char> ready(paths.size(), 0);
  std::mutex mutex;
  std::condition_variable readyChanged;
  std::atomic<size_t> next{0};
  // Ends the workers between files once the delivery has ended.
  std::atomic<bool> delivering{true};

  auto work = [&] {
    while (delivering.load(std::memory_order_relaxed) && !platform::StopRaised(stop)) {
      const size_t slot = next.fetch_add(1, std::memory_order_relaxed);
      if (slot >= order.size()) return;
      const size_t index = order[slot];
      FileDigest digest;
      digest.ok = ComputeFileMd5(paths[index], digest.md5, digest.size, stop);
      {
        std::lock_guard lock(mutex);
        digests[index] = std::move(digest);
        ready[index] = 1;
      }
      readyChanged.notify_one();
    }
  };
  std::vector<std::jthread> workers;
  const unsigned threads = ThreadCount(options, paths.size());
  workers.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) workers.emplace_back(work);

  size_t delivered = 0;
  for (; delivered < paths.size(); ++delivered) {
    FileDigest digest;
    {
      std::unique_lock lock(mutex);
      // A worker cut short by the stop wakes this at once; the timeout only
      // covers a stop while every worker is still inside a chunk.
      while (!ready[delivered] && !platform::StopRaised(stop)) {
        readyChanged.wait_for(lock, std::chrono::milliseconds(50));
      }
      // A digest that became ready after the stop may have been cut short.
      if (platform::StopRaised(stop)) break;
      digest = std::move(digests[delivered]);
    }
    onDigest(delivered, digest);
  }
  delivering = false;
  return delivered;
}
