/*
 * Checks how single language lines become key and text entries, how a placeholder in a text is
 * filled, and how the static MultiLanguage table is loaded, replaced, emptied by a failed startup
 * and kept across a skin reload. The table is shared process-wide, so each test either reloads it
 * first or clears it when done.
 */
#include <gtest/gtest.h>

#include "kit/skin/global_manager.h"
#include "tests/kit/skin_fixture.h"

namespace {

using ui::FillPlaceholder;
using ui::MultiLanguage;
using ui::ParseLanguageLine;

TEST(LanguageLineTest, LinesToEntries) {
  struct Case {
    std::string line;
    const char* key;  // nullptr: not an entry
    std::string text;
  };
  // A line splits on =, each piece is trimmed of spaces, tabs and carriage returns, and empty
  // pieces are dropped; exactly a key and a text must remain. A ; anywhere in the key refuses the
  // line, and only \n and \r escapes become characters.
  const Case cases[] = {
      {"STRING_OK=Đồng ý", "STRING_OK", "Đồng ý"},
      {"  STRING_OK =  Đồng ý \r", "STRING_OK", "Đồng ý"},
      {"\tKEY\t=\ttext\t", "KEY", "text"},
      {"KEY==text", "KEY", "text"},           // empty pieces are dropped
      {"=KEY=text=", "KEY", "text"},
      {"KEY=a=b", nullptr, ""},               // a text cannot hold "="
      {"KEY=", nullptr, ""},
      {"KEY=   ", nullptr, ""},                // trimmed before empty pieces are dropped
      {"KEY= \r", nullptr, ""},
      {"; comment=x", nullptr, ""},
      {"   ;KEY=x", nullptr, ""},
      {"KE;Y=x", nullptr, ""},
      {"", nullptr, ""},
      {"just text", nullptr, ""},
      {"KEY=line1\\nline2", "KEY", "line1\nline2"},
      {"KEY=a\\rb\\t", "KEY", "a\rb\\t"},
      {"KEY=Phiên bản: %s", "KEY", "Phiên bản: %s"},
  };
  for (const Case& c : cases) {
    auto entry = ParseLanguageLine(c.line);
    if (c.key == nullptr) {
      EXPECT_FALSE(entry) << "'" << c.line << "'";
    } else {
      ASSERT_TRUE(entry) << "'" << c.line << "'";
      EXPECT_EQ(entry->first, c.key);
      EXPECT_EQ(entry->second, c.text);
    }
  }
}

TEST(LanguageLineTest, PlaceholderIsReplacedLiterally) {
  struct Case {
    const char* text;
    const char* value;
    const char* expected;
  };
  // Only the first %s or %ls, whichever comes first, is replaced, and only once; every other %
  // sequence stays as written.
  const Case cases[] = {
      {"Tốc độ: %ls/S", "1.00MB", "Tốc độ: 1.00MB/S"},
      {"Version: %s", "1.0.29", "Version: 1.0.29"},
      {"%s then %ls", "A", "A then %ls"},
      {"%ls then %s", "A", "A then %s"},
      {"100%n %d %x %s", "v", "100%n %d %x v"},  // never a format
      {"no placeholder %", "v", "no placeholder %"},
      {"%s", "%s%n", "%s%n"},                     // the value is not scanned again
      {"", "v", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FillPlaceholder(c.text, c.value), c.expected) << c.text;
}

TEST(MultiLanguageTest, LoadingReplacesTheTableAndSkipsAByteOrderMark) {
  // The three bytes before the first key are a UTF-8 byte order mark and must not end up in the
  // key FIRST.
  MultiLanguage::LoadFromText("\xEF\xBB\xBF" "FIRST=một\r\nSECOND=hai\r\nFIRST=ba\r\n; group\r\n");
  EXPECT_EQ(MultiLanguage::GetStringViaID("FIRST"), "ba");  // the last text wins
  EXPECT_EQ(MultiLanguage::GetStringViaID("SECOND"), "hai");
  EXPECT_EQ(MultiLanguage::GetStringViaID("MISSING"), "");
  // Loading again replaces the whole table rather than adding to it.
  MultiLanguage::LoadFromText("OTHER=x");
  EXPECT_EQ(MultiLanguage::GetStringViaID("SECOND"), "");
  // Clearing keeps the static table from leaking into later tests.
  MultiLanguage::Clear();
}

class LanguageFileTest : public kit_test::SkinTest {};

TEST_F(LanguageFileTest, StartupReadsTheLanguageOfTheCode) {
  Start();
  EXPECT_EQ(MultiLanguage::GetStringViaID("STRING_OK"), "Đồng ý");
}

TEST_F(LanguageFileTest, MissingFileLeavesEveryTextEmpty) {
  MultiLanguage::LoadFromText("STRING_OK=stale");
  // No language file exists for the code xx, so the stale text loaded just before is dropped as
  // well.
  ui::GlobalManager::Startup("resources\\", nullptr, false, "themes\\default", "xx");
  EXPECT_EQ(MultiLanguage::GetStringViaID("STRING_OK"), "");
}

TEST_F(LanguageFileTest, ReloadKeepsTheLanguageTexts) {
  Start();
  folder.Write("resources/lang/vi.ini", "STRING_OK=changed\n");
  // The language file is read at startup; a skin reload does not pick up the changed file on disk.
  ui::GlobalManager::ReloadSkin("", nullptr);
  EXPECT_EQ(MultiLanguage::GetStringViaID("STRING_OK"), "Đồng ý");
}

}  // namespace
