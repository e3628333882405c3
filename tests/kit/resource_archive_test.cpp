/*
 * Checks the ZIP reader on files and memory buffers, its refusal of damaged input, the resource
 * path resolver, and how GlobalManager reads resources from an open archive or else from disk. The
 * shared kEntries hold a short JSON entry, a 5000-byte entry that compresses, and a language file,
 * each under its resource path. Archive bytes come from ZipBytes or WriteZipFile; two tests patch
 * header fields in place before opening.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>

#include "kit/skin/global_manager.h"
#include "kit/skin/zip_archive.h"
#include "tests/kit/skin_fixture.h"
#include "tests/support/descriptors.h"
#include "tests/support/kit_files.h"

namespace {

using test_support::ZipBytes;
using ui::GlobalManager;
using ui::ZipArchive;

const test_support::ZipEntries kEntries = {
    {"resources/themes/default/common_config.json", "{\"a\":1}"},
    {"resources/themes/default/main/skin.xml", std::string(5000, 'x')},  // compresses
    {"resources/lang/vi.ini", "K=v\n"},
};

TEST(ZipArchiveTest, ReadsEntriesFromFileAndMemoryAlike) {
  test_support::TempFolder folder;
  const std::string path = folder.path() + "/r.zip";
  ASSERT_TRUE(test_support::WriteZipFile(path, kEntries));
  auto fromFile = ZipArchive::OpenFile(path);
  auto fromMemory = ZipArchive::OpenMemory(ZipBytes(kEntries));
  ASSERT_TRUE(fromFile);
  ASSERT_TRUE(fromMemory);
  // Both ways of opening must give the same bytes for each entry, and neither may report an entry
  // it lacks.
  for (ZipArchive* archive : {fromFile.get(), fromMemory.get()}) {
    for (const auto& [name, bytes] : kEntries) {
      std::string read;
      ASSERT_TRUE(archive->ReadEntry(name, &read)) << name;
      EXPECT_EQ(read, bytes);
    }
    std::string none;
    EXPECT_FALSE(archive->ReadEntry("resources/missing.xml", &none));
    EXPECT_FALSE(archive->HasEntry("resources/missing.xml"));
  }
}

// The skin archive stays open as long as the skin: a process started
// meanwhile (a browser helper) must not inherit it.
TEST(ZipArchiveTest, AnArchiveFileIsNotInheritable) {
  test_support::TempFolder folder;
  const std::string path = folder.path() + "/r.zip";
  ASSERT_TRUE(test_support::WriteZipFile(path, kEntries));
  auto archive = ZipArchive::OpenFile(path);
  ASSERT_TRUE(archive);
  // Exactly one descriptor is open under the folder, the file OpenFile keeps, and it must be
  // close-on-exec.
  const auto open = test_support::DescriptorsUnder(folder.path());
  ASSERT_EQ(open.size(), 1u);
  EXPECT_TRUE(open[0].closeOnExec) << open[0].target;
}

TEST(ZipArchiveTest, RefusesWhatIsNotAZip) {
  std::vector<unsigned char> damaged = ZipBytes(kEntries);
  // A ZIP keeps its central directory at the end, so half the bytes cannot open; an empty buffer
  // and a missing file fail as well.
  damaged.resize(damaged.size() / 2);  // the central directory is gone
  EXPECT_FALSE(ZipArchive::OpenMemory(damaged));
  EXPECT_FALSE(ZipArchive::OpenMemory({}));
  EXPECT_FALSE(ZipArchive::OpenFile("/nonexistent/r.zip"));
}

TEST(ZipArchiveTest, DamagedEntryDataFailsTheRead) {
  std::vector<unsigned char> bytes = ZipBytes(kEntries);
  // Flip bytes inside the compressed data of the first entry (after its
  // 30-byte local header and name): the CRC check must catch it.
  const size_t dataStart = 30 + std::string("resources/lang/vi.ini").size();
  // Flipping two bytes makes the stored data disagree with its recorded CRC; opening still
  // succeeds, and only the read fails.
  bytes[dataStart] ^= 0xff;
  bytes[dataStart + 1] ^= 0xff;
  auto archive = ZipArchive::OpenMemory(bytes);
  ASSERT_TRUE(archive);
  std::string read;
  EXPECT_FALSE(archive->ReadEntry("resources/lang/vi.ini", &read));
}

TEST(ResourcePathTest, ResolvesInsideTheRootOnly) {
  struct Case {
    const char* folder;
    const char* name;
    const char* expected;  // nullptr: refused
  };
  const Case cases[] = {
      {"resources/themes/default/main/", "bg.png", "resources/themes/default/main/bg.png"},
      {"resources/themes/default/main/", "../public/a.png", "resources/themes/default/public/a.png"},
      {"resources/themes/default/main", "..\\menu\\b.png", "resources/themes/default/menu/b.png"},
      {"resources\\themes\\default\\", "./main//x.xml", "resources/themes/default/main/x.xml"},
      {"resources/themes/default/main/", "../../../lang/vi.ini", "resources/lang/vi.ini"},
      {"resources/themes/default/main/", "../../../../setting.json", nullptr},
      {"resources/themes/default/main/", "../../../../../etc/passwd", nullptr},
      {"resources/themes/default/main/", "/etc/passwd", nullptr},
      {"resources/themes/default/main/", "C:/x.png", nullptr},
      {"resources/themes/default/main/", "a\nb.png", nullptr},
      {"resources/themes/default/main/", "", nullptr},
      {"", "resources/lang/vi.ini", "resources/lang/vi.ini"},
      {"", "resources", nullptr},
  };
  for (const Case& c : cases) {
    auto resolved = GlobalManager::ResolveResourcePath(c.folder, c.name);
    if (c.expected == nullptr) {
      EXPECT_FALSE(resolved) << c.folder << " + " << c.name << " -> " << resolved.value_or("");
    } else {
      EXPECT_EQ(resolved.value_or("<refused>"), c.expected) << c.folder << " + " << c.name;
    }
  }
}

class ResourceReadTest : public kit_test::SkinTest {};

TEST_F(ResourceReadTest, ReadsFromTheOpenArchiveElseFromDisk) {
  WriteTheme("common_config.json", "disk");
  Start();
  std::string bytes;
  // Before any archive is open, the read comes from the theme folder on disk.
  ASSERT_TRUE(GlobalManager::ReadResourceFile("common_config.json", &bytes));
  EXPECT_EQ(bytes, "disk");

  // An open archive takes over every read: a name it lacks fails instead of falling back to the
  // disk, and a path leaving the theme is refused.
  ASSERT_TRUE(GlobalManager::OpenResZip(ZipBytes(kEntries)));
  ASSERT_TRUE(GlobalManager::ReadResourceFile("common_config.json", &bytes));
  EXPECT_EQ(bytes, "{\"a\":1}");
  EXPECT_FALSE(GlobalManager::ReadResourceFile("global.xml", &bytes));  // not in this archive
  EXPECT_FALSE(GlobalManager::ReadResourceFile("../../../outside.txt", &bytes));

  const std::string path = folder.path() + "/file.zip";
  ASSERT_TRUE(test_support::WriteZipFile(path, {{"resources/themes/default/common_config.json", "file"}}));
  // Opening a second archive, this time from a file, replaces the first.
  ASSERT_TRUE(GlobalManager::OpenResZip(path));
  ASSERT_TRUE(GlobalManager::ReadResourceFile("common_config.json", &bytes));
  EXPECT_EQ(bytes, "file");

  // A failed opening leaves no archive: reads go to the disk again.
  EXPECT_FALSE(GlobalManager::OpenResZip(folder.path() + "/missing.zip"));
  EXPECT_FALSE(GlobalManager::IsResZipOpen());
  ASSERT_TRUE(GlobalManager::ReadResourceFile("common_config.json", &bytes));
  EXPECT_EQ(bytes, "disk");
}

TEST_F(ResourceReadTest, MemoryArchiveKeepsItsOwnCopy) {
  std::vector<unsigned char> bytes = ZipBytes(kEntries);
  ASSERT_TRUE(GlobalManager::OpenResZip(bytes));
  // Zeroing the caller's buffer after opening must not change what the archive reads.
  std::fill(bytes.begin(), bytes.end(), 0);
  std::string read;
  EXPECT_TRUE(GlobalManager::GetResourceData("resources/lang/vi.ini", &read));
  EXPECT_EQ(read, "K=v\n");
}

}  // namespace
// An entry that declares far more than it holds fails the read, and the
// declared size is never reserved: the peak memory stays where it was.
TEST(ZipArchiveTest, EntryDeclaringMoreThanItHoldsFailsWithoutReservingIt) {
  // Offset 22 is the uncompressed size in the ZIP local header, and offset 24 the same field in
  // the central directory entry, which begins with PK 1 2; both are patched so the two records
  // agree.
  std::vector<unsigned char> bytes = ZipBytes({{"resources/a.txt", "hello"}});
  const auto declare = [&](size_t at) {
    const uint32_t size = 0x7ffffff0;  // just under the largest entry read at all
    // The size is written little-endian, low byte first, as ZIP stores it.
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<unsigned char>(size >> (8 * i));
  };
  declare(22);  // the local header's uncompressed size
  const unsigned char central[] = {'P', 'K', 1, 2};
  auto found = std::search(bytes.begin(), bytes.end(), std::begin(central), std::end(central));
  ASSERT_NE(found, bytes.end());
  declare(static_cast<size_t>(found - bytes.begin()) + 24);

  auto archive = ZipArchive::OpenMemory(bytes);
  ASSERT_TRUE(archive);
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  // A failed read must leave the output string as it was.
  std::string read = "kept";
  EXPECT_FALSE(archive->ReadEntry("resources/a.txt", &read));
  EXPECT_EQ(read, "kept");
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  // ru_maxrss counts kibibytes on Linux, so the limit allows 256 MiB of added peak.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "KiB of peak memory added";
}

namespace {

// Names longer than any fixed buffer are kept whole, never read past their end.
TEST(ZipArchiveTest, LongEntryNamesAreKeptWhole) {
  const std::string longName = "resources/" + std::string(3000, 'n') + ".xml";
  auto archive = ZipArchive::OpenMemory(ZipBytes({{longName, "long"}, {"resources/a.xml", "short"}}));
  ASSERT_TRUE(archive);
  std::string read;
  ASSERT_TRUE(archive->ReadEntry(longName, &read));
  EXPECT_EQ(read, "long");
  // The expected names are in byte order, not in the order they were given to ZipBytes.
  EXPECT_EQ(archive->EntryNames(), (std::vector<std::string>{"resources/a.xml", longName}));
}

}  // namespace
