// Transfers that outlast the server's patience: the player pauses for longer
// than the server waits for a reader, or the speed limit holds a file longer
// than that; or a line between that drops connections. The file goes on from
// the bytes it holds, asking for the rest, and ends whole and verified; a
// server that keeps its answer until it is taken never drops it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/wait_for.h"
#include "tests/update/transfer_fixture.h"

namespace transfer_test {
namespace {

// The server's patience with a reader that takes nothing.
constexpr int kWriteTimeoutSeconds = 1;

enum class Hold { kNothing, kPauses, kLimit };

struct ResumeCase {
  const char* label;
  bool serverHolds;   // keeps an answer until the reader has taken it
  bool serverRanges;  // answers Range requests
  Hold hold;
  size_t fileBytes;
  bool cut;  // the server drops the connection at least once
  publisher::Fault line = {};  // what a line between does to the answers
};

publisher::Options ServerOf(const ResumeCase& c) {
  publisher::Options options;
  options.https = true;
  options.writeTimeoutSeconds = kWriteTimeoutSeconds;
  options.holdUntilTaken = c.serverHolds;
  options.answerRanges = c.serverRanges;
  return options;
}

class ResumeTest : public TransferTest, public ::testing::WithParamInterface<ResumeCase> {
 public:
  ResumeTest() : TransferTest(ServerOf(GetParam())) {}

  // Pumps on while the player's pause lasts: well beyond the server's
  // patience.
  void PausedFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
      manager.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
};

TEST_P(ResumeTest, TheFileEndsWholeAndVerified) {
  const ResumeCase& c = GetParam();
  const std::string bytes = MakeBytes(c.fileBytes, 11);
  const std::string path = "/a/big.bin";
  server.AddFile(path, bytes);
  server.SetFault(path, c.line);
  manager.activeUrls = {Https("a/")};
  manager.totalBytes = static_cast<int64_t>(bytes.size());
  if (c.hold == Hold::kLimit) {
    // About four times the server's patience for the whole file.
    LauncherData::GetInstance().setting.Update([&](LauncherSetting& s) {
      s.downloadLimit = true;
      s.downloadSpeed = static_cast<int32_t>(c.fileBytes / 1024 / (4 * kWriteTimeoutSeconds));
    });
  }
  manager.DownloadFile("big.bin", folder / "big.bin", Md5Of(bytes), 4, &RecordFile, nullptr);

  // The progress shown never goes back where nothing is fetched twice.
  int64_t lowest = 0;
  bool wentBack = false;
  int64_t last = 0;
  auto watch = [&] {
    wentBack = wentBack || manager.downloadedBytes < last;
    last = manager.downloadedBytes;
    lowest = std::min(lowest, last);
    return !g_files.empty();
  };
  if (c.hold == Hold::kPauses) {
    size_t asked = 0;  // requests made before the last resume
    for (int pause = 0; pause < 3 && g_files.empty(); ++pause) {
      // Each pause falls into a connection that has brought bytes: the
      // first, then each one made after the last pause.
      ASSERT_TRUE(PumpUntil([&] { return watch() || server.CountRequests(path) > asked; }));
      const int64_t from = manager.downloadedBytes;
      ASSERT_TRUE(PumpUntil([&] { return watch() || manager.downloadedBytes > from; }));
      if (!g_files.empty()) break;
      manager.TogglePause();
      ASSERT_TRUE(manager.IsPaused());
      PausedFor(std::chrono::milliseconds(2500 * kWriteTimeoutSeconds));
      asked = server.CountRequests(path);
      manager.TogglePause();
    }
  }
  ASSERT_TRUE(PumpUntil(watch));

  ASSERT_EQ(g_files.size(), 1u);
  EXPECT_EQ(g_files[0].code, 0) << g_files[0].message;
  EXPECT_TRUE(FileHolds(folder / "big.bin", bytes));
  EXPECT_EQ(manager.downloadedBytes, manager.totalBytes);
  const auto requests = server.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_TRUE(requests[0].range.empty());
  if (!c.cut) {
    EXPECT_EQ(requests.size(), 1u);
    // The server notes the answer taken once it sees its last byte leave
    // the socket, which may be after the file is done here.
    EXPECT_TRUE(test_support::WaitFor([&] { return server.Requests()[0].answerTaken; },
                                      std::chrono::seconds(20)))
        << "the server let go of an answer not yet taken";
    return;
  }
  EXPECT_GE(requests.size(), 2u) << "the server never dropped the connection: nothing tested";
  // Every request after the first asks for the rest after the bytes held.
  uint64_t previous = 0;
  for (size_t i = 1; i < requests.size(); ++i) {
    const std::string& range = requests[i].range;
    ASSERT_EQ(range.rfind("bytes=", 0), 0u) << range;
    ASSERT_EQ(range.back(), '-') << range;
    const uint64_t from = std::stoull(range.substr(6));
    if (c.serverRanges) {
      EXPECT_GT(from, previous) << "bytes asked for twice";
    }
    previous = from;
  }
  // A server without ranges sends the file from its start: the bytes
  // written again were taken back first, or the count would end above the
  // total. (Whether a pump run saw the dip depends on how fast they came.)
  if (c.serverRanges) {
    EXPECT_FALSE(wentBack);
  }
  EXPECT_GE(lowest, 0);
}

constexpr size_t kLarge = 24 << 20;  // more than the sockets hold between the two sides
constexpr size_t kLimited = 2 << 20;

// Every answer is dropped somewhere between 100 KB and 3 MB of its body.
publisher::Fault CutsEveryAnswerSomewhere() {
  publisher::Fault fault;
  fault.cutAfterBytes = 100 << 10;
  fault.cutAfterMaxBytes = 3 << 20;
  return fault;
}

// Only the first answer is dropped, after 1 MB.
publisher::Fault CutsTheFirstAnswer() {
  publisher::Fault fault;
  fault.cutAfterBytes = 1 << 20;
  fault.persistent = false;
  return fault;
}

const ResumeCase kResumeCases[] = {
    {"PausesLongerThanTheServerWaits", true, true, Hold::kPauses, kLarge, true},
    {"PausesAtAServerWithoutRanges", true, false, Hold::kPauses, kLarge, true},
    {"LimitHoldsTheFileLongerThanTheServerWaits", true, true, Hold::kLimit, kLimited, false},
    {"LimitAtAServerThatDropsWhatIsNotTaken", false, true, Hold::kLimit, kLimited, true},
    {"ALineThatCutsEveryAnswerSomewhere", true, true, Hold::kNothing, kLarge, true,
     CutsEveryAnswerSomewhere()},
    {"ALineThatCutsTheFirstAnswerFromAServerWithoutRanges", true, false, Hold::kNothing, kLarge, true,
     CutsTheFirstAnswer()},
};

void PrintTo(const ResumeCase& c, std::ostream* out) { *out << c.label; }

INSTANTIATE_TEST_SUITE_P(Cases, ResumeTest, ::testing::ValuesIn(kResumeCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace transfer_test
