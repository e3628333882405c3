/*
 * Tests the preparation step that asks the directory service for download bases and then hashes
 * the launcher or game folder into a local version map. Tests either enter a real PrepareState
 * with data_.SetState and step it with data_.UpdateState against the local publisher, or hand a
 * crafted answer straight to OnRequestDone. Results land in shared places: data_ (service config,
 * version maps, activity URL, state snapshot) and the DownloadManager singleton. Values in these
 * survive from one case to the next, which is why the table tests reset them at the top of every
 * case.
 */
#include "update/prepare_state.h"

#include <json/value.h>

#include <filesystem>

#include "app/util/device_id.h"
#include "tests/update/engine_fixture.h"
#include "platform/crash_point.h"
#include "update/exception_state.h"
#include "update/version_map.h"

namespace engine_test {
namespace {

using test_support::MakeFile;
using test_support::ReadFile;

class PrepareStateTest : public EngineTest {
 protected:
  // Serves answer as the directory service under the base "/g/".
  void ServeDirectoryAnswer(const std::string& answer) {
    // The base below ends in "g/", so the state's request for "get/urls" reaches the publisher as
    // "/g/get/urls".
    publisher_.AddFile("/g/get/urls", answer);
    ServiceConfig config = data_.serviceConfig.Get();
    config.GateURLs = {publisher_.HttpUrl() + "g/"};
    data_.serviceConfig.Set(config);
    // Every test that changes GateURLs calls Init afterwards, before a state is entered that sends
    // the request.
    DownloadManager::GetInstance().Init();
  }

  // Yields null once the current state is no longer a PrepareState, so call it only right after
  // SetState, before UpdateState can move the run on.
  PrepareState* Current() { return dynamic_cast<PrepareState*>(data_.CurrentState()); }
};

// The key comes from the config, not the caller: an empty GateKey gives "WIN10VN_" plus the game
// version, a set GateKey wins over the version, and "&is_qa=true" is added only when QaGate is
// true. For example, gameVersion "1020304_7_9" with no key gives key=WIN10VN_1020304_7_9.
TEST_F(PrepareStateTest, DirectoryRequestUrlTable) {
  const std::string udid = GetDeviceId();
  struct Case {
    std::string gateKey, gameVersion;
    bool qa;
    std::string expected;
  } cases[] = {
      {"", "", false, "get/urls?key=WIN10VN_&udid=" + udid},
      {"", "1020304_7_9", false, "get/urls?key=WIN10VN_1020304_7_9&udid=" + udid},
      {"GATE", "1020304_7_9", false, "get/urls?key=GATE&udid=" + udid},
      {"GATE", "", true, "get/urls?key=GATE&udid=" + udid + "&is_qa=true"},
  };
  for (const Case& c : cases) {
    // A fresh config for each case, so neither GateKey nor QaGate carries over from the previous
    // row.
    ServiceConfig config;
    config.GateKey = c.gateKey;
    config.QaGate = c.qa;
    data_.serviceConfig.Set(config);
    data_.gameVersion.Set(c.gameVersion);
    EXPECT_EQ(BuildDirectoryRequestUrl(), c.expected);
  }
}

TEST_F(PrepareStateTest, PublisherRecordsTheRequestAsSent) {
  PublishContent("");
  ServiceConfig config = data_.serviceConfig.Get();
  config.GateKey = "GATE";
  config.QaGate = true;
  data_.serviceConfig.Set(config);
  DownloadManager::GetInstance().Init();
  // Entering the state sends the request and handles the answer before SetState returns, so the
  // publisher's log and the result are checked with no UpdateState.
  data_.SetState(new PrepareState(kLauncherTrack));
  std::vector<publisher::RequestRecord> requests = publisher_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/get/urls");
  EXPECT_EQ(requests[0].params["key"], "GATE");
  EXPECT_EQ(requests[0].params["is_qa"], "true");
  // The device id goes out as it is: the text before its first "%" arrives
  // intact (what follows a "%" is the server's to decode).
  const std::string udid = GetDeviceId();
  // Without a "%" in the id, the prefix comparison below would compare the whole id and test
  // nothing about decoding.
  ASSERT_NE(udid.find('%'), std::string::npos);
  EXPECT_EQ(requests[0].params["udid"].substr(0, udid.find('%')), udid.substr(0, udid.find('%')));
  // A result of 1 marks a handled answer, as in the tables below; -1 marks a failure.
  EXPECT_EQ(data_.CurrentState()->result, 1);
}

// On the launcher track a failure sets result -1 but leaves reason and detail empty, and keeps the
// old activity URL. The URLs come from "DlcAddr" inside "Others", which is JSON held as text. That
// value may be one string or an array whose non-string items are dropped, and "Others" is also
// found inside an array. A string "ActivityAddr" is stored with "&lang=vi" appended; any other
// type leaves the old value.
TEST_F(PrepareStateTest, LauncherAnswerTable) {
  struct Case {
    const char* name;
    int32_t code;
    std::string answer;
    int32_t result;
    std::vector<std::string> urls;  // when result is 1
    std::string activity;
  } cases[] = {
      {"transfer failed", -2, "", -1, {}, "old"},
      {"not json", 0, "{", -1, {}, "old"},
      {"no Others", 0, R"({"DlcAddr":["http://a/"]})", -1, {}, "old"},
      {"Others not text", 0, R"({"Others":{"DlcAddr":"http://a/"}})", -1, {}, "old"},
      {"Others not json", 0, R"({"Others":"{bad"})", -1, {}, "old"},
      {"no DlcAddr", 0, R"({"Others":"{\"ActivityAddr\":\"http://act\"}"})", -1, {}, "old"},
      {"DlcAddr an object", 0, R"({"Others":"{\"DlcAddr\":{}}"})", -1, {}, "old"},
      {"DlcAddr one string", 0, R"({"Others":"{\"DlcAddr\":\"http://one/\"}"})", 1,
       {"http://one/"}, "old"},
      {"DlcAddr empty array", 0, R"({"Others":"{\"DlcAddr\":[]}"})", 1, {}, "old"},
      {"array skips non-strings, activity gets the language", 0,
       R"({"Others":"{\"DlcAddr\":[\"http://a/\",5,\"http://b/\"],\"ActivityAddr\":\"http://act\"}"})",
       1, {"http://a/", "http://b/"}, "http://act&lang=vi"},
      {"Others inside an array", 0,
       R"({"list":[{"Others":"{\"DlcAddr\":\"http://c/\",\"ActivityAddr\":7}"}]})", 1,
       {"http://c/"}, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stale values show whether a case replaced them. downloadUrls is checked only for rows
    // with result 1.
    data_.activityUrl.Set("old");
    DownloadManager::GetInstance().downloadUrls = {"http://stale/"};
    PrepareState state(kLauncherTrack);
    // A negative code stands for a failed transfer and comes with the error text "404"; an empty
    // body with it must still give -1.
    state.OnRequestDone(c.code, "get/urls/", c.answer.data(),
                        static_cast<uint32_t>(c.answer.size()), c.code < 0 ? "404" : "");
    EXPECT_EQ(state.result, c.result);
    EXPECT_EQ(state.reason, "");
    EXPECT_EQ(state.detail, "");
    if (c.result == 1) {
      EXPECT_EQ(DownloadManager::GetInstance().downloadUrls, c.urls);
    }
    EXPECT_EQ(data_.activityUrl.Get(), c.activity);
  }
}

// On the game track a failure fills reason and sets detail to the raw answer. A "CDN" member that
// is absent, unparsable, an array or a non-string still gives result 1: only the bases are taken,
// and the map is left to a later fetch. A string holding an acceptable map, or "null", is kept in
// versionMaps and written to tmp_version_map.txt as sent.
TEST_F(PrepareStateTest, GameAnswerTable) {
  // A well-formed inline map: one entry whose md5 is 32 characters and whose size is 3.
  const std::string map = R"({"version":"7","list":{"a.bin":{"md5":")" +
                          std::string(32, 'a') + R"(","size":3}}})";
  auto withCdn = [](const std::string& cdn) {
    Json::Value root(Json::objectValue);
    root["DlcAddr"] = "http://c/";
    root["CDN"] = cdn;
    return root.toStyledString();
  };
  // Same shape as map, but its only key starts with "../", and the row expects such a map to be
  // dropped entirely.
  const std::string refused = R"({"list":{"../a.bin":{"md5":")" + std::string(32, 'a') +
                              R"(","size":3}}})";
  struct Case {
    const char* name;
    std::string answer;
    int32_t result;
    std::string reason;
    bool detailIsAnswer;
    std::string held;  // the inline map kept and stored as pending; "" none
  } cases[] = {
      {"empty answer", "", -1, "Parse Failed:", true, ""},
      {"no DlcAddr", R"({"x":1})", -1, "Invalid DlcAddr", true, ""},
      {"no CDN", R"({"DlcAddr":["http://c/"]})", 1, "", false, ""},
      {"CDN not a map", R"({"DlcAddr":"http://c/","CDN":"{"})", 1, "", false, ""},
      {"CDN root an array", R"({"DlcAddr":"http://c/","CDN":"[]"})", 1, "", false, ""},
      {"CDN of another type", R"({"DlcAddr":"http://c/","CDN":5})", 1, "", false, ""},
      {"CDN refused: an unsafe key", withCdn(refused), 1, "", false, ""},
      {"CDN null: an empty map", R"({"DlcAddr":"http://c/","CDN":"null"})", 1, "", false, "null"},
      {"CDN valid", withCdn(map), 1, "", false, map},
  };
  // The state is entered once (its folder and map names), then handed each
  // answer as the transfer manager would.
  ServeDirectoryAnswer(R"({"DlcAddr":"http://c/"})");
  // One state serves every row, so whatever a row leaves behind is cleared below before the next
  // answer.
  data_.SetState(new PrepareState(kGameTrack));
  State* state = data_.CurrentState();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the pending file and the remote map makes each row's expectation about what was
    // held independent of earlier rows.
    std::filesystem::remove(game_ / "tmp_version_map.txt");
    data_.versionMaps.erase(kRemoteGameVersion);
    DownloadManager::GetInstance().downloadUrls = {"http://stale/"};
    // reason and detail are reset by hand because OnRequestDone is expected to set them only on
    // failure.
    state->reason = state->detail = "";
    state->OnRequestDone(0, "get/urls/", c.answer.data(), static_cast<uint32_t>(c.answer.size()),
                         "");
    EXPECT_EQ(state->result, c.result);
    EXPECT_EQ(state->reason, c.reason);
    EXPECT_EQ(state->detail, c.detailIsAnswer ? c.answer : "");
    if (c.result == 1) {
      EXPECT_EQ(DownloadManager::GetInstance().downloadUrls,
                std::vector<std::string>{"http://c/"});
      // A map that did not come inline is left to the fetch.
      EXPECT_EQ(data_.versionMaps.count(kRemoteGameVersion), c.held.empty() ? 0u : 1u);
    }
    // A row that holds nothing expects ReadFile to give "", the same as when no pending file was
    // written.
    EXPECT_EQ(ReadFile(game_ / "tmp_version_map.txt"), c.held);
    if (c.held == map) {
      EXPECT_EQ(data_.versionMaps[kRemoteGameVersion].count("a.bin"), 1u);
    }
  }
}

// A remote map already present when the state is entered is erased by entering it, so the next
// step fetches the map again rather than trusting it.
TEST_F(PrepareStateTest, RemoteMapLeftByAnInterruptedRunIsNotReused) {
  PublishContent("");
  data_.versionMaps[kRemoteGameVersion] = {{"stale", {std::string(32, 'b'), 1}}};
  data_.SetState(new PrepareState(kGameTrack));
  EXPECT_EQ(data_.versionMaps.count(kRemoteGameVersion), 0u);
  data_.UpdateState();
  EXPECT_EQ(CurrentType(), kRequestRemoteState);
}

// The reason is "Parse Failed:" followed by a non-empty message from the JSON reader; rfind at
// position 0 is a prefix test.
TEST_F(PrepareStateTest, GameAnswerThatIsNotJsonCarriesTheReadersError) {
  ServeDirectoryAnswer("{bad");
  data_.SetState(new PrepareState(kGameTrack));
  State* state = data_.CurrentState();
  EXPECT_EQ(state->result, -1);
  EXPECT_GT(state->reason.size(), std::string("Parse Failed:").size());
  EXPECT_EQ(state->reason.rfind("Parse Failed:", 0), 0u);
  EXPECT_EQ(state->detail, "{bad");
}

TEST_F(PrepareStateTest, FailedGameRequestEndsInTheErrorStateWithTheUrl) {
  // The detail is the request URL with a trailing "/" added. Three requests reach "/get/urls"
  // before the failure stands, the same count a failing base gets in the failover test.
  data_.SetState(new PrepareState(kGameTrack));  // no directory configured: 404
  EXPECT_EQ(data_.CurrentState()->reason, "Request Failed:404");
  EXPECT_EQ(data_.CurrentState()->detail, BuildDirectoryRequestUrl() + "/");
  data_.UpdateState();
  auto* error = dynamic_cast<ExceptionState*>(data_.CurrentState());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->FailureReason(), "Request Failed:404");
  EXPECT_EQ(publisher_.CountRequests("/get/urls"), 3u);
}

// A launcher failure raises no error: the run goes on to kEnterGameState and the snapshot switches
// to the game track.
TEST_F(PrepareStateTest, FailedLauncherRequestEndsQuietlyInTheIdleState) {
  data_.SetState(new PrepareState(kLauncherTrack));
  data_.UpdateState();
  EXPECT_EQ(CurrentType(), kEnterGameState);
  EXPECT_EQ(data_.stateSnapshot.load().track, kGameTrack);
}

TEST_F(PrepareStateTest, FailsOverFromAFailingFirstBaseUrl) {
  PublishContent("");
  ServiceConfig config = data_.serviceConfig.Get();
  config.GateURLs = {publisher_.HttpUrl() + "down/", publisher_.HttpUrl()};
  data_.serviceConfig.Set(config);
  DownloadManager::GetInstance().Init();
  data_.SetState(new PrepareState(kLauncherTrack));
  EXPECT_EQ(data_.CurrentState()->result, 1);
  EXPECT_EQ(publisher_.CountRequests("/down/get/urls"), 3u);
  EXPECT_EQ(publisher_.CountRequests("/get/urls"), 1u);
  EXPECT_EQ(DownloadManager::GetInstance().downloadUrls,
            std::vector<std::string>{publisher_.HttpUrl() + "cdn/"});
  EXPECT_EQ(data_.activityUrl.Get(), "http://activity.example/page?id=1&lang=vi");
}

TEST_F(PrepareStateTest, LauncherHashingProgressAndKeys) {
  PublishContent("");
  // Six files are made, but FileCount counts five and the local map holds six, so launcher.exe is
  // entered in the map without being counted. Its size is 12 because MakeFile writes the name
  // "launcher.exe" as the contents.
  for (const char* name : {"resources.zip", "SourceHanSansCNRegular.ttf",
                           "SourceHanSansCNBold.ttf", "LomaN.ttf", "LomaB.ttf", "launcher.exe"})
    MakeFile(launcher_ / name, name);
  data_.SetState(new PrepareState(kLauncherTrack));
  EXPECT_EQ(Current()->FileCount(), 5);
  EXPECT_TRUE(std::filesystem::is_directory(launcher_ / "update"));
  EXPECT_TRUE(std::filesystem::is_directory(launcher_ / "exception"));
  notices_.clear();
  data_.UpdateState();  // hashes, then fetches the remote map (missing: fails)
  // One notice per hashed file, rising to 90, then 95 once hashing ends.
  EXPECT_EQ(Progress(), (std::vector<int64_t>{17, 35, 54, 72, 90, 95}));
  EXPECT_EQ(CurrentType(), kRequestRemoteState);
  data_.UpdateState();
  EXPECT_EQ(CurrentType(), kEnterGameState);
  const VersionMap& local = data_.versionMaps[kLocalLauncherVersion];
  ASSERT_EQ(local.size(), 6u);
  EXPECT_EQ(local.at("LomaB.ttf").md5, test_support::Md5sumOf(launcher_ / "LomaB.ttf"));
  EXPECT_EQ(local.at("launcher.exe").size, 12u);
}

TEST_F(PrepareStateTest, LauncherMapFileSparesHashingButNotTheExecutable) {
  MakeFile(launcher_ / "launcher.exe", "the real one");
  // With a map file present nothing is counted for hashing and the entries are taken from it,
  // except launcher.exe, which is hashed anyway: its md5 differs from the map's string of 'a's.
  // cef/y.pak is absent from the map, so it stays absent from the local map.
  MakeFile(launcher_ / "launcher_version_map.txt",
           R"({"version":"1","list":{"launcher.exe":{"md5":")" + std::string(32, 'a') +
               R"(","size":1},"cef/x.pak":{"md5":")" + std::string(32, 'b') + R"(","size":2}}})");
  MakeFile(launcher_ / "cef/y.pak", "not hashed");
  data_.SetState(new PrepareState(kLauncherTrack));
  EXPECT_EQ(Current()->FileCount(), 0);
  const VersionMap& local = data_.versionMaps[kLocalLauncherVersion];
  ASSERT_EQ(local.size(), 2u);
  EXPECT_EQ(local.at("launcher.exe").md5, test_support::Md5sumOf(launcher_ / "launcher.exe"));
  EXPECT_EQ(local.at("cef/x.pak").md5, std::string(32, 'b'));
}

// Folders named save, update, cef_temp and exception are skipped at any depth, but the match is
// case-sensitive, so "Save/keep.txt" stays. The trailing "//" on gamePath must not show up in the
// keys, which come back sorted. The two steps hash and then fail the remote fetch, ending in
// kExceptionState.
TEST_F(PrepareStateTest, GameHashingSkipsExcludedFoldersAtAnyDepthWithCleanKeys) {
  PublishContent(publisher_.HttpUrl() + "nothing/");  // the remote map fetch fails
  for (const char* name : {"a.txt", "save/s.txt", "sub/save/s2.txt", "Save/keep.txt",
                           "sub/update/u.txt", "cef_temp/c.txt", "exception/e.txt",
                           "sub/deep/d.txt"})
    MakeFile(game_ / name, name);
  data_.setting.Update([&](LauncherSetting& s) { s.gamePath = game_.path() + "//"; });
  data_.SetState(new PrepareState(kGameTrack));
  EXPECT_EQ(Current()->FileCount(), 3);
  data_.UpdateState();
  data_.UpdateState();
  EXPECT_EQ(CurrentType(), kExceptionState);
  std::vector<std::string> keys;
  for (const auto& entry : data_.versionMaps[kLocalGameVersion]) keys.push_back(entry.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"Save/keep.txt", "a.txt", "sub/deep/d.txt"}));
}

TEST_F(PrepareStateTest, MissingGameFolderHashesNothing) {
  PublishContent(publisher_.HttpUrl() + "nothing/");
  // A game folder that does not exist yet is not an error: nothing is counted, and the only notice
  // is 95.
  data_.setting.Update([&](LauncherSetting& s) { s.gamePath = game_ / "not-yet"; });
  data_.SetState(new PrepareState(kGameTrack));
  EXPECT_EQ(Current()->FileCount(), 0);
  data_.UpdateState();
  EXPECT_EQ(Progress(), (std::vector<int64_t>{95}));
  EXPECT_TRUE(data_.versionMaps[kLocalGameVersion].empty());
}

// An empty game path stops the run before any request is sent; the next step lands in
// ExceptionState with "Invalid Game Path".
TEST_F(PrepareStateTest, NoGameFolderSetFailsTheRun) {
  data_.setting.Update([&](LauncherSetting& s) { s.gamePath.clear(); });
  data_.SetState(new PrepareState(kGameTrack));
  EXPECT_EQ(publisher_.Requests().size(), 0u);
  data_.UpdateState();
  auto* error = dynamic_cast<ExceptionState*>(data_.CurrentState());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->FailureReason(), "Invalid Game Path");
}

TEST_F(PrepareStateTest, ShutdownStopsHashingBetweenFiles) {
  PublishContent("");
  MakeFile(game_ / "a.txt", "a");
  MakeFile(game_ / "b.txt", "b");
  data_.SetState(new PrepareState(kGameTrack));
  // The flag is cleared again right after the step, so it cannot leak into later tests; the step
  // checked here sent no notice and stayed in PrepareState.
  SetShutdownRequested(true);
  notices_.clear();
  data_.UpdateState();
  SetShutdownRequested(false);
  EXPECT_TRUE(Progress().empty());
  EXPECT_EQ(CurrentType(), kPrepareState);
}

// A repair stopped inside the game's one large file, or while it lists the
// game's folders: nothing is compared with what it found so far (the files
// it lacks would be fetched), and it does not move on.
TEST_F(PrepareStateTest, AStopInsideTheRepairsOnlyLargeFileOrItsListingEndsIt) {
  PublishContent("");
  MakeFile(game_ / "KELD_Data/big.bin", std::string(3u << 20, 'b'));
  MakeFile(game_ / "a/small.txt", "small");
  // "hash" fires inside hashing the one file, and "listed" fires after a folder listing. Each
  // callback requests shutdown at that point.
  for (const char* point : {"hash", "listed"}) {
    SCOPED_TRACE(point);
    // Each pass starts from no state and an empty request log, so the counts and the state type
    // belong to this pass alone.
    data_.ClearState();
    publisher_.ClearRequests();
    const bool inTheListing = std::string(point) == "listed";
    platform::ArmStopPoint(point, [] { SetShutdownRequested(true); });
    if (inTheListing) {
      data_.SetState(new PrepareState(kGameTrack));
      EXPECT_EQ(publisher_.CountRequests("/get/urls"), 0u) << "no request once the launcher is ending";
      // The stop comes after the game folder's own listing, which holds only
      // folders: the walk goes into none of them.
      EXPECT_EQ(Current()->FileCount(), 0);
    } else {
      // Hashed from the deepest folder: the large file is the only one.
      data_.setting.Update([&](LauncherSetting& s) { s.gamePath = game_ / "KELD_Data"; });
      data_.SetState(new PrepareState(kGameTrack));
      EXPECT_EQ(Current()->FileCount(), 1);
    }
    notices_.clear();
    data_.UpdateState();
    data_.UpdateState();
    SetShutdownRequested(false);
    // Disarming the stop point with an empty name and no callback keeps it from firing in the next
    // pass or test.
    platform::ArmStopPoint("", {});
    data_.setting.Update([&](LauncherSetting& s) { s.gamePath = game_.path(); });
    EXPECT_TRUE(Progress().empty()) << "nothing hashed";
    EXPECT_EQ(CurrentType(), kPrepareState) << "the run does not move on";
    EXPECT_TRUE(data_.versionMaps[kLocalGameVersion].empty());
  }
}

TEST_F(PrepareStateTest, CopiesTheUnityResourcesUnderTheirOtherName) {
  PublishContent("");
  // Entering the game track copies unity_default_resources to the same folder under the name with
  // spaces; the original is left as it was.
  MakeFile(game_ / "KELD_Data/Resources/unity_default_resources", "unity");
  data_.SetState(new PrepareState(kGameTrack));
  EXPECT_EQ(ReadFile(game_ / "KELD_Data/Resources/unity default resources"), "unity");
}

TEST_F(PrepareStateTest, InlineMapLeadsStraightToTheComparison) {
  // An empty object and JSON null are maps without entries, like the first.
  for (const char* cdn : {R"({"version":"1","list":{}})", "{}", "null"}) {
    SCOPED_TRACE(cdn);
    data_.ClearState();
    Json::Value answer(Json::objectValue);
    answer["DlcAddr"] = publisher_.HttpUrl() + "cdn/";
    answer["CDN"] = cdn;
    ServeDirectoryAnswer(answer.toStyledString());
    data_.SetState(new PrepareState(kGameTrack));
    data_.UpdateState();
    EXPECT_EQ(CurrentType(), kCheckVersionState);
    EXPECT_EQ(publisher_.CountRequests("/cdn/version_map.txt"), 0u);
  }
}

TEST_F(PrepareStateTest, SecondGameRequestWhileGamePreparationRunsIsDiscarded) {
  PublishContent("");
  // A second game start while the game's PrepareState runs keeps the same state object and sends
  // no new request. A launcher start replaces it and sends its own.
  StartGameTrackTask();
  State* first = data_.CurrentState();
  StartGameTrackTask();
  EXPECT_EQ(data_.CurrentState(), first);
  EXPECT_EQ(publisher_.CountRequests("/get/urls"), 1u);
  StartLauncherTrackTask();  // same type, other track: replaces it
  EXPECT_EQ(data_.stateSnapshot.load().track, kLauncherTrack);
  EXPECT_EQ(publisher_.CountRequests("/get/urls"), 2u);
}

}  // namespace
}  // namespace engine_test
