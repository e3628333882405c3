/*
 * Maps a POSIX locale name to a Windows language id by looking it up in a fixed table, first with
 * language and region, then with the language alone, and gives 0x0409 when both miss.
 * GetUserDefaultLcid takes the name from the first non-empty locale variable.
 */
#include "platform/locale.h"

#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

struct LocaleId {
  std::string_view name;  // "ll_RR", or "ll" for the language's main id
  uint32_t lcid;
};

// A bare "ll" entry is what a region missing from the table falls back to; names match exactly,
// case included, so "EN_us" finds nothing.
constexpr LocaleId kLocaleIds[] = {
    {"en", 0x0409},    {"en_US", 0x0409}, {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009},
    {"en_NZ", 0x1409}, {"en_IE", 0x1809}, {"en_ZA", 0x1C09},
    {"zh", 0x0804},    {"zh_CN", 0x0804}, {"zh_TW", 0x0404}, {"zh_HK", 0x0C04}, {"zh_SG", 0x1004},
    {"zh_MO", 0x1404},
    {"ja", 0x0411},    {"ja_JP", 0x0411}, {"ko", 0x0412},    {"ko_KR", 0x0412},
    {"vi", 0x042A},    {"vi_VN", 0x042A},
    {"fr", 0x040C},    {"fr_FR", 0x040C}, {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C},
    {"fr_LU", 0x140C},
    {"id", 0x0421},    {"id_ID", 0x0421}, {"it", 0x0410},    {"it_IT", 0x0410}, {"it_CH", 0x0810},
    {"es", 0x0C0A},    {"es_ES", 0x0C0A}, {"es_MX", 0x080A}, {"es_GT", 0x100A}, {"es_CR", 0x140A},
    {"es_PA", 0x180A}, {"es_DO", 0x1C0A}, {"es_VE", 0x200A}, {"es_CO", 0x240A}, {"es_PE", 0x280A},
    {"es_AR", 0x2C0A}, {"es_EC", 0x300A}, {"es_CL", 0x340A}, {"es_UY", 0x380A}, {"es_PY", 0x3C0A},
    {"es_BO", 0x400A}, {"es_SV", 0x440A}, {"es_HN", 0x480A}, {"es_NI", 0x4C0A}, {"es_PR", 0x500A},
    {"es_US", 0x540A},
    {"tr", 0x041F},    {"tr_TR", 0x041F}, {"th", 0x041E},    {"th_TH", 0x041E},
    {"pt", 0x0416},    {"pt_BR", 0x0416}, {"pt_PT", 0x0816},
    {"ar", 0x0401},    {"ar_SA", 0x0401}, {"ar_IQ", 0x0801}, {"ar_EG", 0x0C01}, {"ar_LY", 0x1001},
    {"ar_DZ", 0x1401}, {"ar_MA", 0x1801}, {"ar_TN", 0x1C01}, {"ar_OM", 0x2001}, {"ar_YE", 0x2401},
    {"ar_SY", 0x2801}, {"ar_JO", 0x2C01}, {"ar_LB", 0x3001}, {"ar_KW", 0x3401}, {"ar_AE", 0x3801},
    {"ar_BH", 0x3C01}, {"ar_QA", 0x4001},
    {"ru", 0x0419},    {"ru_RU", 0x0419},
    {"de", 0x0407},    {"de_DE", 0x0407}, {"de_CH", 0x0807}, {"de_AT", 0x0C07}, {"de_LU", 0x1007},
    {"de_LI", 0x1407},
    {"pl", 0x0415},    {"pl_PL", 0x0415}, {"ms", 0x043E},    {"ms_MY", 0x043E}, {"ms_BN", 0x083E},
};

// Linear scan in which the first match wins; lcid is written only on a match.
bool Find(std::string_view name, uint32_t& lcid) {
  for (const auto& entry : kLocaleIds) {
    if (entry.name == name) {
      lcid = entry.lcid;
      return true;
    }
  }
  return false;
}

}  // namespace

uint32_t LcidFromLocaleName(const std::string& locale) {
  std::string_view name = locale;
  // The codeset and modifier are cut: "de_AT.UTF-8" gives "de_AT" and "sr_RS@latin" gives "sr_RS";
  // with neither present, npos keeps the whole name.
  name = name.substr(0, name.find_first_of(".@"));
  std::string canonical(name);
  for (char& c : canonical) {
    // "pt-BR" becomes "pt_BR", so hyphenated names share the table's entries.
    if (c == '-') c = '_';
  }
  uint32_t lcid = kLcidEnglishUs;
  if (Find(canonical, lcid)) return lcid;
  // "de_BE" misses the first lookup, then "de" gives the language's main id; a name without "_" is
  // simply looked up again, and "C" or "POSIX" end at 0x0409.
  if (Find(std::string_view(canonical).substr(0, canonical.find('_')), lcid)) return lcid;
  return kLcidEnglishUs;
}

uint32_t GetUserDefaultLcid() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // The first non-empty variable decides even when it matches nothing: LC_ALL="C" gives 0x0409
    // without LANG being read.
    if (value && *value) return LcidFromLocaleName(value);
  }
  return kLcidEnglishUs;
}

}  // namespace platform
