/*
 * Tests the launcher settings model. It covers loading and saving save/EnvConfig.json relative to
 * the current directory, the lenient service config, the language index, the speed limit, and
 * ApplySettings with its auto-start registry value and desktop entry. Each test runs in a fresh
 * launcher folder with its own config home. It starts from reset settings and uses hooks that
 * record into calls_ under a mutex. What ApplySettings posts runs on a worker thread, so tests
 * call DrainWorker before reading what was posted. The failure tests put a folder where the file
 * goes, or fail the folder flush, and check what is in force afterwards.
 */
#include "app/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <tuple>
#include <vector>

#include "app/util/file_util.h"
#include "kit/base/thread.h"
#include "app/util/registry_util.h"
#include "platform/autostart.h"
#include "platform/executable_path.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "tests/support/config_home.h"
#include "tests/support/failure_point.h"
#include "tests/support/file_tree.h"
#include "tests/support/temp_folder.h"

namespace {

using test_support::InodeOf;
using test_support::ReadFile;
using test_support::WriteFile;

class WorkerThread : public nbase::FrameworkThread {
 public:
  WorkerThread() : nbase::FrameworkThread("worker") {}
  ~WorkerThread() override { Stop(); }

 protected:
  // Registering under kWorkerThreadId lets PostTask to that id reach this thread; Cleanup undoes
  // it when the thread ends.
  void Init() override { nbase::ThreadManager::RegisterThread(kWorkerThreadId); }
  void Cleanup() override { nbase::ThreadManager::UnregisterThread(); }
};

// What the settings handed to the layers above.
struct Calls {
  // Hooks may run on the worker while the test thread reads, so every write goes through Record
  // under this mutex.
  std::mutex mutex;
  std::vector<int32_t> fonts;
  int gameVersionReloads = 0;
  std::vector<int64_t> speedLimits;
  std::vector<std::pair<std::string, std::string>> tracked;
};

// A launcher folder of its own as the current directory, a config home of
// its own, a fresh model and a worker thread.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = platform::CurrentDirectory();
    // Settings files are found relative to the current directory, so each test works in its own
    // folder; previous_ restores the directory in TearDown.
    ASSERT_EQ(chdir(launcher_.path().c_str()), 0);
    // With these unset, first-run language detection sees only what a test puts into LANG.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(variable);
    // LauncherData is one shared instance, so each test resets both models before it starts.
    data().setting.Set(LauncherSetting{});
    data().serviceConfig.Set(ServiceConfig{});
    SettingsHooks hooks;
    hooks.installFonts = [this](int32_t index) { Record([&] { calls_.fonts.push_back(index); }); };
    hooks.reloadGameVersion = [this] { Record([&] { ++calls_.gameVersionReloads; }); };
    hooks.applySpeedLimit = [this](int64_t limit) {
      Record([&] { calls_.speedLimits.push_back(limit); });
    };
    hooks.trackSettingChange = [this](const std::string& autoStart, const std::string& close) {
      Record([&] { calls_.tracked.emplace_back(autoStart, close); });
    };
    SetSettingsHooks(std::move(hooks));
    ASSERT_TRUE(worker_.Start());
  }
  void TearDown() override {
    worker_.Stop();
    // Empty hooks keep later code from calling into this fixture after it is gone.
    SetSettingsHooks({});
    ASSERT_EQ(chdir(previous_.c_str()), 0);
  }

  static LauncherData& data() { return LauncherData::GetInstance(); }
  template <typename F>
  void Record(F&& f) {
    std::lock_guard<std::mutex> lock(calls_.mutex);
    f();
  }
  // Everything posted to the worker so far has run.
  void DrainWorker() {
    std::promise<void> done;
    // done lives in this frame; the wait keeps it alive until the worker has set it.
    ASSERT_TRUE(nbase::ThreadManager::PostTask(kWorkerThreadId, [&done] { done.set_value(); }));
    done.get_future().wait();
  }
  std::string EnvConfig() const { return ReadFile(launcher_ / "save/EnvConfig.json"); }
  void WriteEnvConfig(const std::string& text) {
    ASSERT_TRUE(platform::MakeDirectories(launcher_ / "save"));
    ASSERT_TRUE(WriteFile(launcher_ / "save/EnvConfig.json", text));
  }
  // What a fresh start would load from the file; memory stays as it is.
  LauncherSetting AsLoaded() {
    // The in-memory setting is saved and put back around LoadSettings, so only the returned copy
    // shows what the file holds.
    const LauncherSetting now = data().setting.Get();
    data().setting.Set(LauncherSetting{});
    EXPECT_TRUE(data().LoadSettings());
    const LauncherSetting loaded = data().setting.Get();
    data().setting.Set(now);
    return loaded;
  }
  std::string RunValue(const char* key = platform::kRunKey) {
    platform::RegistryKey run;
    std::string value = "<none>";
    if (run.Open(key, platform::RegistryAccess::kRead)) run.ReadString(kAutoStartValueName, value);
    return value;
  }

  test_support::TempFolder launcher_;
  test_support::ScopedConfigHome config_;
  WorkerThread worker_;
  Calls calls_;
  std::string previous_;
};

std::string Golden(int32_t language, const std::string& gamePath) {
  // The exact text SaveSettings writes: keys in alphabetical order, tab indent, " : " between key
  // and value, no final newline, and the defaults for the four members not passed in.
  return "{\n\t\"automaticStart\" : false,\n\t\"closeToHide\" : false,\n"
         "\t\"downloadLimit\" : false,\n\t\"downloadSpeed\" : 4096,\n\t\"gamePath\" : \"" +
         gamePath + "\",\n\t\"languageType\" : " + std::to_string(language) + "\n}";
}

// The six members the file holds.
auto Saved(const LauncherSetting& s) {
  // The tuple compares only the members stored in the file, leaving out fields such as
  // languageCode.
  return std::tie(s.languageType, s.gamePath, s.closeToHide, s.downloadLimit, s.downloadSpeed,
                  s.automaticStart);
}

TEST_F(Settings, FirstRunTakesTheLocaleAndTheLauncherFolderWhenTheGameIsThere) {
  // Each locale gives the languageType written to the file: es_AR.UTF-8 gives 9, ar_IQ gives 13,
  // while ar_SA and en_US give 0.
  const std::pair<const char*, int32_t> locales[] = {
      {"es_AR.UTF-8", 9}, {"ar_IQ", 13}, {"ar_SA", 0}, {"en_US", 0}, {"vi_VN", 5}};
  // A regular file named KELD.exe makes first run take the launcher folder as the game folder.
  ASSERT_TRUE(WriteFile(launcher_ / "KELD.exe", "game"));
  for (const auto& [locale, index] : locales) {
    setenv("LANG", locale, 1);
    // Removing the file each round makes every Load a first run.
    std::remove((launcher_ / "save/EnvConfig.json").c_str());
    data().setting.Set(LauncherSetting{});
    data().Load();
    EXPECT_TRUE(data().firstRun);
    EXPECT_TRUE(data().askCloseOption);
    LauncherSetting s = data().setting.Get();
    EXPECT_EQ(s.gamePath, launcher_.path());
    EXPECT_EQ(s.languageType, 5);
    EXPECT_EQ(s.languageCode, "vi");
    EXPECT_EQ(EnvConfig(), Golden(index, launcher_.path())) << locale;
  }
  EXPECT_EQ(calls_.fonts, std::vector<int32_t>(std::size(locales), 5));
}

TEST_F(Settings, FirstRunWithoutTheGameTakesTheDefaultFolder) {
  ASSERT_TRUE(platform::MakeDirectories(launcher_ / "KELD.exe"));  // a folder is not the game
  data().Load();
  EXPECT_TRUE(data().firstRun);
  EXPECT_EQ(data().setting.Get().gamePath, GetDefaultGameDir());
  EXPECT_EQ(EnvConfig(), Golden(0, GetDefaultGameDir()));
}

// A file exists, so this is not a first run and no close option is asked. The empty path is
// replaced in memory only, and the file keeps its text.
TEST_F(Settings, AnEmptyGameFolderIsReplacedForThisRunOnly) {
  WriteEnvConfig("{\"gamePath\": \"\"}");
  data().Load();
  EXPECT_FALSE(data().firstRun);
  EXPECT_FALSE(data().askCloseOption);
  EXPECT_EQ(data().setting.Get().gamePath, GetDefaultGameDir());
  EXPECT_EQ(EnvConfig(), "{\"gamePath\": \"\"}");
}

TEST_F(Settings, EnvConfigIsReadStrictly) {
  struct Case {
    const char* text;  // nullptr: no file
    bool loads;
    int32_t speed;
    bool closeToHide;
    std::string gamePath;
  };
  // A missing, empty or unparsable file fails the load, while any parsed JSON loads, even an array
  // or a number. A member of the wrong type keeps its default, and so does a number with a
  // fraction or one outside int32. 5.0 is whole and counts. 2147483648 is one past INT32_MAX, so
  // it is dropped, while -2147483648 is INT32_MIN and fits. closeToHide takes only a bool, so 1
  // leaves it false.
  const Case cases[] = {
      {nullptr, false, 4096, false, ""},
      {"", false, 4096, false, ""},
      {"{", false, 4096, false, ""},
      {"[]", true, 4096, false, ""},
      {"42", true, 4096, false, ""},
      // The bytes reach the reader as they are; jsoncpp skips a UTF-8 BOM.
      {"\xEF\xBB\xBF{\"downloadSpeed\": 7}", true, 7, false, ""},
      {"{\"downloadSpeed\": 5.0}", true, 5, false, ""},
      {"{\"downloadSpeed\": 5.5}", true, 4096, false, ""},
      {"{\"downloadSpeed\": \"5\"}", true, 4096, false, ""},
      {"{\"downloadSpeed\": 2147483648}", true, 4096, false, ""},
      {"{\"downloadSpeed\": -2147483648}", true, INT32_MIN, false, ""},
      {"{\"downloadSpeed\": 1e300}", true, 4096, false, ""},
      {"{\"downloadSpeed\": null, \"closeToHide\": 1}", true, 4096, false, ""},
      {"{\"closeToHide\": true, \"gamePath\": \"/g\\u00e4me\"}", true, 4096, true, "/g\xC3\xA4me"},
      {"{\"gamePath\": 5}", true, 4096, false, ""},
  };
  for (const auto& c : cases) {
    std::remove((launcher_ / "save/EnvConfig.json").c_str());
    if (c.text) WriteEnvConfig(c.text);
    // Memory is reset each round, so a member that is not loaded shows its default.
    data().setting.Set(LauncherSetting{});
    EXPECT_EQ(data().LoadSettings(), c.loads) << (c.text ? c.text : "(none)");
    LauncherSetting s = data().setting.Get();
    EXPECT_EQ(s.downloadSpeed, c.speed) << (c.text ? c.text : "(none)");
    EXPECT_EQ(s.closeToHide, c.closeToHide) << (c.text ? c.text : "(none)");
    EXPECT_EQ(s.gamePath, c.gamePath) << (c.text ? c.text : "(none)");
  }
}

TEST_F(Settings, WrittenFileIsTheGoldenTextAndReadsBack) {
  LauncherSetting s;
  s.languageType = 5;
  s.gamePath = "/home/ng\xC6\xB0\xE1\xBB\x9Di ch\xC6\xA1i/ZVK";  // "người chơi"
  s.closeToHide = true;
  s.downloadLimit = true;
  s.downloadSpeed = 512;
  s.automaticStart = true;
  data().setting.Set(s);
  data().SaveSettings();
  EXPECT_EQ(EnvConfig(),
            "{\n"
            "\t\"automaticStart\" : true,\n"
            "\t\"closeToHide\" : true,\n"
            "\t\"downloadLimit\" : true,\n"
            "\t\"downloadSpeed\" : 512,\n"
            "\t\"gamePath\" : \"/home/ng\\u01b0\\u1eddi ch\\u01a1i/ZVK\",\n"
            "\t\"languageType\" : 5\n"
            "}");
  data().setting.Set(LauncherSetting{});
  ASSERT_TRUE(data().LoadSettings());
  LauncherSetting back = data().setting.Get();
  EXPECT_EQ(back.gamePath, s.gamePath);
  EXPECT_EQ(back.downloadSpeed, 512);
  EXPECT_TRUE(back.automaticStart && back.closeToHide && back.downloadLimit);
}

TEST_F(Settings, ServiceConfigIsReadLeniently) {
  ASSERT_TRUE(platform::MakeDirectories(launcher_ / "save"));
  // GateKey 12 becomes the text "12". GateURLs keeps its scalar entries as text and drops the
  // object, the empty string and null. QaGate 1 counts as true and a list ActivityURL becomes
  // empty. RefreshInterval 7.9 is cut to 7, and the string UpdateInterval gives 0.
  ASSERT_TRUE(WriteFile(launcher_ / "save/setting.json", R"({
    "GateKey": 12, "GateURLs": ["https://a/", {"x": 1}, "", null, 5, true],
    "QaGate": 1, "ActivityURL": ["no"], "RefreshInterval": 7.9,
    "UpdateInterval": "5", "TrackURL": null})"));
  data().LoadServiceConfig();
  ServiceConfig config = data().serviceConfig.Get();
  EXPECT_EQ(config.GateKey, "12");
  EXPECT_EQ(config.GateURLs, (std::vector<std::string>{"https://a/", "5", "true"}));
  EXPECT_TRUE(config.QaGate);
  EXPECT_EQ(config.ActivityURL, "");
  EXPECT_EQ(config.RefreshInterval, 7);
  EXPECT_EQ(config.UpdateInterval, 0);
  EXPECT_EQ(config.TrackURL, "");

  // A lone non-empty string stands for a one-entry list; an empty string, an object, a top-level
  // array or unparsable text gives no URLs.
  const std::pair<const char*, std::vector<std::string>> urls[] = {
      {R"({"GateURLs": "https://one/"})", {"https://one/"}},
      {R"({"GateURLs": ""})", {}},
      {R"({"GateURLs": {"a": "b"}})", {}},
      {R"(["https://x/"])", {}},
      {"not json", {}},
  };
  for (const auto& [text, expected] : urls) {
    ASSERT_TRUE(WriteFile(launcher_ / "save/setting.json", text));
    data().serviceConfig.Set(ServiceConfig{});
    data().LoadServiceConfig();
    EXPECT_EQ(data().serviceConfig.Get().GateURLs, expected) << text;
  }
  // A bool gives 1 and a fraction is cut toward zero, so -3.5 becomes -3. A value past int32 such
  // as 1e10, or an array, gives 0. INT32_MAX itself fits.
  const std::pair<const char*, int32_t> counts[] = {
      {R"({"RefreshInterval": true})", 1},   {R"({"RefreshInterval": -3.5})", -3},
      {R"({"RefreshInterval": 1e10})", 0},  {R"({"RefreshInterval": 2147483647})", INT32_MAX},
      {R"({"RefreshInterval": [1]})", 0},
  };
  for (const auto& [text, expected] : counts) {
    ASSERT_TRUE(WriteFile(launcher_ / "save/setting.json", text));
    data().serviceConfig.Set(ServiceConfig{});
    data().LoadServiceConfig();
    EXPECT_EQ(data().serviceConfig.Get().RefreshInterval, expected) << text;
  }
}

TEST_F(Settings, LanguageIndexOfEveryListedId) {
  const std::pair<uint32_t, int32_t> cases[] = {
      {0x0804, 1}, {0x20804, 1}, {0x0411, 2},  {0x0412, 3},  {0x0404, 4},  {0x30404, 4},
      {0x042A, 5}, {0x040C, 6},  {0x0421, 7},  {0x0810, 8},  {0x040A, 9},  {0x080A, 9},
      {0x2C0A, 9}, {0x500A, 9},  {0x540A, 0},  {0x000A, 0},  {0x041F, 10}, {0x041E, 11},
      {0x0816, 12}, {0x0801, 13}, {0x3C01, 13}, {0x0401, 0}, {0x2001, 0},  {0x0419, 14},
      {0x10407, 15}, {0x0415, 16}, {0x083E, 17}, {0x0409, 0}, {0, 0},     {0x040B, 0},
  };
  // Ids not in the list, such as 0, 0x0409 and 0x040B, fall back to index 0.
  for (const auto& [lcid, index] : cases) EXPECT_EQ(LanguageIndexForLcid(lcid), index) << lcid;
  int spanish = 0;
  // Every id below 0x10000 is tried; exactly 20 of them give index 9, so the list for that index
  // holds no stray or missing entries.
  for (uint32_t lcid = 0; lcid < 0x10000; ++lcid) spanish += LanguageIndexForLcid(lcid) == 9;
  EXPECT_EQ(spanish, 20);
}

TEST_F(Settings, SpeedLimitIsComputedIn64Bits) {
  // The limit is the speed times 1024 when downloadLimit is on, so 4096 gives 4194304. It is 0
  // when the limit is off or the speed is zero or negative. INT32_MAX * 1024 only fits because the
  // product is taken in 64 bits.
  const std::tuple<bool, int32_t, int64_t> cases[] = {
      {false, 4096, 0},  {true, 4096, 4096 * 1024}, {true, 0, 0},
      {true, -5, 0},     {true, INT32_MAX, int64_t{INT32_MAX} * 1024}};
  for (const auto& [limit, speed, expected] : cases) {
    LauncherSetting s;
    s.downloadLimit = limit;
    s.downloadSpeed = speed;
    EXPECT_EQ(SpeedLimitBytesPerSecond(s), expected) << speed;
  }
}

TEST_F(Settings, ConfirmingWithNothingChangedDoesNothing) {
  // Update changes memory without saving, so applying that same setting finds nothing to do: no
  // file is written, no registry file appears and nothing is posted.
  data().setting.Update([](LauncherSetting& s) { s.gamePath = "/games/zvk"; });
  data().ApplySettings(data().setting.Get());
  DrainWorker();
  EXPECT_FALSE(platform::CanOpenFileForReading(launcher_ / "save/EnvConfig.json"));
  EXPECT_FALSE(platform::CanOpenFileForReading(platform::RegistryFilePath()));
  EXPECT_TRUE(calls_.speedLimits.empty());
  EXPECT_TRUE(calls_.tracked.empty());
}

TEST_F(Settings, ApplySettingsMarksAndPosts) {
  // With the save folder present, the write can succeed.
  ASSERT_TRUE(platform::MakeDirectories(launcher_ / "save"));
  LauncherSetting edited = data().setting.Get();
  edited.downloadLimit = true;
  edited.downloadSpeed = 100;
  data().ApplySettings(edited);
  DrainWorker();
  // 100 * 1024 = 102400 is posted once for the changed speed; a speed change is not tracked.
  EXPECT_EQ(calls_.speedLimits, std::vector<int64_t>{102400});
  EXPECT_TRUE(calls_.tracked.empty());
  EXPECT_NE(EnvConfig().find("\"downloadSpeed\" : 100"), std::string::npos);

  edited.closeToHide = true;
  edited.gamePath = "/elsewhere";
  // Close choice on and then off is tracked as close text "1" and then "2". The speed is
  // unchanged, so no new limit is posted. The game folder change posts nothing, and languageType
  // 99 comes out with code "en".
  data().ApplySettings(edited);
  edited.closeToHide = false;
  data().ApplySettings(edited);
  edited.languageType = 99;
  data().ApplySettings(edited);
  DrainWorker();
  EXPECT_EQ(calls_.speedLimits.size(), 1u);
  using Texts = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(calls_.tracked, (Texts{{"", "1"}, {"", "2"}}));
  EXPECT_EQ(data().setting.Get().languageCode, "en");
  EXPECT_EQ(data().setting.Get().gamePath, "/elsewhere");
}

TEST_F(Settings, AutoStartFollowsTheRegistryAndTheDesktopEntry) {
  ASSERT_TRUE(platform::MakeDirectories(launcher_ / "save"));
  // The command stored for auto-start is the executable path in double quotes.
  const std::string command = "\"" + platform::GetExecutablePath() + "\"";
  LauncherSetting edited = data().setting.Get();
  using Texts = std::vector<std::pair<std::string, std::string>>;

  for (int round = 0; round < 2; ++round) {  // on, off, on, off: rewritten each time
    edited.automaticStart = true;
    data().ApplySettings(edited);
    EXPECT_TRUE(data().setting.Get().automaticStart);
    EXPECT_EQ(RunValue(), command);
    EXPECT_TRUE(platform::CanOpenFileForReading(platform::AutostartEntryPath()));
    edited.automaticStart = false;
    data().ApplySettings(edited);
    EXPECT_FALSE(data().setting.Get().automaticStart);
    EXPECT_EQ(RunValue(), "<none>");
    EXPECT_FALSE(platform::CanOpenFileForReading(platform::AutostartEntryPath()));
  }
  DrainWorker();
  // Each switch is tracked with auto-start text "1" for on or "0" for off, and empty close text.
  EXPECT_EQ(calls_.tracked, (Texts{{"1", ""}, {"0", ""}, {"1", ""}, {"0", ""}}));
  EXPECT_NE(EnvConfig().find("\"automaticStart\" : false"), std::string::npos);
}

TEST_F(Settings, AutoStartUsesTheFallbackKey) {
  // Only opening the main run key fails, so the value goes under kRunKeyFallback, where RunValue
  // is pointed to look.
  platform::SetRegistryOpenFailureForTesting(
      [](const std::string& key, platform::RegistryAccess) { return key == platform::kRunKey; });
  LauncherSetting edited = data().setting.Get();
  edited.automaticStart = true;
  data().ApplySettings(edited);
  EXPECT_TRUE(data().setting.Get().automaticStart);
  EXPECT_EQ(RunValue(platform::kRunKeyFallback), "\"" + platform::GetExecutablePath() + "\"");
  edited.automaticStart = false;
  data().ApplySettings(edited);
  EXPECT_FALSE(data().setting.Get().automaticStart);
  EXPECT_EQ(RunValue(platform::kRunKeyFallback), "<none>");
}

TEST_F(Settings, AutoStartFailuresAreNotReportedAsSuccess) {
  ASSERT_TRUE(platform::MakeDirectories(launcher_ / "save"));
  // Every open for writing fails, so switching on is not kept: memory and the saved file both say
  // false, no desktop entry is made, and "0" is tracked.
  platform::SetRegistryOpenFailureForTesting(
      [](const std::string&, platform::RegistryAccess access) {
        return access == platform::RegistryAccess::kWrite;
      });
  LauncherSetting edited = data().setting.Get();
  edited.automaticStart = true;
  data().ApplySettings(edited);
  EXPECT_FALSE(data().setting.Get().automaticStart);
  EXPECT_FALSE(platform::CanOpenFileForReading(platform::AutostartEntryPath()));
  EXPECT_NE(EnvConfig().find("\"automaticStart\" : false"), std::string::npos);

  // Without the failure the switch on goes through and "1" is tracked.
  platform::SetRegistryOpenFailureForTesting({});
  data().ApplySettings(edited);
  ASSERT_TRUE(data().setting.Get().automaticStart);
  platform::SetRegistryOpenFailureForTesting(
      [](const std::string&, platform::RegistryAccess access) {
        return access == platform::RegistryAccess::kWrite;
      });
  // Writing fails again, so the value cannot be removed; auto-start stays on in memory, in the
  // registry and in the entry, and "1" is tracked as the state still in force.
  edited.automaticStart = false;
  data().ApplySettings(edited);
  EXPECT_TRUE(data().setting.Get().automaticStart);  // the value could not be removed
  EXPECT_NE(RunValue(), "<none>");
  EXPECT_TRUE(platform::CanOpenFileForReading(platform::AutostartEntryPath()));
  DrainWorker();
  using Texts = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(calls_.tracked, (Texts{{"0", ""}, {"1", ""}, {"1", ""}}));
}

TEST_F(Settings, CloseChoiceAndGameFolderAreSaved) {
  data().SetCloseToHide(true);
  EXPECT_NE(EnvConfig().find("\"closeToHide\" : true"), std::string::npos);
  data().SetGamePath("/new/game folder");
  EXPECT_EQ(data().setting.Get().gamePath, "/new/game folder");
  EXPECT_NE(EnvConfig().find("\"gamePath\" : \"/new/game folder\""), std::string::npos);
  EXPECT_EQ(calls_.gameVersionReloads, 1);
}

using Texts = std::vector<std::pair<std::string, std::string>>;

// The kinds of change a confirmation makes, each from a state of its own,
// with what it posts once it is in force.
struct ChangeKind {
  const char* name;
  // edit makes the change; autoStartBefore is the state set up before it; speedLimits and tracked
  // are what the change should post once it is in force.
  std::function<void(LauncherSetting&)> edit;
  bool autoStartBefore;
  std::vector<int64_t> speedLimits;
  Texts tracked;
};
const ChangeKind kChangeKinds[] = {
    {"speed", [](LauncherSetting& s) {
       s.downloadLimit = true;
       s.downloadSpeed = 100;
     }, false, {102400}, {}},
    {"close choice", [](LauncherSetting& s) { s.closeToHide = true; }, false, {}, {{"", "1"}}},
    {"game folder", [](LauncherSetting& s) { s.gamePath = "/elsewhere"; }, false, {}, {}},
    {"auto-start on", [](LauncherSetting& s) { s.automaticStart = true; }, false, {}, {{"1", ""}}},
    {"auto-start off", [](LauncherSetting& s) { s.automaticStart = false; }, true, {}, {{"0", ""}}},
};

// The settings in force before a change of that kind, with the auto-start
// value and entry to match; the edited copy comes back.
LauncherSetting StartChange(const ChangeKind& kind) {
  LauncherSetting before;
  before.gamePath = "/games/zvk";
  before.automaticStart = kind.autoStartBefore;
  // Only memory is set here and no file is saved. The registry value and desktop entry are written
  // directly, so the platform matches memory before the change.
  LauncherData::GetInstance().setting.Set(before);
  platform::RegistryKey run;
  EXPECT_TRUE(run.Open(platform::kRunKey, platform::RegistryAccess::kWrite));
  EXPECT_TRUE(kind.autoStartBefore ? run.WriteString(kAutoStartValueName, AutoStartCommand())
                                   : run.DeleteValue(kAutoStartValueName));
  EXPECT_TRUE(kind.autoStartBefore ? platform::WriteAutostartEntry(platform::GetExecutablePath())
                                   : platform::RemoveAutostartEntry());
  LauncherSetting edited = before;
  kind.edit(edited);
  return edited;
}

// A save that fails (the launcher's folder full, or here a folder in the
// file's place) changes nothing: the file stays as it was, the settings in
// memory stay, a switched auto-start is switched back, nothing is posted;
// each change reports the failure. Once the save works again, the same
// change goes through.
TEST_F(Settings, ASaveThatFailsChangesNothing) {
  for (const ChangeKind& c : kChangeKinds) {
    SCOPED_TRACE(c.name);
    const LauncherSetting edited = StartChange(c);
    const LauncherSetting before = data().setting.Get();
    {
      // BlockedFile puts a folder where the settings file goes, so the save fails; Intact confirms
      // that the folder is untouched afterwards.
      test_support::BlockedFile blocked(launcher_ / "save/EnvConfig.json");
      EXPECT_FALSE(data().ApplySettings(edited));
      DrainWorker();
      EXPECT_TRUE(blocked.Intact());
      // Only the blocking entry remains in save/, so the failed save removed its temporary file.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(launcher_ / "save"), {}), 1)
          << "no temporary file is left";
      EXPECT_EQ(Saved(data().setting.Get()), Saved(before));
      EXPECT_EQ(platform::CanOpenFileForReading(platform::AutostartEntryPath()), c.autoStartBefore);
      EXPECT_EQ(RunValue() != "<none>", c.autoStartBefore) << RunValue();
      EXPECT_TRUE(calls_.speedLimits.empty());
      EXPECT_TRUE(calls_.tracked.empty());
    }
    // The block is gone once its scope ends, so the same edited setting now saves and posts what
    // its kind expects.
    EXPECT_TRUE(data().ApplySettings(edited));
    DrainWorker();
    EXPECT_EQ(data().setting.Get().automaticStart, edited.automaticStart);
    EXPECT_EQ(platform::CanOpenFileForReading(platform::AutostartEntryPath()), edited.automaticStart);
    // The game path appears in the saved text both for "/games/zvk" and for "/elsewhere".
    EXPECT_NE(EnvConfig().find(edited.gamePath), std::string::npos);
    EXPECT_EQ(calls_.speedLimits, c.speedLimits);
    EXPECT_EQ(calls_.tracked, c.tracked);
    calls_.speedLimits.clear();
    calls_.tracked.clear();
  }

  data().setting.Set(LauncherSetting{});
  {
    test_support::BlockedFile blocked(launcher_ / "save/EnvConfig.json");
    // Each call fails on the blocked file and leaves memory alone; the game version is not
    // reloaded for a folder that is not in force.
    EXPECT_FALSE(data().SetGamePath("/new/game folder"));
    EXPECT_FALSE(data().SetCloseToHide(true));
    EXPECT_FALSE(data().SaveSettings());
    EXPECT_TRUE(blocked.Intact());
  }
  EXPECT_EQ(data().setting.Get().gamePath, "");
  EXPECT_FALSE(data().setting.Get().closeToHide);
  EXPECT_EQ(calls_.gameVersionReloads, 0) << "the version of a folder not in force is not read";
  EXPECT_TRUE(data().SetGamePath("/new/game folder"));
  EXPECT_TRUE(data().SetCloseToHide(true));
  EXPECT_TRUE(data().SaveSettings());
  // Once saving works, SetGamePath reloads the game version exactly once.
  EXPECT_EQ(calls_.gameVersionReloads, 1);
  EXPECT_NE(EnvConfig().find("\"closeToHide\" : true"), std::string::npos);
}

// A save whose new file was renamed into place while its folder could not
// be flushed reports the failure; yet that file is what the next start
// loads, so it is what is in force now: the settings in memory are the
// file's, the auto-start entry and value follow them, and what the change
// posts is posted. The next confirmation writes the file again, also with
// nothing changed, so a retry can flush it.
TEST_F(Settings, ASaveNotFlushedIsInForceAsTheNextStartWouldLoadIt) {
  // The file path is kept to compare inodes: each successful rename puts a new inode in place.
  const std::string file = launcher_ / "save/EnvConfig.json";
  for (const ChangeKind& c : kChangeKinds) {
    SCOPED_TRACE(c.name);
    const LauncherSetting edited = StartChange(c);
    {
      // A new file is renamed into place, but may not survive a crash.
      test_support::ScopedFailurePoint flushFails("sync-folder");
      EXPECT_FALSE(data().ApplySettings(edited));
    }
    DrainWorker();
    const LauncherSetting now = data().setting.Get();
    // The rename happened, so the setting in memory is the edited one even though ApplySettings
    // returned false.
    EXPECT_EQ(Saved(now), Saved(edited)) << "the change is in force";
    EXPECT_EQ(Saved(AsLoaded()), Saved(now)) << "as the next start loads it";
    EXPECT_EQ(platform::CanOpenFileForReading(platform::AutostartEntryPath()), now.automaticStart);
    EXPECT_EQ(RunValue() != "<none>", now.automaticStart) << RunValue();
    EXPECT_EQ(calls_.speedLimits, c.speedLimits);
    EXPECT_EQ(calls_.tracked, c.tracked);

    // The retry puts a new file in place; once flushed, nothing is left to do.
    const uint64_t unflushed = InodeOf(file);
    // With nothing changed, the unflushed save still gets written again, so a new inode appears.
    EXPECT_TRUE(data().ApplySettings(edited));
    const uint64_t flushed = InodeOf(file);
    EXPECT_NE(flushed, unflushed);
    // This time the previous save was flushed, so nothing is written and the inode stays the same.
    EXPECT_TRUE(data().ApplySettings(edited));
    EXPECT_EQ(InodeOf(file), flushed);
    DrainWorker();
    EXPECT_EQ(calls_.speedLimits, c.speedLimits) << "nothing posted twice";
    EXPECT_EQ(calls_.tracked, c.tracked);
    calls_.speedLimits.clear();
    calls_.tracked.clear();
  }

  data().setting.Set(LauncherSetting{});
  {
    test_support::ScopedFailurePoint flushFails("sync-folder");
    // Under the flush failure every call returns false, yet each change is in force: memory holds
    // it and the game version is reloaded once.
    EXPECT_FALSE(data().SetGamePath("/new/game folder"));
    EXPECT_FALSE(data().SetCloseToHide(true));
    EXPECT_FALSE(data().SaveSettings());
  }
  const LauncherSetting now = data().setting.Get();
  EXPECT_EQ(now.gamePath, "/new/game folder");
  EXPECT_TRUE(now.closeToHide);
  EXPECT_EQ(calls_.gameVersionReloads, 1) << "the version of the folder in force is read";
  EXPECT_EQ(Saved(AsLoaded()), Saved(now));
  // Without the failure point the save flushes and succeeds.
  EXPECT_TRUE(data().SaveSettings());
}

}  // namespace
