/*
 * Tests the registry store, a JSON file in the launcher's config folder mapping key paths to named
 * string values, and the auto-start .desktop entry and icons written beside it. The fixture's
 * ScopedConfigHome points the config folder at a fresh temporary one for each test, so every test
 * starts from the initial store holding only the three known keys. A RegistryKey is opened for
 * reading or for writing, and only that access works until it is opened again.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "platform/autostart.h"
#include "platform/files.h"
#include "platform/resources.h"
#include "platform/xdg_dirs.h"
#include "tests/support/config_home.h"
#include "tests/support/temp_folder.h"

namespace {

using platform::RegistryAccess;
using platform::RegistryKey;
using test_support::ReadFile;
using test_support::WriteFile;

class RegistryStore : public ::testing::Test {
 protected:
  test_support::ScopedConfigHome config_;
};

TEST_F(RegistryStore, KnownKeysExistFromTheStartOthersDoNot) {
  RegistryKey key;
  // Known keys open both ways even before anything was written to the store.
  for (const char* known : {platform::kRunKey, platform::kRunKeyFallback, platform::kFontsKey}) {
    EXPECT_TRUE(key.Open(known, RegistryAccess::kRead)) << known;
    EXPECT_TRUE(key.Open(known, RegistryAccess::kWrite)) << known;
  }
  // Opening for writing does not create an unknown key.
  EXPECT_FALSE(key.Open("SOFTWARE\\Nothing", RegistryAccess::kRead));
  EXPECT_FALSE(key.Open("SOFTWARE\\Nothing", RegistryAccess::kWrite));
}

TEST_F(RegistryStore, ValuesPersistInTheConfigFolder) {
  RegistryKey writer;
  ASSERT_TRUE(writer.Open(platform::kFontsKey, RegistryAccess::kWrite));
  ASSERT_TRUE(writer.WriteString("Loma (TrueType)", "Loma.ttf"));
  std::string value;
  EXPECT_FALSE(writer.ReadString("Loma (TrueType)", value));  // opened for writing only

  EXPECT_EQ(platform::RegistryFilePath(), config_.path() + "/ZVKLauncher/registry.json");
  Json::Value root;
  // The file is plain JSON: a top-level object keyed by key path, each holding value names mapped
  // to strings.
  std::ifstream(platform::RegistryFilePath()) >> root;
  EXPECT_EQ(root[platform::kFontsKey]["Loma (TrueType)"].asString(), "Loma.ttf");

  RegistryKey reader;
  ASSERT_TRUE(reader.Open(platform::kFontsKey, RegistryAccess::kRead));
  ASSERT_TRUE(reader.ReadString("Loma (TrueType)", value));
  EXPECT_EQ(value, "Loma.ttf");
  EXPECT_FALSE(reader.ReadString("Other", value));

  EXPECT_TRUE(writer.DeleteValue("Loma (TrueType)"));
  // Deleting a value that is already gone still succeeds, so repeated deletes are harmless.
  EXPECT_TRUE(writer.DeleteValue("Loma (TrueType)"));  // absent is no error
  // The reader opened before the delete no longer sees the value, so reads go to the stored data
  // and not to a copy taken at Open.
  EXPECT_FALSE(reader.ReadString("Loma (TrueType)", value));
}

TEST_F(RegistryStore, InjectedOpenFailuresAreSeparateForReadAndWrite) {
  // The hook is asked for every open with its key and access; returning true makes that open fail.
  platform::SetRegistryOpenFailureForTesting([](const std::string& key, RegistryAccess access) {
    return key == platform::kRunKey && access == RegistryAccess::kWrite;
  });
  RegistryKey key;
  EXPECT_TRUE(key.Open(platform::kRunKey, RegistryAccess::kRead));
  EXPECT_FALSE(key.Open(platform::kRunKey, RegistryAccess::kWrite));
  EXPECT_FALSE(key.WriteString("x", "y"));  // a failed open leaves the key closed
  // Only the write open of the Run key is refused; the fallback key stays writable.
  EXPECT_TRUE(key.Open(platform::kRunKeyFallback, RegistryAccess::kWrite));
}

TEST_F(RegistryStore, ADamagedStoreReadsAsTheInitialOne) {
  ASSERT_TRUE(platform::MakeDirectories(platform::LauncherConfigDir()));
  // A truncated JSON document stands in for a damaged store; the write that follows must still
  // succeed and read back.
  ASSERT_TRUE(WriteFile(platform::RegistryFilePath(), "{\"broken"));
  RegistryKey key;
  ASSERT_TRUE(key.Open(platform::kRunKey, RegistryAccess::kWrite));
  EXPECT_TRUE(key.WriteString("ZVKLauncher", "\"/opt/x/launcher.exe\""));
  std::string value;
  ASSERT_TRUE(key.Open(platform::kRunKey, RegistryAccess::kRead));
  ASSERT_TRUE(key.ReadString("ZVKLauncher", value));
  EXPECT_EQ(value, "\"/opt/x/launcher.exe\"");
}

// A line break in the program's folder must stay inside the Exec value: a
// raw one would end the line and turn the rest of the path into a key of the
// entry, so auto-start would run something else, or nothing.
TEST_F(RegistryStore, AutostartEntryKeepsALineBreakInsideTheExecValue) {
  // Line feed, carriage return and tab each become a backslash sequence inside the quotes.
  EXPECT_EQ(platform::AutostartExecValue("/a\nExec=x\r\t/launcher.exe"),
            "\"/a\\nExec=x\\r\\t/launcher.exe\"");
  ASSERT_TRUE(platform::WriteAutostartEntry("/a\nExec=x/launcher.exe"));
  const std::string entry = ReadFile(platform::AutostartEntryPath());
  // The entry keeps its five newline-ended lines: the folder's line break adds none.
  EXPECT_EQ(std::count(entry.begin(), entry.end(), '\n'), 5) << entry;
  EXPECT_NE(entry.find("\nExec=\"/a\\nExec=x/launcher.exe\"\n"), std::string::npos) << entry;
}

TEST_F(RegistryStore, AutostartEntryQuotesTheProgram) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/zvk/launcher.exe", "\"/opt/zvk/launcher.exe\""},
      {"/home/a b/launcher.exe", "\"/home/a b/launcher.exe\""},
      {"/x/$HOME`q`\"100%\\", "\"/x/\\\\$HOME\\\\`q\\\\`\\\\\"100%%\\\\\\\\\""},
  };
  for (const auto& [program, exec] : cases) EXPECT_EQ(platform::AutostartExecValue(program), exec);

  ASSERT_TRUE(platform::WriteAutostartEntry("/home/a b/launcher.exe"));
  EXPECT_EQ(platform::AutostartEntryPath(), config_.path() + "/autostart/ZVKLauncher.desktop");
  std::string entry = ReadFile(platform::AutostartEntryPath());
  EXPECT_NE(entry.find("\nExec=\"/home/a b/launcher.exe\"\n"), std::string::npos) << entry;
  // rfind from position 0 checks only the prefix: the group header must open the file.
  EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
  EXPECT_TRUE(platform::RemoveAutostartEntry());
  EXPECT_FALSE(platform::CanOpenFileForReading(platform::AutostartEntryPath()));
  // Removing an entry that is already gone still succeeds.
  EXPECT_TRUE(platform::RemoveAutostartEntry());
}

// The entry names the application icon, which is written into the user's
// icon theme at every size the executable carries.
TEST_F(RegistryStore, AutostartEntryNamesTheIconWrittenIntoTheIconTheme) {
  ASSERT_TRUE(platform::WriteAutostartEntry("/opt/zvk/launcher.exe"));
  // With no icon resource registered the entry has no Icon line.
  EXPECT_EQ(ReadFile(platform::AutostartEntryPath()).find("Icon="), std::string::npos);  // none linked in here

  // The icons are copied byte for byte, as the reads below show, so these payloads need not be
  // real images.
  const std::string png16 = "\x89PNG sixteen";
  const std::string png256 = "\x89PNG two hundred fifty-six";
  auto bytes = [](const std::string& s) {
    return std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(s.data()), s.size());
  };
  platform::RegisterResource("ICON", platform::AppIconResourceId(16), bytes(png16));
  platform::RegisterResource("ICON", platform::AppIconResourceId(256), bytes(png256));
  // The result is kept so the resources are unregistered before any assertion can end the test.
  const bool written = platform::WriteAutostartEntry("/opt/zvk/launcher.exe");
  // Other tests of this program see no icon again.
  platform::RegisterResource("ICON", platform::AppIconResourceId(16), {});
  platform::RegisterResource("ICON", platform::AppIconResourceId(256), {});
  ASSERT_TRUE(written);

  const std::string entry = ReadFile(platform::AutostartEntryPath());
  EXPECT_NE(entry.find("\nIcon=zvklauncher\n"), std::string::npos) << entry;
  // The icon path lies under the same temporary home, in data/icons/hicolor/<size>x<size>/apps.
  EXPECT_EQ(platform::AutostartIconPath(16), config_.path() + "/data/icons/hicolor/16x16/apps/zvklauncher.png");
  EXPECT_EQ(ReadFile(platform::AutostartIconPath(16)), png16);
  EXPECT_EQ(ReadFile(platform::AutostartIconPath(256)), png256);
  // Only sizes the executable carries are written; no 32 pixel icon was registered.
  EXPECT_FALSE(platform::CanOpenFileForReading(platform::AutostartIconPath(32)));
}

}  // namespace
