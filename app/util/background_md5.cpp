#include "app/util/background_md5.h"

#include <cstring>
#include <utility>

#include "platform/crash_point.h"

namespace {

constexpr size_t kBlockBytes = 256 << 10;
// At most this many blocks wait: a slow disk or a slow core holds the
// transfer back instead of filling memory.
constexpr size_t kMaxQueuedBlocks = 8;

}  // namespace

BackgroundMd5::~BackgroundMd5() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BackgroundMd5::Update(const void* data, size_t length) {
  const auto* bytes = static_cast<const char*>(data);
  while (length > 0) {
    if (filling_.capacity() < kBlockBytes) filling_.reserve(kBlockBytes);
    const size_t room = kBlockBytes - filling_.size();
    const size_t n = length < room ? length : room;
    filling_.insert(filling_.end(), bytes, bytes + n);
    bytes += n;
    length -= n;
    if (filling_.size() == kBlockBytes) HandOver(std::exchange(filling_, {}));
  }
}

void BackgroundMd5::HandOver(std::vector<char> block) {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  changed_.wait(lock, [this] { return queue_.size() < kMaxQueuedBlocks; });
  queue_.push_back(std::move(block));
  if (!spare_.empty()) {
    filling_ = std::move(spare_.back());
    spare_.pop_back();
    filling_.clear();
  }
  lock.unlock();
  changed_.notify_all();
}

void BackgroundMd5::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return closing_ || finished_ || !queue_.empty(); });
    if (closing_ || queue_.empty()) {  // dropped, or finished with nothing left
      if (!closing_) {
        lock.unlock();
        platform::CrashPoint("hashed");
        lock.lock();
      }
      exited_ = true;
      return;
    }
    std::vector<char> block = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    changed_.notify_all();  // room in the queue
    md5_.Update(block.data(), block.size());
    lock.lock();
    spare_.push_back(std::move(block));
    changed_.notify_all();  // a finisher may wait for the queue to empty
  }
}

void BackgroundMd5::Close() {
  // Less than one block in all: hashed here, in less time than a thread
  // takes to start (a game's small files would each start one).
  if (!thread_.joinable()) {
    if (!filling_.empty()) md5_.Update(filling_.data(), filling_.size());
    filling_ = {};
    std::lock_guard lock(mutex_);
    finished_ = true;
    return;
  }
  // The bytes still in the caller's block go last, after all the blocks
  // before them.
  if (!filling_.empty()) HandOver(std::exchange(filling_, {}));
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

bool BackgroundMd5::Done() {
  std::lock_guard lock(mutex_);
  return finished_ && (exited_ || !thread_.joinable());
}

std::string BackgroundMd5::Finish() {
  Close();
  if (thread_.joinable()) thread_.join();
  md5_.Final();
  return md5_.HexDigest();
}
