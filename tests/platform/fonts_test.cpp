/*
 * Tests the platform font helpers against the real machine: where the user fonts folder lies for
 * given XDG_DATA_HOME and HOME values, which family name is read from installed font files, and
 * whether a registered copy of a font file appears among fontconfig's application fonts. ScopedEnv
 * keeps each case's environment changes from reaching later cases or tests. The family and
 * registration tests need the two font files at the fixed paths to be installed.
 */
#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr const char* kNotoRegular = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
constexpr const char* kLomaBold = "/usr/share/fonts/truetype/tlwg/Loma-Bold.ttf";

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied into a std::string before setenv runs, because the pointer getenv
    // returned may no longer be valid once the variable changes.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  // Left empty when the variable was unset, so the destructor unsets it rather than setting it to
  // an empty string.
  std::optional<std::string> old_;
};

TEST(UserFontsDir, FollowsXdgDataHomeOrFallsBackToHome) {
  struct Case {
    const char* dataHome;
    const char* home;
    const char* expected;
  };
  // A trailing slash adds no doubled separator, and an empty or relative XDG_DATA_HOME is handled
  // as if unset, falling back to HOME.
  const Case cases[] = {
      {"/tmp/data", "/home/p", "/tmp/data/fonts"},
      {"/tmp/data/", "/home/p", "/tmp/data/fonts"},
      {nullptr, "/home/p", "/home/p/.local/share/fonts"},
      {"", "/home/p", "/home/p/.local/share/fonts"},
      {"relative/data", "/home/p", "/home/p/.local/share/fonts"},
  };
  // Both ScopedEnv objects end with each iteration, HOME first as it was made last, so every case
  // starts from the environment the test began with.
  for (const Case& c : cases) {
    ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(platform::UserFontsDir(), c.expected) << (c.dataHome ? c.dataHome : "(unset)");
  }
}

TEST(FontFileFamily, ReadsTheFamilyOfTheFile) {
  EXPECT_EQ(platform::FontFileFamily(kNotoRegular), "Noto Sans");
  EXPECT_EQ(platform::FontFileFamily(kLomaBold), "Loma");
  EXPECT_EQ(platform::FontFileFamily("/nonexistent/font.ttf"), "");
  EXPECT_EQ(platform::FontFileFamily("/etc/hostname"), "");
}

TEST(RegisterFontFile, MakesACopyUnderAnotherNameKnownToFontconfig) {
  // The pid in the folder name keeps concurrent runs of this test program apart.
  fs::path dir = fs::temp_directory_path() / ("fonts_register_" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::path copy = dir / "RegisteredCopy.ttf";
  fs::copy_file(kNotoRegular, copy, fs::copy_options::overwrite_existing);

  ASSERT_TRUE(platform::RegisterFontFile(copy.string()));
  // nullptr selects fontconfig's current configuration; FcSetApplication holds only fonts the
  // program added, so a match on the copy's path shows it was registered.
  FcFontSet* appFonts = FcConfigGetFonts(nullptr, FcSetApplication);
  bool found = false;
  for (int i = 0; appFonts != nullptr && i < appFonts->nfont; ++i) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(appFonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
        copy.string() == reinterpret_cast<const char*>(file)) {
      found = true;
    }
  }
  EXPECT_TRUE(found);
  // A path with no file behind it must be refused.
  EXPECT_FALSE(platform::RegisterFontFile((dir / "missing.ttf").string()));
  fs::remove_all(dir);
}

}  // namespace
