#include "app/fonts.h"

#include <filesystem>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/util/file_util.h"
#include "app/util/json_util.h"
#include "app/util/registry_util.h"
#include "app/util/safe_path.h"
#include "kit/skin/global_manager.h"
#include "platform/files.h"
#include "platform/fonts.h"
#include "platform/registry.h"
#include "platform/resources.h"

namespace {

// The Thai language index: its faces are the Loma pair.
constexpr int32_t kThaiLanguageIndex = 11;

// Writes a missing font from its resource; a file that cannot be written
// whole is never left behind, so the next start writes it again.
bool WriteFontFromResource(int fontIndex, const std::string& path) {
  std::span<const unsigned char> data =
      platform::FindResource(kFontResourceType, FontResourceIds[fontIndex]);
  if (data.empty()) return false;
  std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  return platform::WriteFileAtomic(path, bytes);
}

void EnsureFontsFolder() { CreateDirectories(platform::UserFontsDir()); }

}  // namespace

std::string FontsFolder() { return NormalizeDirPathA(platform::UserFontsDir()); }

SystemFontFaces SystemFontFacesFor(int32_t languageIndex) {
  if (languageIndex == kThaiLanguageIndex) return {2, 3, 2};
  return {0, 1, 0};
}

std::string SystemFontFamily(int fontIndex) {
  std::string family = platform::FontFileFamily(FontsFolder() + FontFileNames[fontIndex]);
  return family.empty() ? FontFaceNames[fontIndex] : family;
}

bool TextAntiAliasFor(const std::string& renderOption) {
  return renderOption.empty() || renderOption == "text_anti_alias" || renderOption == "taa";
}

bool IsFontUpdateName(const std::string& name) {
  constexpr std::string_view kSuffix = ".ttf";
  return IsSafeRelativePath(name) && name.find_first_of("/\\") == std::string::npos &&
         name.size() > kSuffix.size() && name.ends_with(kSuffix);
}

bool InstallFonts(int32_t languageIndex, bool applyFontUpdate) {
  EnsureFontsFolder();
  const std::string folder = FontsFolder();
  for (int i = 0; i < kFontCount; ++i) {
    const std::string path = folder + FontFileNames[i];
    // An installed file is never replaced, whatever it holds.
    if (!platform::CanOpenFileForReading(path) && !WriteFontFromResource(i, path)) return false;
    if (EnsureRegString(platform::kFontsKey, "", FontRegistryNames[i], FontFileNames[i]) == -1) {
      return false;
    }
  }

  if (applyFontUpdate) ApplyFontUpdate();

  // Fontconfig rescans the folder only now and then; register the files so
  // that this process draws with them at once.
  for (int i = 0; i < kFontCount; ++i) platform::RegisterFontFile(folder + FontFileNames[i]);
  const SystemFontFaces faces = SystemFontFacesFor(languageIndex);
  ui::GlobalManager::SetSystemFontFamilies(SystemFontFamily(faces.regular),
                                           SystemFontFamily(faces.bold),
                                           SystemFontFamily(faces.italic));
  ui::GlobalManager::SetTextAntialias(TextAntiAliasFor(CommandLineRenderOption));
  return true;
}

void ApplyFontUpdate() {
  const std::string updateFolder = NormalizeDirPathA(GetUpdateDir());
  const std::string listPath = updateFolder + kFontUpdateListName;
  std::vector<std::string> names;
  if (!ReadJsonStringList(listPath, names)) return;

  EnsureFontsFolder();
  const std::string fontsFolder = FontsFolder();
  const std::string launcherFolder = NormalizeDirPathA(".");
  std::vector<std::string> failed;
  for (const std::string& name : names) {
    // Anything but a bare font file name would reach outside the folders:
    // it is never placed and never kept.
    if (!IsFontUpdateName(name)) continue;
    // A name leaves the list only once both copies are in place; a failed
    // one (the folder refuses it, a full disk) keeps the name and the staged
    // file, and the next attempt makes both copies again. Each copy replaces
    // its target atomically, so a short copy never takes a font's place.
    const std::string source = updateFolder + name;
    if (!platform::CopyFileAtomic(source, fontsFolder + name) ||
        !platform::CopyFileAtomic(source, launcherFolder + name)) {
      failed.push_back(name);
      continue;
    }
    std::error_code error;
    std::filesystem::remove(source, error);
  }
  // The next attempt (the next start, or the next hand-over) retries only
  // the fonts that could not be placed.
  if (failed.empty()) {
    std::error_code error;
    std::filesystem::remove(listPath, error);
  } else {
    WriteJsonStringList(listPath, failed);
  }
}

void RemoveFonts() {
  for (const char* name : FontRegistryNames) {
    platform::RegistryKey key;
    if (key.Open(platform::kFontsKey, platform::RegistryAccess::kWrite)) key.DeleteValue(name);
  }
  // Fontconfig notices the removed files on its own; there is no font-change
  // broadcast to send.
  const std::string folder = FontsFolder();
  for (const char* file : FontFileNames) {
    const std::string path = folder + file;
    std::error_code error;
    if (platform::CanOpenFileForReading(path)) std::filesystem::remove(path, error);
  }
}
