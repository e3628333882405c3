// File downloads against a local publisher: results, retries, concurrency,
// pause, speed limit and stopping.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/crash_point.h"
#include "platform/tick.h"
#include "tests/support/closing_server.h"
#include "tests/support/descriptors.h"
#include "tests/support/failure_point.h"
#include "tests/update/transfer_fixture.h"

namespace transfer_test {
namespace {

const std::string kFile = MakeBytes(200 * 1024, 1);
const std::string kFileMd5 = Md5Of(kFile);

// Publishes kFile at path, answered only after stallMs: its transfer keeps
// a slot busy.
void AddHeldFile(publisher::Publisher& server, const std::string& path, int stallMs = 20000) {
  publisher::Fault hold;
  hold.stallAfterBytes = 0;
  hold.stallMs = stallMs;
  server.AddFile(path, kFile);
  server.SetFault(path, hold);
}

struct FileCase {
  const char* label;
  std::function<void(TransferTest&, publisher::Publisher&)> arrange;
  // Base URLs; "A" and "B" stand for the publisher's https bases "a/" and
  // "b/", "closed" for a port without a server, "plain" for https without
  // the test authority (the manager then trusts only the system store).
  std::vector<std::string> bases;
  std::string name;
  enum class Md5 { kRight, kNone, kWrong } md5;
  std::string localName;  // under the test folder; "/dev/full" taken as is
  int32_t code;
  std::string message;  // "$path" is replaced by the local path
  size_t requestsA;
  size_t requestsB;
  const char* failurePoint = nullptr;  // armed for the whole download
};

class DownloadFileCase : public TransferTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(DownloadFileCase, EndsWithTheExpectedResult) {
  const FileCase& c = GetParam();
  server.AddFile("/a/f.bin", kFile);
  server.AddFile("/b/f.bin", kFile);
  if (c.arrange) c.arrange(*this, server);
  for (const auto& base : c.bases) {
    if (base == "A") manager.activeUrls.push_back(Https("a/"));
    if (base == "B") manager.activeUrls.push_back(Https("b"));  // JoinUrl adds the "/"
    if (base == "closed") {
      manager.activeUrls.push_back("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/a/");
    }
    if (base == "plain") {
      manager.options.caFile.clear();
      manager.activeUrls.push_back(Https("a/"));
    }
  }
  const std::string local = c.localName == "/dev/full" ? c.localName : folder / c.localName;
  const std::string md5 = c.md5 == FileCase::Md5::kRight  ? kFileMd5
                          : c.md5 == FileCase::Md5::kWrong ? Md5Of("other")
                                                           : std::string();

  std::optional<test_support::ScopedFailurePoint> failing;
  if (c.failurePoint) failing.emplace(c.failurePoint);
  MostOnDisk onDisk(local);
  manager.DownloadFile(c.name, local, md5, 4, &RecordFile, &RecordSpeed);
  ASSERT_TRUE(PumpUntilResults(1));
  EXPECT_LE(onDisk.bytes(), kFile.size()) << "a byte was written past the file's end";
  manager.Update();  // nothing else may follow

  ASSERT_EQ(g_files.size(), 1u);
  EXPECT_EQ(g_files[0].requestId, 4);
  EXPECT_EQ(g_files[0].name, c.name);
  EXPECT_EQ(g_files[0].code, c.code);
  std::string message = c.message;
  if (auto at = message.find("$path"); at != std::string::npos) message.replace(at, 5, local);
  EXPECT_EQ(g_files[0].message, message);
  EXPECT_EQ(server.CountRequests("/a/" + c.name), c.requestsA);
  EXPECT_EQ(server.CountRequests("/b/" + c.name), c.requestsB);
  if (c.code == 0) {
    EXPECT_TRUE(FileHolds(local, kFile));
  }
  // Bytes taken back are no longer counted: the count ends at the file's
  // size when it is whole, and never beyond it.
  if (manager.totalBytes > 0) {
    EXPECT_LE(manager.downloadedBytes, manager.totalBytes);
    if (c.code == 0) {
      EXPECT_EQ(manager.downloadedBytes, manager.totalBytes);
    }
  }
  if (manager.totalBytes > 0) {
    EXPECT_LE(MostProgressShown(), manager.totalBytes) << "shown beyond the total";
  }
  EXPECT_EQ(manager.PendingCount() + manager.ActiveCount(), 0u);
}

publisher::Fault Statuses(std::deque<int> statuses) {
  publisher::Fault fault;
  fault.statuses = std::move(statuses);
  return fault;
}

using M = FileCase::Md5;

// Sets fault on the first base's file.
std::function<void(TransferTest&, publisher::Publisher&)> OnFile(publisher::Fault fault) {
  return [fault](TransferTest&, publisher::Publisher& s) { s.SetFault("/a/f.bin", fault); };
}

// The first answer is cut after some bytes (every answer, with
// cutEveryAnswer), so that the next request asks for the rest; the first
// lies answers to such a request lie (-1: every one), in chunks without a
// length with chunked. The progress is counted against the file's size.
std::function<void(TransferTest&, publisher::Publisher&)> LiesAboutTheRest(publisher::Fault::RangeLie lie,
                                                                          int lies, bool cutEveryAnswer,
                                                                          bool chunked = false) {
  publisher::Fault fault;
  fault.rangeLie = lie;
  fault.rangeLies = lies;
  fault.chunkedRanges = chunked;
  if (cutEveryAnswer) {
    fault.cutAfterBytes = 70000;
  } else {
    fault.resetAfterBytes = 70000;
    fault.persistent = false;
  }
  return [fault](TransferTest& t, publisher::Publisher& s) {
    t.manager.totalBytes = static_cast<int64_t>(kFile.size());
    s.SetFault("/a/f.bin", fault);
  };
}
using Lie = publisher::Fault::RangeLie;

// Every answer is cut after cutBytes (only the first, with firstOnly), then
// stays silent for stallMs first when that is set; noRanges: a server that
// sends the whole file to every request. Stalls end the attempt after 2 s.
std::function<void(TransferTest&, publisher::Publisher&)> CutsEachAnswer(int64_t cutBytes, bool noRanges,
                                                                        int stallMs = 0,
                                                                        bool firstOnly = false) {
  publisher::Fault fault;
  fault.cutAfterBytes = cutBytes;
  fault.cutStallMs = stallMs;
  fault.ignoreRanges = noRanges;
  fault.persistent = !firstOnly;
  return [fault](TransferTest& t, publisher::Publisher& s) {
    t.manager.options.fileStallMs = 2000;
    t.manager.totalBytes = static_cast<int64_t>(kFile.size());
    s.SetFault("/a/f.bin", fault);
  };
}

const FileCase kFileCases[] = {
    {"RightMd5", nullptr, {"A"}, "f.bin", M::kRight, "out/f.bin", 0, "", 1, 0},
    {"NoMd5", nullptr, {"A"}, "f.bin", M::kNone, "f.bin", 0, "", 1, 0},
    {"MissingEverywhere", nullptr, {"A", "B"}, "missing.bin", M::kRight, "m.bin", -3, "0,404", 3, 3},
    {"ServerErrorThenOk",
     [](TransferTest&, publisher::Publisher& s) { s.SetFault("/a/f.bin", Statuses({500})); },
     {"A"}, "f.bin", M::kRight, "f.bin", 0, "", 2, 0},
    {"WrongContentAlways",
     [](TransferTest&, publisher::Publisher& s) {
       publisher::Fault fault;
       fault.wrongBytes = true;
       s.SetFault("/a/f.bin", fault);
       s.SetFault("/b/f.bin", fault);
     },
     {"A", "B"}, "f.bin", M::kRight, "f.bin", -4, " md5 error", 3, 3},
    {"ParentIsAFile",
     [](TransferTest& t, publisher::Publisher&) {
       test_support::WriteFile(t.folder / "blocker", "x");
     },
     {"A"}, "f.bin", M::kRight, "blocker/f.bin", -2, "open: ($path) failed", 0, 0},
    {"NoBaseUrl", nullptr, {}, "f.bin", M::kRight, "f.bin", -1, "DownloadFile URL is empty", 0, 0},
    {"AlreadyInPlace",
     [](TransferTest& t, publisher::Publisher&) { test_support::WriteFile(t.folder / "f.bin", kFile); },
     {"A"}, "f.bin", M::kRight, "f.bin", 0, "", 0, 0},
    {"UntrustedCertificate",
     // A handshake on a loaded machine can pause longer than the fixture's
     // short stall limit; the refusal is what is under test here.
     [](TransferTest& t, publisher::Publisher&) { t.manager.options.fileStallMs = 60000; },
     {"plain"}, "f.bin", M::kRight, "f.bin", -3, "60,0", 0, 0},
    {"ClosedPort", nullptr, {"closed"}, "f.bin", M::kRight, "f.bin", -3, "7,0", 0, 0},
    {"RedirectNotFollowed",
     [](TransferTest& t, publisher::Publisher& s) {
       publisher::Fault fault;
       fault.redirectTo = t.Https("b/f.bin");
       s.SetFault("/a/f.bin", fault);
     },
     {"A"}, "f.bin", M::kRight, "f.bin", -3, "0,302", 3, 0},
    // A connection lost after it took the file well further (a sixteenth of
    // this small file) uses no attempt: the file goes on after its bytes.
    // The server then drops every connection at the same place, and the
    // attempts that bring nothing are used up.
    {"ResetMidBody", OnFile({.resetAfterBytes = 70000}), {"A"}, "f.bin", M::kNone, "f.bin", -3,
     "18,206", 4, 0},
    // Cut after every few tens of KB, more often than a file has attempts.
    {"CutAfterEveryFewBytes", OnFile({.cutAfterBytes = 30000}), {"A"}, "f.bin", M::kRight, "f.bin",
     0, "", 7, 0},
    {"CutBeforeAnyByte", OnFile({.cutAfterBytes = 0}), {"A"}, "f.bin", M::kRight, "f.bin", -3,
     "18,200", 3, 0},
    // Cuts that take the file next to nothing further are failed attempts:
    // a few hundred bytes of each answer, or a thousand and then silence; a
    // server without ranges cut, or stalled, at the same place each time
    // (the first cut took the file further and is free). Each ends in the
    // error after the file's attempts.
    {"AFewHundredBytesOfEachAnswer", CutsEachAnswer(300, false), {"A"}, "f.bin", M::kRight, "f.bin",
     -3, "18,206", 3, 0},
    {"AThousandBytesOfEachAnswerThenSilence", CutsEachAnswer(1000, false, 20000), {"A"}, "f.bin",
     M::kRight, "f.bin", -3, "28,206", 3, 0},
    {"NoRangesCutEachAnswerAtTheSamePlace", CutsEachAnswer(100000, true), {"A"}, "f.bin", M::kRight,
     "f.bin", -3, "18,200", 4, 0},
    {"NoRangesStallEachAnswerAtTheSamePlace", CutsEachAnswer(100000, true, 20000), {"A"}, "f.bin",
     M::kNone, "f.bin", -3, "28,200", 4, 0},
    // Cut once, a server without ranges sends the whole file again.
    {"NoRangesCutOnlyTheFirstAnswer", CutsEachAnswer(100000, true, 0, true), {"A"}, "f.bin",
     M::kNone, "f.bin", 0, "", 2, 0},
    // The rest is refused (the file changed on the server): the next
    // attempt starts the file again.
    {"RangeRefusedStartsOver",
     OnFile({.statuses = {200, 416}, .resetAfterBytes = 70000, .persistent = false}), {"A"},
     "f.bin", M::kRight, "f.bin", 0, "", 3, 0},
    // A ranged answer that does not continue the bytes kept is never
    // written after them: the attempt fails, and the next one starts the
    // file again. Once, then the file comes whole (without an MD5 too: the
    // file's end is no check of the range); or every time, as long as the
    // attempts last.
    {"RangeFromOtherByteOnce", LiesAboutTheRest(Lie::kOtherStart, 1, false), {"A"}, "f.bin",
     M::kRight, "f.bin", 0, "", 3, 0},
    {"RangeShortOfTheEndOnce", LiesAboutTheRest(Lie::kShortOfTheEnd, 1, false), {"A"}, "f.bin",
     M::kNone, "f.bin", 0, "", 3, 0},
    {"RangeOfOtherTotalOnce", LiesAboutTheRest(Lie::kOtherTotal, 1, false), {"A"}, "f.bin", M::kNone,
     "f.bin", 0, "", 3, 0},
    {"RangeWithWholeBodyOnce", LiesAboutTheRest(Lie::kWholeBody, 1, false), {"A"}, "f.bin", M::kNone,
     "f.bin", 0, "", 3, 0},
    // Every time: each lie starts the file again, an attempt that the
    // progress of the next pass never gives back. Each pass is a whole
    // answer cut (free) and the lie.
    {"RangeFromOtherByteAlways", LiesAboutTheRest(Lie::kOtherStart, -1, true), {"A"}, "f.bin",
     M::kNone, "f.bin", -3, "23,206", 6, 0},
    {"RangeWithWholeBodyAlways", LiesAboutTheRest(Lie::kWholeBody, -1, true), {"A"}, "f.bin",
     M::kRight, "f.bin", -3, "23,206", 6, 0},
    // A 206 that names the rest asked for but, in chunks without a length,
    // sends 5000 bytes more or fewer: no byte goes past the file's end (the
    // answer fails, the file starts again), and a body short of it is a
    // cut. Once, then the file comes whole, with an MD5 or without; or every
    // time, until the attempts are used up: a longer body fails each pass
    // at its third answer, where it runs past the end.
    {"LongerChunkedBodyOnce", LiesAboutTheRest(Lie::kLongerBody, 1, false, true), {"A"}, "f.bin",
     M::kNone, "f.bin", 0, "", 3, 0},
    {"LongerChunkedBodyOnceWithMd5", LiesAboutTheRest(Lie::kLongerBody, 1, false, true), {"A"},
     "f.bin", M::kRight, "f.bin", 0, "", 3, 0},
    {"ShorterChunkedBodyOnce", LiesAboutTheRest(Lie::kShorterBody, 1, false, true), {"A"}, "f.bin",
     M::kNone, "f.bin", 0, "", 3, 0},
    {"ShorterChunkedBodyOnceWithMd5", LiesAboutTheRest(Lie::kShorterBody, 1, false, true), {"A"},
     "f.bin", M::kRight, "f.bin", 0, "", 3, 0},
    {"LongerChunkedBodyAlways", LiesAboutTheRest(Lie::kLongerBody, -1, true, true), {"A"}, "f.bin",
     M::kRight, "f.bin", -3, "23,206", 9, 0},
    {"ShorterChunkedBodyAlways", LiesAboutTheRest(Lie::kShorterBody, -1, true, true), {"A"}, "f.bin",
     M::kNone, "f.bin", -3, "18,206", 6, 0},
    {"ResetOnceThenOk",
     [](TransferTest&, publisher::Publisher& s) {
       publisher::Fault fault;
       fault.resetAfterBytes = 70000;
       fault.persistent = false;
       s.SetFault("/a/f.bin", fault);
     },
     {"A"}, "f.bin", M::kRight, "f.bin", 0, "", 2, 0},
    {"StallEndsTheAttempt",
     [](TransferTest& t, publisher::Publisher& s) {
       // The limit also covers the connection and its handshake, which can
       // take a second on a loaded machine: an attempt must reach the
       // server before the limit ends it, or the server counts it not.
       t.manager.options.fileStallMs = 2000;
       publisher::Fault fault;
       fault.stallAfterBytes = 1000;
       // Far beyond the limit, so that a slow pump on a loaded machine still
       // sees the stall before the rest of the body arrives.
       fault.stallMs = 20000;
       s.SetFault("/a/f.bin", fault);
     },
     // The stall after the first thousand bytes is a failed attempt, as are
     // those that follow at once, with nothing brought.
     {"A"}, "f.bin", M::kNone, "f.bin", -3, "28,206", 3, 0},
    // A file the disk does not take fails at once: no other attempt, no
    // other server makes room on it. The bytes fail to be written (a full
    // disk), or to be placed at the close (an empty file on a disk that
    // fails it).
    {"WriteFailure", nullptr, {"A", "B"}, "f.bin", M::kNone, "/dev/full", -3, "23,200", 1, 0},
    {"CloseFailure",
     [](TransferTest&, publisher::Publisher& s) {
       s.AddFile("/a/empty.bin", "");
       s.AddFile("/b/empty.bin", "");
     },
     {"A", "B"}, "empty.bin", M::kNone, "empty.bin", -3, "23,200", 1, 0, "write-file"},
    {"UnsafeParentName", nullptr, {"A"}, "../f.bin", M::kRight, "f.bin", -2, "unsafe name: (../f.bin)", 0, 0},
    {"UnsafeAbsoluteName", nullptr, {"A"}, "/etc/f.bin", M::kRight, "f.bin", -2,
     "unsafe name: (/etc/f.bin)", 0, 0},
    {"UnsafeBackslashName", nullptr, {"A"}, "x\\..\\..\\f.bin", M::kRight, "f.bin", -2,
     "unsafe name: (x\\..\\..\\f.bin)", 0, 0},
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.label; }

INSTANTIATE_TEST_SUITE_P(Cases, DownloadFileCase, ::testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Transfers side by side on a disk that takes no more bytes: each ends at
// once with the write error, and the file queued behind them as well; none
// is fetched again from either server.
TEST_F(TransferTest, TransfersBesideEachOtherOnAFullDiskEachEndAtOnce) {
  const std::vector<std::string> names = {"f0.bin", "f1.bin", "f2.bin"};
  manager.activeUrls = {Https("a/"), Https("b/")};
  // The answers come late enough that the first run sees both transfers
  // running, none ended yet.
  publisher::Fault late;
  late.delayMs = 300;
  for (const auto& name : names) {
    server.AddFile("/a/" + name, kFile);
    server.AddFile("/b/" + name, kFile);
    server.SetFault("/a/" + name, late);
  }
  test_support::ScopedFailurePoint fullDisk("write-file");
  for (const auto& name : names) {
    manager.DownloadFile(name, folder / name, kFileMd5, 4, &RecordFile, nullptr);
  }
  manager.Update();
  ASSERT_EQ(manager.ActiveCount(), 2u);
  ASSERT_TRUE(PumpUntilResults(names.size()));
  for (int i = 0; i < 5; ++i) manager.Update();
  ASSERT_EQ(g_files.size(), names.size());
  for (const auto& result : g_files) {
    EXPECT_EQ(result.code, kDownloadTransferFailed) << result.name;
    EXPECT_EQ(result.message, "23,200") << result.name;
  }
  for (const auto& name : names) {
    EXPECT_EQ(server.CountRequests("/a/" + name), 1u) << name;
    EXPECT_EQ(server.CountRequests("/b/" + name), 0u) << name;
  }
  EXPECT_EQ(manager.PendingCount() + manager.ActiveCount(), 0u);
}

// A server that ends each body by closing its connection: the first answer
// is the whole file cut after 70000 bytes, the first 206 names the rest
// asked for and sends 5000 bytes more or fewer, and every later answer is
// honest. No byte goes past the file's end (the file starts again), a body
// short of it is a cut like any other, and one that ends at the file's end
// is taken. The file comes whole, and the progress never shows more than
// the total.
TEST_F(TransferTest, ABodyEndedByClosingIsHeldToTheFileSize) {
  struct Case {
    const char* label;
    int extra;
    bool md5;
  };
  const std::string size = std::to_string(kFile.size());
  for (const Case c : {Case{"longer", 5000, false}, Case{"longer, with an MD5", 5000, true},
                       Case{"shorter", -5000, false}, Case{"shorter, with an MD5", -5000, true}}) {
    SCOPED_TRACE(c.label);
    g_files.clear();
    notices.clear();
    std::filesystem::remove(folder / "f.bin");  // the case before left it whole
    bool cut = false;
    bool lied = false;
    test_support::ClosingServer closing([&](const std::string& range) {
      if (range.empty()) {
        const std::string body = cut ? kFile : kFile.substr(0, 70000);
        cut = true;
        return "HTTP/1.1 200 OK\r\nContent-Length: " + size + "\r\n\r\n" + body;
      }
      const size_t from = std::stoul(range.substr(6));
      std::string body = kFile.substr(from);
      if (!lied) {
        lied = true;
        body.resize(body.size() + static_cast<size_t>(c.extra), '\0');
      }
      return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-" +
             std::to_string(kFile.size() - 1) + "/" + size + "\r\nConnection: close\r\n\r\n" + body;
    });
    ASSERT_FALSE(closing.Url().empty());
    manager.activeUrls = {closing.Url()};
    manager.totalBytes = static_cast<int64_t>(kFile.size());
    manager.downloadedBytes = 0;
    const std::string md5 = c.md5 ? kFileMd5 : std::string();
    MostOnDisk onDisk(folder / "f.bin");
    manager.DownloadFile("f.bin", folder / "f.bin", md5, 4, &RecordFile, nullptr);
    ASSERT_TRUE(PumpUntilResults(1));
    EXPECT_LE(onDisk.bytes(), kFile.size()) << "a byte was written past the file's end";
    EXPECT_EQ(g_files[0].code, 0) << g_files[0].message;
    EXPECT_TRUE(FileHolds(folder / "f.bin", kFile));
    EXPECT_EQ(closing.Requests(), 3);
    EXPECT_EQ(manager.downloadedBytes, manager.totalBytes);
    EXPECT_LE(MostProgressShown(), manager.totalBytes);
  }
}

// A file a megabyte longer than its version map says: each attempt counts
// its bytes and takes them back when its MD5 fails. The run is never shown
// as more than done, and the bytes past the total send no notice each: with
// the clock standing still, the first notice and the one reaching the total
// in each attempt.
TEST_F(TransferTest, AFileLongerThanItsMapSaysIsNeverShownBeyondTheTotal) {
  platform::SetTickSourceForTesting([] { return 500000u; });
  server.AddFile("/a/f.bin", kFile + std::string(1 << 20, 'x'));
  manager.activeUrls = {Https("a/")};
  manager.totalBytes = static_cast<int64_t>(kFile.size());
  manager.DownloadFile("f.bin", folder / "f.bin", kFileMd5, 4, &RecordFile, nullptr);
  const bool done = PumpUntilResults(1);
  platform::SetTickSourceForTesting(nullptr);
  ASSERT_TRUE(done);
  EXPECT_EQ(g_files[0].code, kDownloadMd5Mismatch);
  EXPECT_EQ(server.CountRequests("/a/f.bin"), 3u);
  EXPECT_EQ(manager.downloadedBytes, 0) << "the bytes of each failed attempt are taken back";
  EXPECT_EQ(CountNotices(WM_DOWNLOAD_PROGRESS), 4u);
  EXPECT_LE(MostProgressShown(), manager.totalBytes);
}

TEST_F(TransferTest, MalformedExpectedMd5IsRefusedWithoutTransfer) {
  server.AddFile("/a/f.bin", kFile);
  manager.activeUrls = {Https("a/")};
  manager.DownloadFile("f.bin", folder / "f.bin", "ABCDEF", 4, &RecordFile, nullptr);
  ASSERT_EQ(g_files.size(), 1u);
  EXPECT_EQ(g_files[0].code, -4);
  EXPECT_EQ(manager.PendingCount(), 0u);
  EXPECT_EQ(server.CountRequests("/a/f.bin"), 0u);
}

TEST_F(TransferTest, FileInPlaceIsCountedAndAnsweredAtOnce) {
  test_support::WriteFile(folder / "f.bin", kFile);
  manager.activeUrls = {Https("a/")};
  manager.DownloadFile("f.bin", folder / "f.bin", kFileMd5, 4, &RecordFile, nullptr);
  ASSERT_EQ(g_files.size(), 1u);  // before any pump run
  EXPECT_EQ(g_files[0].code, 0);
  EXPECT_EQ(manager.downloadedBytes, static_cast<int64_t>(kFile.size()));
}

TEST_F(TransferTest, BaseUrlsAreTriedInOrderThreeTimesEach) {
  server.AddFile("/b/f.bin", kFile);
  manager.activeUrls = {Https("a/"), Https("b/")};
  manager.DownloadFile("f.bin", folder / "f.bin", kFileMd5, 4, &RecordFile, nullptr);
  ASSERT_TRUE(PumpUntilResults(1));
  EXPECT_EQ(g_files[0].code, 0);
  std::vector<std::string> paths;
  for (const auto& r : server.Requests()) paths.push_back(r.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/a/f.bin", "/a/f.bin", "/a/f.bin", "/b/f.bin"}));
}

// A file that failed waits behind every file queued before its failure.
TEST_F(TransferTest, RetriedFileGoesBehindTheQueue) {
  AddHeldFile(server, "/a/hold.bin");  // keeps one of the two slots busy
  server.AddFile("/a/first.bin", kFile);
  server.SetFault("/a/first.bin", Statuses({500}));
  server.AddFile("/a/third.bin", kFile);
  manager.options.fileStallMs = 60000;
  manager.activeUrls = {Https("a/")};
  manager.DownloadFile("first.bin", folder / "first.bin", kFileMd5, 4, &RecordFile, nullptr);
  manager.DownloadFile("hold.bin", folder / "hold.bin", kFileMd5, 4, &RecordFile, nullptr);
  manager.DownloadFile("third.bin", folder / "third.bin", kFileMd5, 4, &RecordFile, nullptr);
  ASSERT_TRUE(PumpUntilResults(2));
  EXPECT_EQ(g_files[0].name, "third.bin");
  EXPECT_EQ(g_files[1].name, "first.bin");
  std::vector<std::string> order;
  for (const auto& r : server.Requests()) {
    if (r.path != "/a/hold.bin") order.push_back(r.path);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"/a/first.bin", "/a/third.bin", "/a/first.bin"}));
}

TEST_F(TransferTest, AtMostTwoTransfersRun) {
  manager.activeUrls = {Https("a/")};
  for (int i = 0; i < 3; ++i) {
    const std::string name = "f" + std::to_string(i) + ".bin";
    // The first two answer late: the first run cannot see them end.
    if (i < 2) {
      AddHeldFile(server, "/a/" + name, 200);
    } else {
      server.AddFile("/a/" + name, kFile);
    }
    manager.DownloadFile(name, folder / name, kFileMd5, 4, &RecordFile, nullptr);
  }
  EXPECT_EQ(manager.PendingCount(), 3u);  // nothing starts before the pump
  manager.Update();
  EXPECT_EQ(manager.ActiveCount(), 2u);
  EXPECT_EQ(manager.PendingCount(), 1u);
  size_t thirdRequestsBeforeFirstEnd = 0;
  bool firstEndSeen = false;
  ASSERT_TRUE(PumpUntil([&] {
    EXPECT_LE(manager.ActiveCount(), 2u);
    // A transfer has ended once its download is verified or being verified.
    const bool ended = !g_files.empty() || manager.VerifyingCount() > 0;
    if (!ended) thirdRequestsBeforeFirstEnd = server.CountRequests("/a/f2.bin");
    // The third starts in the run that handled the first end (and may
    // end in it too).
    if (ended && !firstEndSeen) {
      firstEndSeen = true;
      EXPECT_EQ(manager.PendingCount(), 0u);
    }
    return g_files.size() == 3;
  }));
  EXPECT_EQ(thirdRequestsBeforeFirstEnd, 0u);
  for (const auto& result : g_files) EXPECT_EQ(result.code, 0);
}

// Over http as over https the two transfers run side by side: a file the
// server holds up does not hold up the one beside it. (Over http a transfer
// that waited to learn whether it could share the first one's connection
// would learn it only once the first had ended.)
TEST_F(TransferTest, AFileTheServerHoldsUpDoesNotHoldUpTheOneBesideIt) {
  manager.options.fileStallMs = 120000;
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "https" : "http");
    g_files.clear();
    const std::string held = std::string(tls ? "tls-" : "plain-") + "held.bin";
    const std::string beside = std::string(tls ? "tls-" : "plain-") + "beside.bin";
    AddHeldFile(server, "/a/" + held, 60000);
    server.AddFile("/a/" + beside, kFile);
    manager.activeUrls = {tls ? Https("a/") : Http("a/")};
    manager.DownloadFile(held, folder / held, kFileMd5, 4, &RecordFile, nullptr);
    manager.DownloadFile(beside, folder / beside, kFileMd5, 4, &RecordFile, nullptr);
    // The held file's request may reach the server after the other file has
    // ended (its own connection's handshake can be the slower one).
    ASSERT_TRUE(PumpUntil([&] { return !g_files.empty() && server.CountRequests("/a/" + held) == 1; }));
    ASSERT_EQ(g_files.size(), 1u);
    EXPECT_EQ(g_files[0].name, beside);
    EXPECT_EQ(g_files[0].code, 0);
    EXPECT_EQ(manager.ActiveCount(), 1u) << "the held file is still being fetched";
    manager.CancelRequest(4);
  }
}

TEST_F(TransferTest, PauseHoldsNoticesAndResumeKeepsTheFileIntact) {
  const std::string big = MakeBytes(2 * 1024 * 1024, 7);
  publisher::Fault slow;  // a pause in the middle, so the transfer is running when paused
  slow.stallAfterBytes = 256 * 1024;
  slow.stallMs = 300;
  server.AddFile("/a/big.bin", big);
  server.SetFault("/a/big.bin", slow);
  manager.activeUrls = {Https("a/")};
  manager.totalBytes = static_cast<int64_t>(big.size());
  manager.DownloadFile("big.bin", folder / "big.bin", Md5Of(big), 4, &RecordFile, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return manager.downloadedBytes > 0; }));

  manager.TogglePause();
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back().message, static_cast<uint32_t>(WM_DOWNLOAD_PAUSED));
  EXPECT_EQ(notices.back().lParam, 1);
  const size_t noticesAtPause = notices.size();
  for (int i = 0; i < 40; ++i) manager.Update();
  EXPECT_EQ(notices.size(), noticesAtPause);  // no progress or speed while paused
  EXPECT_TRUE(g_files.empty());

  manager.TogglePause();
  EXPECT_EQ(notices.back().message, static_cast<uint32_t>(WM_DOWNLOAD_PAUSED));
  EXPECT_EQ(notices.back().lParam, 0);
  ASSERT_TRUE(PumpUntilResults(1));
  EXPECT_EQ(g_files[0].code, 0);
  EXPECT_TRUE(FileHolds(folder / "big.bin", big));
  EXPECT_EQ(server.CountRequests("/a/big.bin"), 1u);  // resumed, not restarted
}

TEST_F(TransferTest, NoNewTransferStartsWhilePaused) {
  server.AddFile("/a/f.bin", kFile);
  manager.activeUrls = {Https("a/")};
  manager.DownloadFile("f.bin", folder / "f.bin", kFileMd5, 4, &RecordFile, nullptr);
  manager.TogglePause();  // before the first start
  for (int i = 0; i < 5; ++i) manager.Update();
  EXPECT_EQ(manager.ActiveCount(), 0u);
  EXPECT_EQ(manager.PendingCount(), 1u);
  manager.TogglePause();
  ASSERT_TRUE(PumpUntilResults(1));
  EXPECT_EQ(g_files[0].code, 0);
}

// A limit lifted or raised while two transfers run takes effect at once for
// both: at 8 KB/s these files would need over a minute.
TEST_F(TransferTest, SpeedLimitAppliesToRunningTransfers) {
  struct Case {
    const char* label;
    bool limitOn;
    int32_t speed;
  };
  const std::string big = MakeBytes(768 * 1024, 3);
  for (const Case c : {Case{"lifted", false, 8}, Case{"raised", true, 16384}}) {
    SCOPED_TRACE(c.label);
    g_files.clear();
    LauncherData::GetInstance().setting.Update([](LauncherSetting& s) {
      s.downloadLimit = true;
      s.downloadSpeed = 8;
    });
    manager.activeUrls = {Https("a/")};
    const std::vector<std::string> names = {std::string(c.label) + "1.bin", std::string(c.label) + "2.bin"};
    for (const auto& name : names) {
      server.AddFile("/a/" + name, big);
      manager.DownloadFile(name, folder / name, Md5Of(big), 4, &RecordFile, nullptr);
    }
    ASSERT_TRUE(PumpUntil([&] { return manager.downloadedBytes > 0 && manager.ActiveCount() == 2; }));
    manager.speedSamples = {1.0, 2.0};
    LauncherData::GetInstance().setting.Update([&c](LauncherSetting& s) {
      s.downloadLimit = c.limitOn;
      s.downloadSpeed = c.speed;
    });
    manager.ApplySpeedLimit();
    EXPECT_TRUE(manager.speedSamples.empty());
    ASSERT_TRUE(PumpUntilResults(2));
    for (const auto& result : g_files) EXPECT_EQ(result.code, 0);
    for (const auto& name : names) EXPECT_EQ(server.CountRequests("/a/" + name), 1u);
  }
}

// Two transfers at once under one limit: together they never take more than
// the shared budget allows, a pause and resume in the middle keeps it, and
// the speed shown is the rate of both together, not one transfer's share.
TEST_F(TransferTest, OneLimitHoldsForAllTransfersTogether) {
  constexpr double kLimit = 256 * 1024;
  LauncherData::GetInstance().setting.Update([](LauncherSetting& s) {
    s.downloadLimit = true;
    s.downloadSpeed = 256;
  });
  std::vector<std::pair<std::string, std::string>> files = {{"big.bin", MakeBytes(192 * 1024, 1)}};
  for (int i = 0; i < 20; ++i) files.emplace_back("small" + std::to_string(i), MakeBytes(16 * 1024, i + 2));
  int64_t total = 0;
  for (const auto& [name, bytes] : files) {
    server.AddFile("/a/" + name, bytes);
    total += static_cast<int64_t>(bytes.size());
  }
  manager.activeUrls = {Http("a/")};
  manager.totalBytes = total;
  g_speedTarget = &manager;
  // Every pump sees a new second, so every speed sample is shown.
  uint32_t tick = 0;
  platform::SetTickSourceForTesting([&tick] { return tick += 1000; });
  using Clock = std::chrono::steady_clock;
  auto secondsSince = [](Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
  };
  struct Shown {
    double seconds;
    int64_t downloaded;
    int64_t speed;
  };
  std::vector<Shown> shown;
  Clock::time_point resumed;
  int64_t downloadedAtResume = 0;
  manager.SetNoticeSink([&](uint32_t message, ui::WPARAM, ui::LPARAM lParam) {
    if (message == WM_DOWNLOAD_SPEED) shown.push_back({secondsSince(resumed), manager.downloadedBytes, lParam / 100});
  });

  const auto start = Clock::now();
  for (const auto& [name, bytes] : files) {
    manager.DownloadFile(name, folder / name, Md5Of(bytes), 4, &RecordFile, &RecordSpeed);
  }
  bool toggled = false;
  const bool finished = PumpUntil([&] {
    if (!toggled && manager.downloadedBytes > 0) {
      toggled = true;
      manager.TogglePause();
      for (int i = 0; i < 3; ++i) manager.Update();
      manager.TogglePause();
      resumed = Clock::now();
      downloadedAtResume = manager.downloadedBytes;
      shown.clear();
    }
    EXPECT_LE(manager.ActiveCount(), 2u);
    return g_files.size() == files.size();
  });
  const double seconds = secondsSince(start);
  platform::SetTickSourceForTesting(nullptr);
  ASSERT_TRUE(finished);
  for (const auto& result : g_files) EXPECT_EQ(result.code, 0) << result.name;

  // The budget starts empty and saves at most 64 KiB; each transfer may owe
  // one 16 KiB chunk.
  EXPECT_LE(static_cast<double>(total), kLimit * seconds + (64 + 2 * 16) * 1024)
      << "the two transfers together ran ahead of the limit";
  // Compared with what arrived since the resume, as measured here.
  const auto last = std::find_if(shown.rbegin(), shown.rend(), [](const Shown& s) { return s.seconds >= 1; });
  ASSERT_NE(last, shown.rend());
  const double arrived = static_cast<double>(last->downloaded - downloadedAtResume) / last->seconds;
  EXPECT_GE(static_cast<double>(last->speed), 0.8 * arrived) << "one transfer's share was shown";
  EXPECT_LE(static_cast<double>(last->speed), 1.25 * arrived);
}

TEST(SpeedLimit, ComesFromTheSettings) {
  LauncherSetting setting;
  setting.downloadLimit = false;
  setting.downloadSpeed = 4096;
  EXPECT_EQ(SpeedLimitOf(setting), 0);
  setting.downloadLimit = true;
  EXPECT_EQ(SpeedLimitOf(setting), 4096 * 1024);
  setting.downloadSpeed = 4 * 1024 * 1024;  // beyond 32 bits once in bytes
  EXPECT_EQ(SpeedLimitOf(setting), int64_t{4} * 1024 * 1024 * 1024);
  setting.downloadSpeed = -5;
  EXPECT_EQ(SpeedLimitOf(setting), 0);
}

TEST_F(TransferTest, StopEndsEverythingWithoutCallbacks) {
  publisher::Fault hold;
  hold.stallAfterBytes = 100 * 1024;
  hold.stallMs = 20000;
  manager.activeUrls = {Https("a/")};
  for (int i = 0; i < 3; ++i) {
    const std::string name = "f" + std::to_string(i) + ".bin";
    server.AddFile("/a/" + name, kFile);
    server.SetFault("/a/" + name, hold);
    manager.DownloadFile(name, folder / name, kFileMd5, 4, &RecordFile, nullptr);
  }
  manager.trackQueue = {"{}", "{}"};
  ASSERT_TRUE(PumpUntil([&] { return manager.downloadedBytes >= 100 * 1024; }));
  manager.Stop();
  EXPECT_FALSE(manager.IsRunning());
  EXPECT_EQ(manager.ActiveCount() + manager.PendingCount(), 0u);
  EXPECT_TRUE(manager.trackQueue.empty());
  for (int i = 0; i < 5; ++i) manager.Update();
  EXPECT_TRUE(g_files.empty());
  EXPECT_TRUE(std::filesystem::exists(folder / "f0.bin"));  // partial files stay
}

// Holds the thread that works out a download's MD5 once it has taken in
// every byte, until released (at the latest when this goes): the download
// stays "being verified" for as long as the test needs, however fast the
// thread is.
class HeldVerification {
 public:
  HeldVerification() {
    platform::ArmStopPoint("hashed", [go = release_.get_future().share()] { go.wait(); });
  }
  ~HeldVerification() {
    Release();
    platform::ArmStopPoint("", nullptr);
  }
  HeldVerification(const HeldVerification&) = delete;
  HeldVerification& operator=(const HeldVerification&) = delete;
  void Release() {
    if (!std::exchange(released_, true)) release_.set_value();
  }

 private:
  std::promise<void> release_;
  bool released_ = false;
};

// A pause holds a run's downloads until the last of them has left, and one
// whose bytes are all in while its MD5 is still being worked out has not
// left: when that check fails, the retry waits under the same pause. So it
// is beside a download still running, and when it is the run's only one
// (nothing queued or running when the pause is clicked).
TEST_F(TransferTest, APauseHoldsTheRetryOfADownloadStillBeingVerified) {
  AddHeldFile(server, "/a/held.bin");
  const std::string bytes = MakeBytes((4 << 20) + 1000, 7);
  publisher::Fault wrong;
  wrong.wrongBytes = true;
  manager.options.fileStallMs = 60000;
  manager.activeUrls = {Https("a/")};
  for (const bool alone : {false, true}) {
    SCOPED_TRACE(alone ? "the only download" : "beside a running one");
    const std::string path = alone ? "/a/alone.bin" : "/a/checked.bin";
    server.AddFile(path, bytes);
    server.SetFault(path, wrong);
    if (!alone) manager.DownloadFile("held.bin", folder / "held.bin", kFileMd5, 9, &RecordFile, nullptr);
    HeldVerification verification;
    manager.DownloadFile(path.substr(3), folder / path.substr(3), Md5Of(bytes), 4, &RecordFile, nullptr);
    // Its last byte is in; its MD5, finished on a thread of its own, waits
    // to be told done.
    ASSERT_TRUE(PumpUntil([&] { return manager.VerifyingCount() == 1; }));
    if (alone) {
      ASSERT_EQ(manager.PendingCount() + manager.ActiveCount(), 0u);
    }
    const size_t fetched = server.CountRequests(path);
    notices.clear();
    manager.TogglePause();
    ASSERT_TRUE(manager.IsPaused());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].message, WM_DOWNLOAD_PAUSED);
    EXPECT_EQ(notices[0].lParam, 1) << "answered: paused";
    if (!alone) {
      manager.CancelRequest(9);  // the other download leaves
      EXPECT_TRUE(manager.IsPaused()) << "the download being verified is still held";
    }

    verification.Release();
    ASSERT_TRUE(PumpUntil([&] { return manager.VerifyingCount() == 0; }));
    for (int i = 0; i < 20; ++i) manager.Update();
    EXPECT_TRUE(manager.IsPaused());
    EXPECT_EQ(manager.PendingCount(), 1u) << "the retry waits for the resume";
    EXPECT_EQ(manager.ActiveCount(), 0u);
    EXPECT_EQ(server.CountRequests(path), fetched);
    EXPECT_TRUE(g_files.empty());

    manager.TogglePause();
    EXPECT_FALSE(manager.IsPaused());
    EXPECT_TRUE(PumpUntil([&] { return server.CountRequests(path) > fetched; }));
    manager.CancelRequest(4);
  }
}

TEST_F(TransferTest, CancelRequestEndsOnlyThatRequestsTasks) {
  AddHeldFile(server, "/a/held.bin");
  server.AddFile("/a/f.bin", kFile);
  manager.options.fileStallMs = 60000;
  manager.activeUrls = {Https("a/")};
  manager.DownloadFile("held.bin", folder / "held.bin", kFileMd5, 4, &RecordFile, nullptr);
  manager.DownloadFile("held.bin", folder / "held2.bin", kFileMd5, 4, &RecordFile, nullptr);
  manager.DownloadFile("f.bin", folder / "f.bin", kFileMd5, 2, &RecordFile, nullptr);
  manager.Update();
  manager.CancelRequest(4);
  EXPECT_EQ(manager.ActiveCount() + manager.PendingCount(), 1u);
  ASSERT_TRUE(PumpUntilResults(1));
  for (int i = 0; i < 5; ++i) manager.Update();
  ASSERT_EQ(g_files.size(), 1u);
  EXPECT_EQ(g_files[0].requestId, 2);
  EXPECT_EQ(g_files[0].code, 0);
}

// A list replaced by a shorter one while a file waits never indexes past
// its end: the file ends with its last failure.
TEST_F(TransferTest, ShortenedBaseListEndsWaitingFile) {
  // Both slots stay busy while the failed file waits.
  for (const char* name : {"h1.bin", "h2.bin"}) {
    AddHeldFile(server, std::string("/a/") + name, 1000);
  }
  manager.options.fileStallMs = 60000;
  manager.attemptsPerUrl = 1;
  manager.activeUrls = {Https("a/"), Https("b/")};
  manager.DownloadFile("missing.bin", folder / "m.bin", kFileMd5, 4, &RecordFile, nullptr);
  manager.DownloadFile("h1.bin", folder / "h1.bin", kFileMd5, 4, &RecordFile, nullptr);
  manager.DownloadFile("h2.bin", folder / "h2.bin", kFileMd5, 4, &RecordFile, nullptr);
  // h2 starts only in the run that sent the failed file behind it.
  ASSERT_TRUE(PumpUntil([&] { return server.CountRequests("/a/h2.bin") == 1; }));
  manager.activeUrls = {Https("a/")};
  ASSERT_TRUE(PumpUntilResults(3));
  auto missing = std::find_if(g_files.begin(), g_files.end(),
                              [](const FileResult& r) { return r.name == "missing.bin"; });
  ASSERT_NE(missing, g_files.end());
  EXPECT_EQ(missing->code, -3);
  EXPECT_EQ(missing->message, "0,404");
  EXPECT_EQ(server.CountRequests("/b/missing.bin"), 0u);
}

// Progress notices are throttled to one per second of the tick count, but
// the one that reaches the total always goes out; byte counts past 32 bits
// travel whole.
TEST_F(TransferTest, ProgressNoticesAreThrottledAndCarry64BitCounts) {
  platform::SetTickSourceForTesting([] { return 500000u; });
  server.AddFile("/a/f.bin", kFile);
  manager.activeUrls = {Https("a/")};
  const int64_t alreadyDone = int64_t{5} << 30;
  manager.totalBytes = alreadyDone + static_cast<int64_t>(kFile.size());
  manager.downloadedBytes = alreadyDone;
  manager.DownloadFile("f.bin", folder / "f.bin", kFileMd5, 4, &RecordFile, nullptr);
  ASSERT_TRUE(PumpUntilResults(1));
  platform::SetTickSourceForTesting(nullptr);
  std::vector<Notice> progress;
  for (const auto& n : notices) {
    if (n.message == WM_DOWNLOAD_PROGRESS) progress.push_back(n);
  }
  ASSERT_GE(progress.size(), 2u);
  EXPECT_LT(progress.front().lParam, manager.totalBytes);  // the first, let through
  EXPECT_EQ(static_cast<int64_t>(progress.back().wParam), manager.totalBytes);
  EXPECT_EQ(progress.back().lParam, manager.totalBytes);
  // With the clock standing still, only notices at the total follow the first.
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_EQ(progress[i].lParam, manager.totalBytes);
}

TEST_F(TransferTest, SpeedNoticesCarryMeanAndRemainingTime) {
  platform::SetTickSourceForTesting([] { return 500000u; });
  g_speedTarget = &manager;
  const std::string big = MakeBytes(1024 * 1024, 5);
  server.AddFile("/a/big.bin", big);
  manager.activeUrls = {Https("a/")};
  manager.totalBytes = int64_t{8} << 30;
  manager.DownloadFile("big.bin", folder / "big.bin", Md5Of(big), 4, &RecordFile, &RecordSpeed);
  ASSERT_TRUE(PumpUntilResults(1));
  platform::SetTickSourceForTesting(nullptr);
  ASSERT_EQ(CountNotices(WM_DOWNLOAD_SPEED), 1u);  // throttled: the clock stood still
  EXPECT_LE(manager.speedSamples.size(), 30u);
  for (const auto& n : notices) {
    if (n.message != WM_DOWNLOAD_SPEED) continue;
    EXPECT_EQ(n.lParam % 100, 0);
    const int64_t mean = n.lParam / 100;
    if (mean >= 1) {
      EXPECT_EQ(static_cast<int64_t>(n.wParam), (manager.totalBytes - manager.downloadedBytes) / mean)
          << "remaining time";
    }
  }
}

// The browser runtime starts its helper processes whenever it likes, also
// while a file downloads: neither the file being written nor a socket of the
// transfer may be inherited.
TEST_F(TransferTest, NothingOpenDuringADownloadIsInheritable) {
  server.AddFile("/a/f.bin", kFile);
  manager.activeUrls = {Https("a/")};
  std::vector<test_support::OpenDescriptor> files;
  std::vector<test_support::OpenDescriptor> sockets;
  platform::ArmStopPoint("download", [&] {
    files = test_support::DescriptorsUnder(folder.path());
    const auto served = test_support::TcpSocketsOnLocalPort(server.HttpsPort());
    for (const auto& open : test_support::OpenDescriptors()) {
      if (open.target.rfind("socket:", 0) == 0 && served.count(open.target) == 0) sockets.push_back(open);
    }
  });
  manager.DownloadFile("f.bin", folder / "f.bin", kFileMd5, 4, &RecordFile, nullptr);
  const bool done = PumpUntilResults(1);
  platform::ArmStopPoint("", nullptr);
  ASSERT_TRUE(done);
  EXPECT_EQ(g_files[0].code, 0);
  ASSERT_EQ(files.size(), 1u);  // caught while writing
  EXPECT_TRUE(files[0].closeOnExec) << files[0].target;
  // The connection and both multi handles' wake-up pairs at least.
  EXPECT_GE(sockets.size(), 3u);
  for (const auto& open : sockets) EXPECT_TRUE(open.closeOnExec) << open.target;
}

TEST(TransferHelpers, JoinUrl) {
  EXPECT_EQ(JoinUrl("", "a/b"), "a/b");
  EXPECT_EQ(JoinUrl("https://h/x/", "a"), "https://h/x/a");
  EXPECT_EQ(JoinUrl("https://h/x", "a"), "https://h/x/a");
  EXPECT_EQ(JoinUrl("https://h/", "/a"), "https://h//a");
  EXPECT_EQ(JoinUrl("version_map.txt", ""), "version_map.txt/");
}

TEST(TransferHelpers, PercentEncodePath) {
  const std::pair<const char*, const char*> cases[] = {
      // What a URL cannot carry as it stands.
      {"Data/Level 1.pak", "Data/Level%201.pak"},
      {"Data/save#1.bin", "Data/save%231.bin"},
      {"Data/100%20done.bin", "Data/100%2520done.bin"},
      {"Data/why?.bin", "Data/why%3f.bin"},
      {"Dữ liệu/bản đồ (mới) + 1.bin",
       "D%e1%bb%af%20li%e1%bb%87u/b%e1%ba%a3n%20%c4%91%e1%bb%93%20(m%e1%bb%9bi)%20+%201.bin"},
      {"a\"b<c>d[e]f{g}h|i^j`k\x7f", "a%22b%3cc%3ed%5be%5df%7bg%7dh%7ci%5ej%60k%7f"},
      // Names that needed nothing go out as they stand.
      {"KELD.exe", "KELD.exe"},
      {"KELD_Data/Resources/unity_default_resources", "KELD_Data/Resources/unity_default_resources"},
      {"a-b.c_d~e/f!g$h&i'j(k)l*m+n,o;p=q:r@s", "a-b.c_d~e/f!g$h&i'j(k)l*m+n,o;p=q:r@s"},
      // The server is asked for a "\\" as the key has it, as before.
      {"cef\\locales\\vi.pak", "cef%5clocales%5cvi.pak"},
  };
  for (const auto& [key, path] : cases) EXPECT_EQ(PercentEncodePath(key), path) << key;
}

TEST(TransferHelpers, SplitDownloadPath) {
  std::string folder, file;
  EXPECT_TRUE(SplitDownloadPath("update/cef/x.pak", folder, file));
  EXPECT_EQ(folder, "update/cef");
  EXPECT_EQ(file, "x.pak");
  EXPECT_TRUE(SplitDownloadPath("a\\b", folder, file));
  EXPECT_EQ(folder, "a");
  EXPECT_FALSE(SplitDownloadPath("/x", folder, file));
  EXPECT_FALSE(SplitDownloadPath("x", folder, file));
}

TEST(TransferHelpers, CheckFileMd5IsExact) {
  test_support::TempFolder folder;
  test_support::WriteFile(folder / "f", "hello\n");
  uint32_t size = 0;
  EXPECT_TRUE(CheckFileMd5(folder / "f", "b1946ac92492d2347c6235b4d2611184", size));
  EXPECT_EQ(size, 6u);
  EXPECT_FALSE(CheckFileMd5(folder / "f", "B1946AC92492D2347C6235B4D2611184", size));
  EXPECT_FALSE(CheckFileMd5(folder / "missing", "b1946ac92492d2347c6235b4d2611184", size));
}

}  // namespace
}  // namespace transfer_test
