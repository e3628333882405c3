/*
 * Finds the user's font folder under the XDG data home, adds font files to this process's
 * fontconfig configuration, and reads a font file's family name through fontconfig's FreeType
 * query.
 */
#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>

#include "platform/xdg_dirs.h"

namespace platform {

std::string UserFontsDir() {
  std::string dataHome = UserDataHome();
  while (dataHome.size() > 1 && dataHome.back() == '/') dataHome.pop_back();
  return dataHome + "/fonts";
}

bool RegisterFontFile(const std::string& path) {
  const auto* file = reinterpret_cast<const FcChar8*>(path.c_str());
  return FcConfigAppFontAddFile(nullptr, file) == FcTrue;
}

std::string FontFileFamily(const std::string& path) {
  int faces = 0;
  FcPattern* pattern =
      FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), 0, nullptr, &faces);
  if (pattern == nullptr) return {};
  std::string family;
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, FC_FAMILY, 0, &value) == FcResultMatch && value != nullptr) {
    // The value points into the pattern, so it is copied into family before FcPatternDestroy frees
    // the pattern.
    family = reinterpret_cast<const char*>(value);
  }
  FcPatternDestroy(pattern);
  return family;
}

}  // namespace platform
