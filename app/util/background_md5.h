// The MD5 of a byte stream computed on a thread of its own: a download's
// transfer thread only copies its bytes in, so checking a file costs the
// transfer no hashing time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/util/md5.h"

class BackgroundMd5 {
 public:
  BackgroundMd5() = default;
  ~BackgroundMd5();  // waits for the thread; a digest not asked for is dropped
  BackgroundMd5(const BackgroundMd5&) = delete;
  BackgroundMd5& operator=(const BackgroundMd5&) = delete;

  // Adds bytes. Blocks only while the thread is several blocks behind, so
  // the bytes waiting stay bounded.
  void Update(const void* data, size_t length);
  // No more bytes follow: the thread hashes what is left without the caller
  // waiting for it (only while the queue is full). A stream shorter than
  // one block never starts the thread: it is hashed here, at once.
  void Close();
  // True once Close was called and every byte is hashed: Finish then
  // returns at once.
  bool Done();
  // Closes, waits for every byte to be hashed; the digest text. Call once.
  std::string Finish();

 private:
  void HandOver(std::vector<char> block);
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<char>> queue_;     // full blocks for the thread, in order
  std::vector<std::vector<char>> spare_;    // hashed blocks, kept for reuse
  std::vector<char> filling_;               // the block being filled (caller's side)
  bool closing_ = false;
  bool finished_ = false;  // closed: the thread leaves once the queue is empty
  bool exited_ = false;    // the thread has left
  Md5 md5_;
  std::thread thread_;
};
