// Files whose server states no size (a body in chunks or ended by closing,
// a range whose total is "*"): the version map's size is the file's, so a
// body that never ends fills neither the disk nor the file's passes; with no
// size anywhere, the largest a version map can state bounds the file.
// Where an answer states a size, it holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "tests/support/closing_server.h"
#include "tests/update/transfer_fixture.h"

namespace transfer_test {
namespace {

using Answer = test_support::ClosingServer::Answer;

const std::string kBytes = MakeBytes(2 << 20, 31);
constexpr size_t kCut = 100000;

enum class Framing { kLength, kChunked, kClosing };

// One answer to a request for the file from byte from: a 200 to a request
// without a range, else a 206 whose Content-Range names the rest up to the
// last byte a server may name, of a total it does not know. The body is
// framed as asked; cut, its chunks end without their last, empty one.
Answer AnswerFrom(size_t from, const std::string& body, Framing framing, bool cut) {
  std::string head = from == 0 ? "HTTP/1.1 200 OK\r\n"
                               : "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " +
                                     std::to_string(from) + "-1099511627775/*\r\n";
  switch (framing) {
    case Framing::kLength:
      return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    case Framing::kClosing:
      return head + "\r\n" + body;
    case Framing::kChunked: {
      char size[24];
      std::snprintf(size, sizeof size, "%zx\r\n", body.size());
      return head + "Transfer-Encoding: chunked\r\n\r\n" + size + body + "\r\n" +
             (cut ? "" : "0\r\n\r\n");
    }
  }
  return Answer::Reset();
}

struct UnstatedCase {
  const char* label;
  uint32_t mapSize;
  // The answer to a request from the given byte.
  std::function<Answer(size_t from)> answer;
  int32_t code;
  std::string message;
  int requests;
  uint64_t unstatedSizeBytes = 0;  // the bound without any size; 0: the default
};

// Every answer brings kCut bytes of the file from where it was asked, in
// chunks, and is cut there, but the last, which ends at the file's end.
Answer RightFileCutEveryKCut(size_t from, Framing framing) {
  const std::string body = kBytes.substr(from, kCut);
  return AnswerFrom(from, body, framing, from + body.size() < kBytes.size());
}

// Every answer brings kCut bytes, in chunks, and is cut there; past the
// file's end its body runs on in zeros, without end.
Answer NeverEnding(size_t from) {
  std::string body = from < kBytes.size() ? kBytes.substr(from, kCut) : std::string();
  body.resize(kCut, '\0');
  return AnswerFrom(from, body, Framing::kChunked, true);
}

class UnstatedSizeTest : public TransferTest, public ::testing::WithParamInterface<UnstatedCase> {};

TEST_P(UnstatedSizeTest, HoldsTheFileToTheSizeItHas) {
  const UnstatedCase& c = GetParam();
  if (c.unstatedSizeBytes > 0) manager.options.unstatedSizeBytes = c.unstatedSizeBytes;
  test_support::ClosingServer server(
      [&c](const std::string& range) { return c.answer(RangeStart(range)); });
  ASSERT_FALSE(server.Url().empty());
  manager.activeUrls = {server.Url()};
  MostOnDisk onDisk(folder / "f.bin");
  manager.DownloadFile("f.bin", folder / "f.bin", Md5Of(kBytes), 4, &RecordFile, nullptr,
                       c.mapSize);
  ASSERT_TRUE(PumpUntil([&] { return !g_files.empty() || server.Requests() > 1000; }))
      << server.Requests() << " requests";
  ASSERT_EQ(g_files.size(), 1u) << "still going round after " << server.Requests() << " requests";
  EXPECT_EQ(g_files[0].code, c.code) << g_files[0].message;
  EXPECT_EQ(g_files[0].message, c.message);
  EXPECT_EQ(server.Requests(), c.requests);
  const uint64_t bound = c.mapSize > 0 ? c.mapSize : manager.options.unstatedSizeBytes;
  EXPECT_LE(onDisk.bytes(), bound) << "a byte was written past the size the file is held to";
  if (c.code == 0) {
    EXPECT_TRUE(FileHolds(folder / "f.bin", kBytes));
  }
}

constexpr uint32_t kSize = 2 << 20;
// 21 answers take the file to its size; a body that runs past it is a
// start-over, which spends an attempt: three passes end the file.
constexpr int kPass = 21;

const UnstatedCase kCases[] = {
    {"ChunkedWholeFile", kSize,
     [](size_t from) { return AnswerFrom(from, kBytes, Framing::kChunked, false); }, 0, "", 1},
    {"ChunkedCutsOfTheRightFile", kSize,
     [](size_t from) { return RightFileCutEveryKCut(from, Framing::kChunked); }, 0, "", kPass},
    // Ended by closing, each answer short of the file is a cut: the file
    // goes on from its bytes.
    {"EndedByClosingShort", kSize,
     [](size_t from) { return RightFileCutEveryKCut(from, Framing::kClosing); }, 0, "", kPass},
    {"ChunkedCutsWithoutEnd", kSize, NeverEnding, -3, "23,206", 3 * kPass},
    // Nothing states a size: the bound here is 1 MiB, so 11 answers.
    {"NoSizeAnywhere", 0, NeverEnding, -3, "23,206", 3 * 11, 1 << 20},
    // The size the answer states is the file's, not the map's.
    {"StatedSizeOverTheMaps", kSize + 1000,
     [](size_t from) { return AnswerFrom(from, kBytes, Framing::kLength, false); }, 0, "", 1},
};

void PrintTo(const UnstatedCase& c, std::ostream* out) { *out << c.label; }

INSTANTIATE_TEST_SUITE_P(Cases, UnstatedSizeTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace transfer_test
