/*
 * Tests how POSIX locale names map onto language ids, which environment variable decides the
 * user's locale, and that device facts such as computer name, adapter addresses and CPU vendor can
 * be read on this machine.
 */
#include "platform/locale.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/device_facts.h"

namespace {

TEST(Locale, MapsPosixNamesOntoLanguageIds) {
  // Encoding suffixes and "@" modifiers are ignored and "-" works as a separator; "C", "POSIX",
  // the empty name and an unmapped language such as nl_NL all give the same default id.
  const std::pair<const char*, uint32_t> cases[] = {
      {"vi_VN.UTF-8", 0x042A}, {"de_AT.UTF-8", 0x0C07}, {"es_AR", 0x2C0A},
      {"es_ES.UTF-8@euro", 0x0C0A}, {"zh_TW.UTF-8", 0x0404}, {"pt-BR", 0x0416},
      {"ar_IQ", 0x0801},      {"fr_CA", 0x0C0C},      {"fr_SN", 0x040C},
      {"ms_BN", 0x083E},      {"C", 0x0409},          {"POSIX", 0x0409},
      {"", 0x0409},           {"nl_NL.UTF-8", 0x0409}, {"en_GB.UTF-8", 0x0809},
  };
  for (const auto& [name, lcid] : cases) EXPECT_EQ(platform::LcidFromLocaleName(name), lcid) << name;
}

TEST(Locale, TakesTheFirstSetVariable) {
  // An empty LC_ALL counts as unset, so LC_MESSAGES decides before LANG; once LC_ALL has a value
  // it wins, then LANG alone decides, and with none set the default id of "C" results.
  setenv("LC_ALL", "", 1);
  setenv("LC_MESSAGES", "ja_JP.UTF-8", 1);
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(platform::GetUserDefaultLcid(), 0x0411u);
  setenv("LC_ALL", "ru_RU.UTF-8", 1);
  EXPECT_EQ(platform::GetUserDefaultLcid(), 0x0419u);
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  EXPECT_EQ(platform::GetUserDefaultLcid(), 0x0407u);
  unsetenv("LANG");
  EXPECT_EQ(platform::GetUserDefaultLcid(), 0x0409u);
}

TEST(DeviceFacts, AreReadable) {
  std::string name;
  EXPECT_TRUE(platform::GetComputerName(name));
  EXPECT_FALSE(name.empty());
  std::vector<std::vector<uint8_t>> addresses;
  EXPECT_TRUE(platform::GetAdapterAddresses(addresses));
#if defined(__x86_64__)
  // Only on x86-64, where the cpuid instruction exists.
  EXPECT_NE(platform::GetCpuIdLeaf0()[1], 0u);  // the vendor text
#endif
}

}  // namespace
