/*
 * Tests for font installation. InstallFonts copies the four bundled font resources into the user's
 * fonts folder and records each one in the registry store. It then applies a pending font update
 * and sets the kit's default face and text anti-aliasing, stopping at the first failure. The
 * FontsTest fixture keeps every run private: it points XDG_DATA_HOME at a temporary data home,
 * moves the current directory into a temporary launcher folder that holds an update folder, and
 * uses a temporary config home for the registry. Further tests cover the language-to-face table,
 * render-option parsing, update-name checks, ApplyFontUpdate on staged files and RemoveFonts.
 */
#include "app/fonts.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/util/json_util.h"
#include "kit/skin/global_manager.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "tests/support/config_home.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) { return test_support::ReadFile(path.string()); }

void WriteFile(const fs::path& path, const std::string& bytes) {
  // Parent folders are created first, so tests can stage files in folders that do not exist yet.
  // The ASSERT only ends this helper, not the calling test.
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(test_support::WriteFile(path.string(), bytes)) << path;
}

std::string ResourceBytes(int fontIndex) {
  // Copies the embedded resource for one of the kFontCount fonts into a string, so it can be
  // compared directly with file contents.
  auto data = platform::FindResource(kFontResourceType, FontResourceIds[fontIndex]);
  return std::string(reinterpret_cast<const char*>(data.data()), data.size());
}

std::optional<std::string> RegistryValue(const std::string& name) {
  platform::RegistryKey key;
  std::string value;
  // Either failure, opening the fonts key or reading the value, yields nullopt, so has_value tells
  // whether the value exists.
  if (!key.Open(platform::kFontsKey, platform::RegistryAccess::kRead) ||
      !key.ReadString(name, value)) {
    return std::nullopt;
  }
  return value;
}

// A launcher folder as the current directory, a data home holding the fonts
// folder and a config home holding the registry store, all temporary.
class FontsTest : public ::testing::Test {
 protected:
  // The members are constructed before SetUp, so the temporary folders already exist here.
  // Changing into the launcher folder makes the relative "./update" folder the one created here,
  // and XDG_DATA_HOME moves the fonts folder into the data home. The render option is a global
  // that some tests set, so it is cleared.
  void SetUp() override {
    previousDirectory_ = platform::CurrentDirectory();
    fs::create_directories(UpdateDir());
    ASSERT_EQ(chdir(LauncherDir().c_str()), 0);
    setenv("XDG_DATA_HOME", dataHome_.path().c_str(), 1);
    CommandLineRenderOption.clear();
  }

  // Runs while the temporary folders still exist, putting back the original current directory and
  // clearing the globals SetUp and the tests changed.
  void TearDown() override {
    CommandLineRenderOption.clear();
    unsetenv("XDG_DATA_HOME");
    ASSERT_EQ(chdir(previousDirectory_.c_str()), 0);
  }

  fs::path FontsDir() const { return fs::path(dataHome_.path()) / "fonts"; }
  fs::path LauncherDir() const { return launcher_.path(); }
  fs::path UpdateDir() const { return LauncherDir() / "update"; }

 private:
  test_support::ScopedConfigHome configHome_;
  test_support::TempFolder dataHome_;
  test_support::TempFolder launcher_;
  std::string previousDirectory_;
};

TEST_F(FontsTest, FreshFolderGetsEveryFontFromItsResourceAndEveryValue) {
  // The fonts folder is the data home's "fonts" folder, with a trailing slash.
  ASSERT_EQ(FontsFolder(), FontsDir().string() + "/");
  // Language index 5 selects faces 0 and 1, as the table in FacesByLanguageIndex shows.
  ASSERT_TRUE(InstallFonts(5));
  for (int i = 0; i < kFontCount; ++i) {
    std::string bytes = ResourceBytes(i);
    ASSERT_FALSE(bytes.empty()) << FontFileNames[i];
    EXPECT_EQ(ReadFile(FontsDir() / FontFileNames[i]), bytes) << FontFileNames[i];
    // Each registry value holds the bare file name, not a full path.
    EXPECT_EQ(RegistryValue(FontRegistryNames[i]), FontFileNames[i]);
  }
  // Exactly the four fonts, no temporary files left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(FontsDir()), fs::directory_iterator()), 4);
}

TEST_F(FontsTest, ResourcesAreTheStandInFilesWithTheSansIdsSwapped) {
  // 137 is the regular face, 136 the bold one.
  const char* const sources[kFontCount] = {
      "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
      "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf",
      "/usr/share/fonts/truetype/tlwg/Loma.ttf",
      "/usr/share/fonts/truetype/tlwg/Loma-Bold.ttf",
  };
  // Each bundled resource must match, byte for byte, the system font file at the same index, so
  // this test needs those font packages installed. EXPECT_TRUE on == keeps a failure from printing
  // whole fonts.
  for (int i = 0; i < kFontCount; ++i) {
    EXPECT_TRUE(ResourceBytes(i) == ReadFile(sources[i])) << sources[i];
  }
}

TEST_F(FontsTest, InstalledInterfaceFacesCoverVietnamese) {
  ASSERT_TRUE(InstallFonts(5));
  // Every letter with its own Vietnamese form, in both cases, with the
  // stacked tone marks.
  const std::u32string letters = U"ăâđêôơưĂÂĐÊÔƠƯàảãáạằẳẵắặầẩẫấậèẻẽéẹềểễếệìỉĩíịòỏõóọồổỗốộờởỡớợùủũúụừửữứựỳỷỹýỵ";
  // Only faces 0 and 1, the regular and bold interface fonts, are checked. FcFreeTypeQuery reads
  // face 0 of the installed file and returns a pattern the test owns and destroys after the
  // checks. The charset is read from that pattern and is not freed separately.
  for (int i : {0, 1}) {
    int faces = 0;
    const std::string path = (FontsDir() / FontFileNames[i]).string();
    FcPattern* pattern =
        FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), 0, nullptr, &faces);
    ASSERT_NE(pattern, nullptr) << path;
    FcCharSet* charset = nullptr;
    ASSERT_EQ(FcPatternGetCharSet(pattern, FC_CHARSET, 0, &charset), FcResultMatch);
    for (char32_t letter : letters) {
      EXPECT_TRUE(FcCharSetHasChar(charset, letter)) << FontFileNames[i] << " U+" << std::hex
                                                     << static_cast<uint32_t>(letter);
    }
    FcPatternDestroy(pattern);
  }
}

TEST_F(FontsTest, ExistingFileIsLeftAloneAndStillRegistered) {
  // A file already present under a font's name is kept even though its contents differ. The
  // missing fonts are still written, and the registry value is still set.
  WriteFile(FontsDir() / FontFileNames[1], "an older font");
  ASSERT_TRUE(InstallFonts(5));
  EXPECT_EQ(ReadFile(FontsDir() / FontFileNames[1]), "an older font");
  EXPECT_EQ(ReadFile(FontsDir() / FontFileNames[0]), ResourceBytes(0));
  EXPECT_EQ(RegistryValue(FontRegistryNames[1]), FontFileNames[1]);
}

TEST_F(FontsTest, FacesByLanguageIndex) {
  struct Case {
    int32_t languageIndex;
    SystemFontFaces faces;
  };
  // Only language index 11 selects the second pair, faces 2 and 3. Every other index tried,
  // including -1 and 12, gives faces 0 and 1. In both cases the italic slot repeats the regular
  // face.
  const Case cases[] = {
      {0, {0, 1, 0}}, {5, {0, 1, 0}}, {10, {0, 1, 0}}, {11, {2, 3, 2}}, {12, {0, 1, 0}}, {-1, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SystemFontFaces faces = SystemFontFacesFor(c.languageIndex);
    EXPECT_EQ(faces.regular, c.faces.regular) << c.languageIndex;
    EXPECT_EQ(faces.bold, c.faces.bold) << c.languageIndex;
    EXPECT_EQ(faces.italic, c.faces.italic) << c.languageIndex;
  }
}

TEST_F(FontsTest, KitFamiliesAreThoseOfTheInstalledFiles) {
  // Before installation only the published face names are known.
  EXPECT_EQ(SystemFontFamily(0), FontFaceNames[0]);
  ASSERT_TRUE(InstallFonts(5));
  // After installation the family is read from the installed file, so both weights of a pair
  // report the same family.
  EXPECT_EQ(SystemFontFamily(0), "Noto Sans");
  EXPECT_EQ(SystemFontFamily(1), "Noto Sans");
  EXPECT_EQ(SystemFontFamily(2), "Loma");
  EXPECT_EQ(SystemFontFamily(3), "Loma");
  // Without a skin the kit draws in its regular "system" face.
  EXPECT_EQ(ui::GlobalManager::GetFont("")->face, "Noto Sans");
  // Installing again for language 11 switches the kit's default face to the other pair.
  ASSERT_TRUE(InstallFonts(11));
  EXPECT_EQ(ui::GlobalManager::GetFont("")->face, "Loma");
}

TEST_F(FontsTest, AntiAliasingByRenderOption) {
  struct Case {
    const char* option;
    bool antiAlias;
  };
  // Matching is exact: the empty option and the two listed spellings turn anti-aliasing on, while
  // any change in case or any trailing space turns it off.
  const Case cases[] = {
      {"", true},      {"taa", true},   {"text_anti_alias", true}, {"TAA", false},
      {"taa ", false}, {"none", false}, {"Text_Anti_Alias", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextAntiAliasFor(c.option), c.antiAlias) << c.option;
  }
  // InstallFonts passes the global option on to the kit, so the same call made with a different
  // option changes the kit's setting.
  CommandLineRenderOption = "TAA";
  ASSERT_TRUE(InstallFonts(5));
  EXPECT_FALSE(ui::GlobalManager::GetTextAntialias());
  CommandLineRenderOption = "taa";
  ASSERT_TRUE(InstallFonts(5));
  EXPECT_TRUE(ui::GlobalManager::GetTextAntialias());
}

// A font list that may name fonts of an update that never applied is left
// to a later start: the interface fonts are set up without it.
TEST_F(FontsTest, AFontListNotToActOnIsLeftAlone) {
  WriteFile(UpdateDir() / "LomaN.ttf", "new loma");
  WriteFile(UpdateDir() / kFontUpdateListName, "[\"LomaN.ttf\"]");
  ASSERT_TRUE(InstallFonts(5, /*applyFontUpdate=*/false));
  // With applyFontUpdate false, the bundled resource is installed under that name, and both the
  // list and the staged file stay in the update folder.
  EXPECT_EQ(ReadFile(FontsDir() / "LomaN.ttf"), ResourceBytes(2));
  EXPECT_TRUE(fs::exists(UpdateDir() / kFontUpdateListName));
  EXPECT_EQ(ReadFile(UpdateDir() / "LomaN.ttf"), "new loma");
}

TEST_F(FontsTest, RegistryFailureStopsBeforeTheUpdateAndTheKit) {
  WriteFile(UpdateDir() / "LomaN.ttf", "new loma");
  WriteFile(UpdateDir() / kFontUpdateListName, "[\"LomaN.ttf\"]");
  // This is the opposite of what the empty option would produce, so any change made by the kit
  // would show.
  ui::GlobalManager::SetTextAntialias(false);
  // Every attempt to open the registry for writing fails, while reads still work.
  platform::SetRegistryOpenFailureForTesting(
      [](const std::string&, platform::RegistryAccess access) {
        return access == platform::RegistryAccess::kWrite;
      });
  EXPECT_FALSE(InstallFonts(5));
  // The first font was written before its value failed; the rest were not.
  EXPECT_TRUE(fs::exists(FontsDir() / FontFileNames[0]));
  EXPECT_FALSE(fs::exists(FontsDir() / FontFileNames[1]));
  EXPECT_TRUE(fs::exists(UpdateDir() / kFontUpdateListName));
  EXPECT_TRUE(fs::exists(UpdateDir() / "LomaN.ttf"));
  // Neither the update nor the kit setup ran after the registry failure.
  EXPECT_FALSE(ui::GlobalManager::GetTextAntialias());
}

TEST_F(FontsTest, UnwritableFontsFolderStopsAtTheFirstFont) {
  // A regular file sitting where the fonts folder belongs makes the first font fail, so no
  // registry value is written and the kit keeps its setting.
  WriteFile(FontsDir(), "a file where the folder should be");
  ui::GlobalManager::SetTextAntialias(false);
  EXPECT_FALSE(InstallFonts(5));
  EXPECT_FALSE(RegistryValue(FontRegistryNames[0]).has_value());
  EXPECT_FALSE(ui::GlobalManager::GetTextAntialias());
}

TEST_F(FontsTest, FontWrittenShortIsRemovedAndWrittenAgainNextStart) {
  // A file-size limit below the regular font makes its write fail midway,
  // as a full disk would.
  struct sigaction ignore {};
  // SIGXFSZ is ignored so that going past the limit makes the write fail with an error instead of
  // ending the test process. The old action and limit are kept so they can be restored.
  struct sigaction old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit oldLimit{};
  getrlimit(RLIMIT_FSIZE, &oldLimit);
  rlimit small = oldLimit;
  // Half the regular font's size lets the first font start writing but not finish.
  small.rlim_cur = ResourceBytes(0).size() / 2;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool installed = InstallFonts(5);
  // Both are restored before any assertion, so a failing check cannot leave later writes capped.
  setrlimit(RLIMIT_FSIZE, &oldLimit);
  sigaction(SIGXFSZ, &old, nullptr);

  EXPECT_FALSE(installed);
  ASSERT_TRUE(fs::is_directory(FontsDir()));
  // The folder exists but is empty: the partial file was removed, so it cannot pass for an
  // existing font on the next call.
  EXPECT_TRUE(fs::is_empty(FontsDir()));
  // A second call, standing for the next start, then writes the full font.
  ASSERT_TRUE(InstallFonts(5));
  EXPECT_EQ(ReadFile(FontsDir() / FontFileNames[0]), ResourceBytes(0));
}

TEST_F(FontsTest, UpdateNamesMustBeBareFontFileNames) {
  struct Case {
    const char* name;
    bool taken;
  };
  // A name is accepted only as a bare name with at least one character before a lowercase ".ttf".
  // Either kind of separator, a parent step, an absolute path, a drive prefix, any other or
  // upper-case extension, an empty name and a control character each cause rejection.
  const Case cases[] = {
      {"LomaN.ttf", true},          {"SourceHanSansCNBold.ttf", true}, {"../LomaN.ttf", false},
      {"fonts/LomaN.ttf", false},   {"fonts\\LomaN.ttf", false},       {"/tmp/LomaN.ttf", false},
      {"C:LomaN.ttf", false},       {"LomaN.otf", false},              {"LomaN.TTF", false},
      {".ttf", false},              {"", false},                       {"Lo\nmaN.ttf", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsFontUpdateName(c.name), c.taken) << c.name;
  }
}

TEST_F(FontsTest, ApplyFontUpdateTable) {
  struct Case {
    const char* name;
    std::string list;               // contents of font_update.txt; empty: no file
    std::vector<std::string> staged;  // files waiting in the update folder
    bool launcherCopyBlocked;         // a folder in the way of the second copy
    std::vector<std::string> inFonts;   // copied into the fonts folder
    std::vector<std::string> placed;    // also in the launcher folder, staged file gone
    std::vector<std::string> stillStaged;
    bool listKept;
    std::vector<std::string> listAfter;  // the names a kept list holds
  };
  // ApplyFontUpdate copies each listed file from the update folder into the fonts folder and then
  // into the launcher folder, removing the staged file only after both copies succeed. A name
  // stays in the rewritten list only when its file was missing or a copy failed. Unsafe and
  // non-string entries are dropped, and the list is deleted once nothing remains in it. A list
  // that is not an array, such as "null", is left in place and nothing is copied.
  const Case cases[] = {
      {"all copied", R"(["LomaN.ttf", "LomaB.ttf"])", {"LomaN.ttf", "LomaB.ttf"}, false,
       {"LomaN.ttf", "LomaB.ttf"}, {"LomaN.ttf", "LomaB.ttf"}, {}, false, {}},
      {"one missing keeps only its name", R"(["LomaN.ttf", "LomaB.ttf"])", {"LomaN.ttf"}, false,
       {"LomaN.ttf"}, {"LomaN.ttf"}, {}, true, {"LomaB.ttf"}},
      {"unsafe name dropped, never placed", R"(["../escape.ttf", "LomaN.ttf"])", {"LomaN.ttf"},
       false, {"LomaN.ttf"}, {"LomaN.ttf"}, {}, false, {}},
      {"unsafe name dropped beside a failure", R"(["../escape.ttf", "LomaB.ttf"])", {}, false, {},
       {}, {}, true, {"LomaB.ttf"}},
      {"failed second copy keeps the name and the staged file",
       R"(["LomaN.ttf", "LomaB.ttf"])", {"LomaN.ttf", "LomaB.ttf"}, true,
       {"LomaN.ttf", "LomaB.ttf"}, {"LomaB.ttf"}, {"LomaN.ttf"}, true, {"LomaN.ttf"}},
      {"non-string elements skipped", R"([1, null, "LomaB.ttf"])", {"LomaB.ttf"}, false,
       {"LomaB.ttf"}, {"LomaB.ttf"}, {}, false, {}},
      {"null list", "null", {"LomaN.ttf"}, false, {}, {}, {"LomaN.ttf"}, true, {}},
      {"no list", "", {"LomaN.ttf"}, false, {}, {}, {"LomaN.ttf"}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share the fixture's folders, so each one starts with empty fonts and update
    // folders and no copies in the launcher folder.
    fs::remove_all(FontsDir());
    fs::remove_all(UpdateDir());
    fs::create_directories(UpdateDir());
    for (const char* file : {"LomaN.ttf", "LomaB.ttf", "escape.ttf"}) fs::remove_all(LauncherDir() / file);
    // This file sits where "../escape.ttf" points from the update folder, so the checks below show
    // that the name was never read from or written to.
    WriteFile(LauncherDir() / "escape.ttf", "outside the update folder");
    if (!c.list.empty()) WriteFile(UpdateDir() / kFontUpdateListName, c.list);
    for (const std::string& file : c.staged) WriteFile(UpdateDir() / file, "new " + file);
    // A folder with contents at the launcher's LomaN.ttf makes the second copy of that file fail.
    if (c.launcherCopyBlocked) fs::create_directories(LauncherDir() / "LomaN.ttf" / "x");

    ApplyFontUpdate();

    for (const std::string& file : c.inFonts) {
      EXPECT_EQ(ReadFile(FontsDir() / file), "new " + file) << file;
    }
    for (const std::string& file : c.placed) {
      EXPECT_EQ(ReadFile(LauncherDir() / file), "new " + file) << file;
      EXPECT_FALSE(fs::exists(UpdateDir() / file)) << file;
    }
    for (const std::string& file : c.stillStaged) {
      EXPECT_EQ(ReadFile(UpdateDir() / file), "new " + file) << file;
    }
    EXPECT_EQ(fs::exists(UpdateDir() / kFontUpdateListName), c.listKept);
    std::vector<std::string> names;
    // Names are compared only when the kept list still parses, so for the "null" case the test
    // checks only that the file remains.
    if (ReadJsonStringList((UpdateDir() / kFontUpdateListName).string(), names)) {
      EXPECT_EQ(names, c.listAfter) << "only the names that failed are tried again";
    }
    EXPECT_FALSE(fs::exists(FontsDir() / "escape.ttf"));
    EXPECT_FALSE(fs::exists(FontsDir().parent_path() / "escape.ttf"));
    EXPECT_EQ(ReadFile(LauncherDir() / "escape.ttf"), "outside the update folder");
    // Removes the blocking folder so the next case starts without it.
    fs::remove_all(LauncherDir() / "LomaN.ttf");
  }
}

TEST_F(FontsTest, RemoveFontsTable) {
  struct Case {
    const char* name;
    bool installed;
    bool keyLocked;
  };
  const Case cases[] = {
      {"installed", true, false},
      {"nothing installed", false, false},
      {"key cannot be opened", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The hook is cleared at the start of each case, because the previous case may have left it
    // set and InstallFonts needs to open the registry for writing.
    platform::SetRegistryOpenFailureForTesting({});
    if (c.installed) {
      ASSERT_TRUE(InstallFonts(5));
    }
    // A font the installer did not write must survive removal.
    WriteFile(FontsDir() / "Other.ttf", "someone else's font");
    // The hook is set only after installing, so only RemoveFonts meets the failing write open.
    if (c.keyLocked) {
      platform::SetRegistryOpenFailureForTesting(
          [](const std::string&, platform::RegistryAccess access) {
            return access == platform::RegistryAccess::kWrite;
          });
    }

    RemoveFonts();

    for (int i = 0; i < kFontCount; ++i) {
      EXPECT_FALSE(fs::exists(FontsDir() / FontFileNames[i])) << FontFileNames[i];
      // Files are removed in every case. Registry values go too, unless they were installed and
      // the key could not be opened for writing.
      EXPECT_EQ(RegistryValue(FontRegistryNames[i]).has_value(), c.installed && c.keyLocked);
    }
    EXPECT_EQ(ReadFile(FontsDir() / "Other.ttf"), "someone else's font");
  }
}

}  // namespace
