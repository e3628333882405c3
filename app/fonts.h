// The interface fonts. The executable carries four font files (FONTS
// resources); every normal start writes the missing ones into the user's font
// folder, records them in the registry store, applies fonts that an update
// left waiting, and tells the kit which faces its "system" fonts use and
// whether text is anti-aliased. At exit, when an update waits, the installed
// fonts are taken out again so that the hand-over can put the new ones in.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int kFontCount = 4;

// One index selects the same font in every table. The face and file names
// are the ones the fonts are published under (update-map keys, registry
// values); the files linked in are stand-ins whose own family names the kit
// is given instead (see SystemFontFamily).
inline constexpr const char* FontFaceNames[kFontCount] = {
    "思源黑体 CN Regular", "思源黑体 CN Bold", "Loma", "Loma Bold"};
inline constexpr const char* FontRegistryNames[kFontCount] = {
    "思源黑体 CN Regular (TrueType)", "思源黑体 CN Bold (TrueType)", "Loma (TrueType)",
    "Loma Bold (TrueType)"};
inline constexpr const char* FontFileNames[kFontCount] = {
    "SourceHanSansCNRegular.ttf", "SourceHanSansCNBold.ttf", "LomaN.ttf", "LomaB.ttf"};
// The regular face is resource 137 and the bold one 136.
inline constexpr int FontResourceIds[kFontCount] = {137, 136, 138, 139};
inline constexpr char kFontResourceType[] = "FONTS";
inline constexpr char kFontUpdateListName[] = "font_update.txt";

// Installs the fonts for the interface language; true when every step ran.
// Runs on the UI thread before the kit starts. The fonts of a pending update
// are installed too, unless applyFontUpdate is false (a list that may name
// fonts of an update that never applied).
bool InstallFonts(int32_t languageIndex, bool applyFontUpdate = true);
// Copies the fonts named in the update folder's "font_update.txt" into the
// font folder and the launcher folder; the list goes once every font is in
// both, else it is rewritten with only the names a copy failed for, their
// staged files kept (unsafe names are dropped, never placed).
void ApplyFontUpdate();
// Deletes the fonts' registry values and files.
void RemoveFonts();

// The font folder, ending in "/".
std::string FontsFolder();

// Table indexes of the kit's regular, bold and italic "system" faces.
struct SystemFontFaces {
  int regular;
  int bold;
  int italic;
};
SystemFontFaces SystemFontFacesFor(int32_t languageIndex);
// The family the kit is given for a font: the family fontconfig reads from
// the installed file, or the table's face name when the file cannot be read
// (the kit then falls back as it does for any face it cannot match).
std::string SystemFontFamily(int fontIndex);
// Anti-aliasing stays on unless a render option other than
// "text_anti_alias" or "taa" (case-sensitive) was given.
bool TextAntiAliasFor(const std::string& renderOption);
// A name in "font_update.txt" is taken only when it is a bare, safe file
// name ending in ".ttf".
bool IsFontUpdateName(const std::string& name);
