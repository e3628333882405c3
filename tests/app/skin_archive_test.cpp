/*
 * These tests check how the launcher opens its skin resource archive, reads the page configuration
 * from it and reloads both after an update. When an update folder exists and a valid external
 * resources.zip is present, the external archive is copied to update/tmp_resources.zip and used;
 * otherwise the embedded archive registered as resource 129 is used. The page configuration JSON
 * is split by language code into titles, page URLs and jump links. Each fixture runs in a
 * temporary working folder, and every test shares the LauncherData singleton, so titles, URLs,
 * links and flags carry over between the cases of a test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "app/launcher_data.h"
#include "kit/base/thread.h"
#include "tests/support/registered_thread.h"
#include "kit/skin/global_manager.h"
#include "kit/windows/window_registry.h"
#include "platform/resources.h"
#include "tests/support/temp_folder.h"
#include "tests/support/kit_files.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;
using test_support::ZipEntries;

// Every archive built here stores its page configuration under this entry, and OpenConfigText
// reads the same entry from whichever archive is open.
const std::string kConfigEntry = "resources/themes/default/common_config.json";

// Returns the archive as a std::string, so the same bytes can be written to a file or registered
// as the embedded resource buffer.
std::string ZipBytes(const ZipEntries& entries) {
  std::vector<unsigned char> bytes = test_support::ZipBytes(entries);
  return std::string(bytes.begin(), bytes.end());
}

std::string OpenConfigText() {
  std::string text;
  // The return value is not checked; callers compare the returned text directly.
  ui::GlobalManager::GetResourceData(kConfigEntry, &text);
  return text;
}

// Runs each test in a fresh launcher folder, with an embedded archive whose
// page configuration reads "embedded".
class SkinArchive : public testing::Test {
 protected:
  void SetUp() override {
    // The tests use relative paths such as "update" and "resources.zip", which now resolve inside
    // folder_. TearDown switches back to previous_.
    previous_ = fs::current_path();
    fs::current_path(folder_.path());
    // Because the string is static, its bytes stay alive for the whole run while every test
    // registers a pointer into them.
    static const std::string embedded = ZipBytes({{kConfigEntry, "embedded"}});
    platform::RegisterResource("RESOURCES", 129,
                               {reinterpret_cast<const unsigned char*>(embedded.data()), embedded.size()});
    // Closes any archive left open, so each test starts with none open.
    ui::GlobalManager::CloseResZip();
  }
  void TearDown() override {
    // Closes the archive opened during the test, so the next test's SetUp and the shared
    // GlobalManager start from none.
    ui::GlobalManager::CloseResZip();
    fs::current_path(previous_);
  }

  // This is the process-wide singleton. Its state is not reset between tests.
  LauncherData& data_ = LauncherData::GetInstance();
  TempFolder folder_;
  fs::path previous_;
};

TEST_F(SkinArchive, ChoosesTheExternalCopyOrTheEmbeddedArchive) {
  const std::string external = ZipBytes({{kConfigEntry, "external"}});
  struct Case {
    const char* name;
    bool updateFolder;
    std::string externalBytes;  // empty: no resources.zip
    const char* opened;
  };
  // The external archive wins only in the second case, where the update folder exists and the
  // archive parses. A file that merely starts with the zip signature falls back to the embedded
  // archive.
  const Case cases[] = {
      {"none", true, "", "embedded"},
      {"external", true, external, "external"},
      {"damaged external", true, "PK\x03\x04 not really an archive", "embedded"},
      {"missing update folder", false, external, "embedded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the previous case's files so that one case cannot decide the next.
    fs::remove_all("update");
    fs::remove("resources.zip");
    if (c.updateFolder) fs::create_directory("update");
    if (!c.externalBytes.empty()) {
      ASSERT_TRUE(test_support::WriteFile("resources.zip", c.externalBytes));
    }

    data_.OpenSkinArchive();
    // An archive is open in every case, because the embedded archive is the fallback.
    EXPECT_TRUE(ui::GlobalManager::IsResZipOpen());
    EXPECT_EQ(OpenConfigText(), c.opened);
    if (c.externalBytes.empty()) {
      EXPECT_FALSE(fs::exists("update/tmp_resources.zip")) << "nothing is written without an external archive";
    }
  }
}

TEST_F(SkinArchive, ExternalArchiveIsUsedFromItsCopy) {
  const std::string external = ZipBytes({{kConfigEntry, "external"}});
  fs::create_directory("update");
  ASSERT_TRUE(test_support::WriteFile("resources.zip", external));
  ASSERT_TRUE(test_support::WriteFile("update/tmp_resources.zip", "an older copy"));

  data_.OpenSkinArchive();
  // Opening replaces the older copy with the external archive's bytes. Removing resources.zip on
  // the next line shows that reads come from the copy.
  EXPECT_EQ(test_support::ReadFile("update/tmp_resources.zip"), external);
  fs::remove("resources.zip");
  EXPECT_EQ(OpenConfigText(), "external") << "the launcher folder's own file is not the one in use";

  // Reopening over the copy in use replaces it with the new external archive.
  ASSERT_TRUE(test_support::WriteFile("resources.zip", ZipBytes({{kConfigEntry, "newer"}})));
  // The copy is replaced even though it is the archive currently open.
  data_.OpenSkinArchive();
  EXPECT_EQ(OpenConfigText(), "newer");
}

// --- Page configuration ---

struct ConfigCase {
  const char* name;
  const char* languageCode;
  const char* json;
  std::map<std::string, std::string> titles;
  std::map<std::string, std::string> urls;
  std::vector<std::string> linkKeys;
};

// The four %s placeholders stand for the link's name, its URL host and the two image file names.
const char kLinks[] = R"({"name": "%s", "url": "https://%s.example/", "NormalImage": "../menu/%s_n.png", "HotImage": "../menu/%s_h.png"})";

std::string Link(const std::string& name) {
  std::string text = kLinks;
  for (size_t at; (at = text.find("%s")) != std::string::npos;) text.replace(at, 2, name);
  return text;
}

// The vi code has every section. The ja code has only Titles, so its other sections come from en.
const std::string kFullConfig = R"({
  "Titles": {"en": {"title_main": "Main\nEN", "title_sub": "Sub EN"},
             "vi": {"title_main": "Chính", "title_sub": "Phụ"},
             "ja": {"title_main": "JA"}},
  "Privacy": {"en": "https://p.example/en", "vi": "https://p.example/vi"},
  "Service": {"en": "https://s.example/en", "vi": "https://s.example/vi"},
  "Forum": {"en": [)" + Link("discord") + "," + Link("faq") + R"(],
            "vi": [)" + Link("facebook") + R"(]}
})";

class PageConfig : public SkinArchive {
 protected:
  // Opens an archive holding text as the page configuration and reads it
  // under the language code.
  bool Load(const std::string& text, const std::string& code) {
    ZipEntries entries = {{kConfigEntry, text}};
    // Empty text gives an archive without the configuration entry, so the load fails on a missing
    // entry rather than on empty JSON.
    if (text.empty()) entries = {{"resources/other.txt", "x"}};
    EXPECT_TRUE(test_support::WriteZipFile("config.zip", entries));
    EXPECT_TRUE(ui::GlobalManager::OpenResZip("config.zip"));
    // The language is set before loading because LoadCommonConfig picks each section by the
    // setting's language code.
    data_.setting.Update([&](LauncherSetting& s) { s.languageCode = code; });
    return data_.LoadCommonConfig();
  }
  std::vector<std::string> LinkKeys() {
    std::vector<std::string> keys;
    // Collects the keys in order, keeping duplicates, so the test can compare both which links
    // were kept and how many.
    for (const LinkItem& item : data_.jumpLinks.Get()) keys.push_back(item.key);
    return keys;
  }
};

TEST_F(PageConfig, ChoosesEachSectionByLanguage) {
  // A null json means kFullConfig is used. URLs are keyed by section name or by Forum_<name>. In
  // the links case: "a" lacks HotImage and "c" lacks a name, so both are dropped, as is 7. "b" is
  // kept with an empty URL. "d" yields two links, but the URL map keeps only the second one.
  const ConfigCase cases[] = {
      {"vi", "vi", nullptr,
       {{"title_main", "Chính"}, {"title_sub", "Phụ"}},
       {{"Privacy", "https://p.example/vi"}, {"Service", "https://s.example/vi"},
        {"Forum_facebook", "https://facebook.example/"}},
       {"Forum_facebook"}},
      {"titles only for ja: the rest in en", "ja", nullptr,
       {{"title_main", "JA"}},
       {{"Privacy", "https://p.example/en"}, {"Service", "https://s.example/en"},
        {"Forum_discord", "https://discord.example/"}, {"Forum_faq", "https://faq.example/"}},
       {"Forum_discord", "Forum_faq"}},
      {"a section without language entries is taken whole", "vi",
       R"({"Privacy": "https://p.example/all"})", {}, {{"Privacy", "https://p.example/all"}}, {}},
      {"no Service section", "vi", R"({"Privacy": {"vi": "https://p.example/vi"}})", {},
       {{"Privacy", "https://p.example/vi"}}, {}},
      {"titles as a string set nothing", "vi", R"({"Titles": {"vi": "just text"}})", {}, {}, {}},
      {"a member of another type is missing", "vi",
       R"({"Titles": {"vi": {"title_main": 5, "title_sub": "S"}}, "Service": {"vi": 1}})",
       {{"title_sub", "S"}}, {}, {}},
      {"a section inside an array member is found", "vi",
       R"({"A": [1, {"Privacy": {"vi": "https://p.example/deep"}}]})", {},
       {{"Privacy", "https://p.example/deep"}}, {}},
      {"links: no hot image, no url, not an object, no name, repeated key", "vi",
       R"({"Forum": {"vi": [
           {"name": "a", "url": "https://a.example/", "NormalImage": "../menu/a.png"},
           {"name": "b", "NormalImage": "../menu/b.png", "HotImage": "../menu/b_h.png"},
           7,
           {"url": "https://c.example/", "NormalImage": "../menu/c.png", "HotImage": "../menu/c_h.png"},
           {"name": "d", "url": "https://d1.example/", "NormalImage": "../menu/d.png", "HotImage": "../menu/d_h.png"},
           {"name": "d", "url": "https://d2.example/", "NormalImage": "../menu/d.png", "HotImage": "../menu/d_h.png"}]}})",
       {}, {{"Forum_b", ""}, {"Forum_d", "https://d2.example/"}}, {"Forum_b", "Forum_d", "Forum_d"}},
      {"link images must stay inside the resource root", "vi",
       R"({"Forum": {"vi": [
           {"name": "up", "url": "u", "NormalImage": "../../../../etc/x.png", "HotImage": "../menu/h.png"},
           {"name": "abs", "url": "u", "NormalImage": "/etc/x.png", "HotImage": "../menu/h.png"},
           {"name": "attr", "url": "u", "NormalImage": "file='../../../../x.png'", "HotImage": "../menu/h.png"},
           {"name": "ok", "url": "u", "NormalImage": "..\\menu\\n.png", "HotImage": "../menu/h.png"}]}})",
       {}, {{"Forum_ok", "u"}}, {"Forum_ok"}},
      {"a root that is not an object", "vi", "[1, 2]", {}, {}, {}},
  };
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case loads on top of the previous one, and the expected maps are complete. This shows
    // that a successful load replaces the earlier values instead of merging into them.
    ASSERT_TRUE(Load(c.json ? c.json : kFullConfig, c.languageCode));
    EXPECT_EQ(data_.titles.Get(), c.titles);
    EXPECT_EQ(data_.pageUrls.Get(), c.urls);
    EXPECT_EQ(LinkKeys(), c.linkKeys);
  }
  ASSERT_TRUE(Load(kFullConfig, "vi"));
  // The only vi link is facebook. Its tipText is empty because the configuration gives no tip.
  const LinkItem link = data_.jumpLinks.Get().at(0);
  EXPECT_EQ(link.normalImage, "../menu/facebook_n.png");
  EXPECT_EQ(link.hotImage, "../menu/facebook_h.png");
  EXPECT_EQ(link.tipText, "");
}

TEST_F(PageConfig, AFailedReadingKeepsThePreviousConfiguration) {
  ASSERT_TRUE(Load(kFullConfig, "vi"));
  // The three failures are: the entry is missing, the JSON is truncated, and the text is not JSON.
  for (const char* text : {"", "{\"Titles\": ", "not json"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Load(text, "vi"));
    EXPECT_EQ(data_.titles.Get().at("title_main"), "Chính");
    // The three entries are Privacy, Service and Forum_facebook from the vi section.
    EXPECT_EQ(data_.pageUrls.Get().size(), 3u);
    EXPECT_EQ(LinkKeys(), std::vector<std::string>{"Forum_facebook"});
  }
}

// --- Reload after an update of the archive ---

TEST_F(SkinArchive, ReloadRereadsTheConfigurationAndAlwaysContinuesOnTheWorker) {
  // Registers threads under the UI and worker ids, so that tasks posted to those ids have
  // somewhere to run.
  test_support::RegisteredThread ui(kUiThreadId), worker(kWorkerThreadId);
  ASSERT_TRUE(ui.Start());
  ASSERT_TRUE(worker.Start());
  std::vector<uint32_t> received;  // thread 0 only, read after a round trip there
  const ui::WindowHandle window = ui::RegisterWindow("Launcher", [&](uint32_t message, ui::WPARAM, ui::LPARAM) {
    received.push_back(message);
    return ui::LRESULT{0};
  });
  // Reload notices are sent to this window. Its handler runs on the UI thread.
  data_.SetMainWindow(window);
  fs::create_directory("update");
  data_.setting.Update([](LauncherSetting& s) { s.languageCode = "vi"; });
  // The first case replaces "old" with "Chính". The second case keeps "Chính" because a failed
  // load leaves the previous titles in place.
  data_.titles.Set({{"title_main", "old"}});

  struct Case {
    const char* name;
    std::string archive;  // the new external archive
    const char* title;
    std::vector<uint32_t> notices;
  };
  const Case cases[] = {
      {"new configuration", ZipBytes({{kConfigEntry, kFullConfig}}), "Chính", {WM_RESOURCES_RELOADED}},
      {"archive without configuration: the old one stays", ZipBytes({{"resources/x.txt", "x"}}), "Chính", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(test_support::WriteFile("resources.zip", c.archive));
    // Marks a pending reload. After each case the flag is expected back at 0, whether the reload
    // succeeded or not.
    data_.resourcesChanged = 1;
    std::promise<int> continued;
    data_.PostReloadResources([&] { continued.set_value(nbase::ThreadManager::QueryThreadId()); });
    // The continuation runs on the worker in both cases.
    EXPECT_EQ(continued.get_future().get(), kWorkerThreadId);
    std::promise<std::vector<uint32_t>> notices;
    // The read is itself queued on the UI thread, behind any notice posted by the reload, and it
    // touches received only there. std::exchange empties the list for the next case.
    nbase::ThreadManager::PostTask(kUiThreadId, [&] { notices.set_value(std::exchange(received, {})); });
    EXPECT_EQ(notices.get_future().get(), c.notices);
    EXPECT_EQ(data_.resourcesChanged.load(), 0);
    EXPECT_EQ(data_.titles.Get().at("title_main"), c.title);
  }
  data_.SetMainWindow(ui::kNoWindow);
  ui::UnregisterWindow(window);
}

}  // namespace

namespace {

// No UI thread is registered here. The continuation still runs on the worker, but resourcesChanged
// stays at 1. The test resets it so later tests sharing the singleton start cleared.
TEST_F(SkinArchive, WithoutAUiThreadTheWorkerStillContinues) {
  test_support::RegisteredThread worker(kWorkerThreadId);
  ASSERT_TRUE(worker.Start());
  data_.resourcesChanged = 1;
  std::promise<int> continued;
  data_.PostReloadResources([&] { continued.set_value(nbase::ThreadManager::QueryThreadId()); });
  EXPECT_EQ(continued.get_future().get(), kWorkerThreadId);
  EXPECT_EQ(data_.resourcesChanged.load(), 1) << "nothing was reloaded";
  data_.resourcesChanged = 0;
}

}  // namespace
