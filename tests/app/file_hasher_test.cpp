// Hashing many files at once: the digests arrive in list order on the
// calling thread whatever order the hashing threads finish in, unreadable
// files are reported as such, and a stop ends the run early.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/util/file_hasher.h"
#include "app/util/md5.h"
#include "platform/crash_point.h"
#include "tests/support/temp_folder.h"

namespace {

std::string Md5Text(const std::string& bytes) {
  Md5 md5;
  md5.Update(bytes.data(), bytes.size());
  md5.Final();
  return md5.HexDigest();
}

struct Corpus {
  test_support::TempFolder folder;
  std::vector<std::string> paths;
  std::vector<std::string> contents;  // empty text for a path that is no file
};

// Small and large files mixed, so that the large ones (hashed first) finish
// after small ones listed behind them; one folder and one missing path.
void Fill(Corpus& corpus) {
  for (int i = 0; i < 40; ++i) {
    std::string bytes;
    if (i % 9 == 0) bytes.assign(3u << 20, static_cast<char>('a' + i % 26));
    else bytes = "file " + std::to_string(i);
    corpus.paths.push_back(corpus.folder.Write("f" + std::to_string(i) + ".bin", bytes));
    corpus.contents.push_back(bytes);
  }
  corpus.paths.insert(corpus.paths.begin() + 5, corpus.folder.path());
  corpus.contents.insert(corpus.contents.begin() + 5, std::string());
  corpus.paths.push_back(corpus.folder / "missing.bin");
  corpus.contents.push_back(std::string());
}

}  // namespace

TEST(FileHasher, DeliversEveryDigestInListOrderOnTheCallingThread) {
  Corpus corpus;
  Fill(corpus);
  for (unsigned threads : {1u, 4u, 0u}) {
    std::vector<size_t> order;
    const std::thread::id caller = std::this_thread::get_id();
    HashFilesOptions options;
    options.threads = threads;
    const size_t delivered = HashFilesInOrder(
        corpus.paths,
        [&](size_t index, const FileDigest& digest) {
          EXPECT_EQ(std::this_thread::get_id(), caller);
          order.push_back(index);
          const std::string& bytes = corpus.contents[index];
          if (bytes.empty()) {
            EXPECT_FALSE(digest.ok) << corpus.paths[index];
            return;
          }
          ASSERT_TRUE(digest.ok) << corpus.paths[index];
          EXPECT_EQ(digest.md5, Md5Text(bytes));
          EXPECT_EQ(digest.size, bytes.size());
        },
        options);
    EXPECT_EQ(delivered, corpus.paths.size()) << threads;
    ASSERT_EQ(order.size(), corpus.paths.size()) << threads;
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i) << threads;
  }
}

TEST(FileHasher, AStopEndsTheRunAndReportsHowManyWereDelivered) {
  Corpus corpus;
  Fill(corpus);
  for (unsigned threads : {1u, 4u}) {
    size_t seen = 0;
    std::atomic<bool> stop{false};
    HashFilesOptions options;
    options.threads = threads;
    options.stop = &stop;
    const size_t delivered = HashFilesInOrder(
        corpus.paths, [&](size_t, const FileDigest&) { stop = ++seen >= 3; }, options);
    EXPECT_EQ(delivered, 3u) << threads;
    EXPECT_EQ(seen, 3u) << threads;
  }
}

// An update that changes one large file, or a machine with one core: the
// stop must still reach the file being hashed (listed last here), and a run
// it cut short is reported as stopped, without the digest of a part of it.
TEST(FileHasher, AStopInsideALargeFileEndsTheRunWithoutItsDigest) {
  test_support::TempFolder folder;
  const std::string large = folder.Write("large.bin", std::string(3u << 20, 'L'));
  const std::string small = folder.Write("small.bin", "small");
  struct StopCase {
    std::vector<std::string> paths;
    unsigned threads;
  };
  const StopCase cases[] = {{{large}, 0}, {{large}, 1}, {{small, large}, 1}, {{small, large}, 4}};
  for (const StopCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.paths.size() << " files, threads " << c.threads);
    std::atomic<bool> stop{false};
    platform::ArmStopPoint("hash", [&stop] { stop = true; });
    std::vector<size_t> delivered;
    HashFilesOptions options;
    options.threads = c.threads;
    options.stop = &stop;
    const size_t count = HashFilesInOrder(
        c.paths, [&](size_t index, const FileDigest&) { delivered.push_back(index); }, options);
    platform::ArmStopPoint("", {});
    EXPECT_TRUE(stop) << "the stop point was reached";
    EXPECT_LT(count, c.paths.size()) << "reported as stopped";
    EXPECT_EQ(delivered.size(), count);
    for (size_t index : delivered) EXPECT_NE(c.paths[index], large) << "a digest cut short";
  }
}

TEST(FileHasher, AnEmptyListDeliversNothing) {
  size_t calls = 0;
  EXPECT_EQ(HashFilesInOrder({}, [&](size_t, const FileDigest&) { ++calls; }), 0u);
  EXPECT_EQ(calls, 0u);
}

TEST(Md5, ASetCancelFlagEndsHashingWithoutADigest) {
  test_support::TempFolder folder;
  const std::string path = folder.Write("big.bin", std::string(1u << 20, 'x'));
  std::atomic<bool> cancel{true};
  std::string md5;
  uint32_t size = 0;
  EXPECT_FALSE(ComputeFileMd5(path, md5, size, &cancel));
  EXPECT_TRUE(md5.empty());
  cancel = false;
  EXPECT_TRUE(ComputeFileMd5(path, md5, size, &cancel));
  EXPECT_EQ(md5, Md5Text(std::string(1u << 20, 'x')));
}
