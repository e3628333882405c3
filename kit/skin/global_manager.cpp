/*
 * Keeps the kit's skin state in one function-local SkinState and serves it through GlobalManager's
 * static methods. Startup sets the resource root and theme path, resolves the three "system" faces
 * through fontconfig, clears the old styles, parses global.xml into font, colour and class tables,
 * then loads the language file. Each resource read first passes ResolveResourcePath, which
 * normalises the path and refuses any path outside the resource root. The read then goes to the
 * open zip archive, or to disk under diskRoot when no archive is open. Item skins and decoded
 * images stay cached until ClearSkinStyles runs from Startup, Shutdown or ReloadStyles.
 */
#include "kit/skin/global_manager.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <unordered_map>

#include "kit/draw/draw_settings.h"
#include "kit/skin/image_cache.h"
#include "kit/skin/skin_xml.h"
#include "kit/skin/zip_archive.h"
#include "platform/files.h"

namespace ui {

namespace {

// This face is used for each system slot that fontconfig cannot match or that was never set.
constexpr const char* kFallbackFace = "Arial";

// The field defaults apply until Startup replaces the paths.
struct SkinState {
  std::string resourceRoot = "resources/";
  std::string resourcePath = "resources/themes/default/";
  std::string language;
  std::string diskRoot;  // relative paths hang off the working folder (the executable's)
  CreateControlCallback createControl;
  std::unique_ptr<ZipArchive> archive;

  std::unordered_map<std::string, FontInfo> fonts;
  std::string defaultFontId;
  std::unordered_map<std::string, uint32_t> colors;
  std::unordered_map<std::string, AttributeList> classes;
  std::unordered_map<std::string, SkinNode> itemSkins;

  // In both arrays, index 0 is regular, 1 is bold and 2 is italic.
  std::string faceNames[3];  // regular, bold, italic as set
  std::string faces[3];      // as tested at start-up
  // SetSystemFontFamilies resets this flag, and GetFont's fallback then tests the faces again
  // lazily.
  bool facesTested = false;

  GlobalManager::ErrorReporter reporter;
  std::vector<Window*> windows;
};

SkinState& State() {
  static SkinState state;
  return state;
}

// For example, "themes\default" becomes "themes/default/". An empty path stays empty, so joining
// it adds nothing.
std::string AsFolder(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  if (!path.empty() && path.back() != '/') path.push_back('/');
  return path;
}

// The family fontconfig would give for name, when it really has that face.
std::string InstalledFamily(const std::string& name) {
  if (name.empty()) return {};
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  // FcFontMatch returns the closest installed font even when its family differs. The loops below
  // accept the match only when the name equals one of its family or full names, ignoring case.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string family;
  if (match != nullptr) {
    FcChar8* value = nullptr;
    for (const char* object : {FC_FAMILY, FC_FULLNAME}) {
      for (int i = 0; FcPatternGetString(match, object, i, &value) == FcResultMatch; ++i) {
        if (strcasecmp(reinterpret_cast<const char*>(value), name.c_str()) == 0) {
          FcChar8* first = nullptr;
          // When the name matched a full name, the match's first family is returned instead.
          if (FcPatternGetString(match, FC_FAMILY, 0, &first) == FcResultMatch) {
            family = reinterpret_cast<const char*>(first);
          }
          break;
        }
      }
      if (!family.empty()) break;
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return family;
}

void TestSystemFaces() {
  SkinState& s = State();
  for (int i = 0; i < 3; ++i) {
    const std::string family = InstalledFamily(s.faceNames[i]);
    // An empty or unmatched name leaves InstalledFamily empty, which selects the fallback face.
    s.faces[i] = family.empty() ? kFallbackFace : family;
  }
  s.facesTested = true;
}

std::optional<uint32_t> ParseColorValue(const std::string& value) {
  // Only the 9-character "#AARRGGBB" form is accepted. "#FF102030" yields 0xFF102030, and
  // "#102030" is refused.
  if (value.size() != 9 || value[0] != '#') return std::nullopt;
  uint32_t v = 0;
  for (size_t i = 1; i < value.size(); ++i) {
    const char c = value[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    // Each hex digit shifts in 4 bits, and the 8 digits fill exactly 32 bits.
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  return v;
}

void LoadGlobalXml() {
  SkinState& s = State();
  std::string bytes;
  // A missing global.xml is silent, but a present one that fails to parse is reported.
  if (!GlobalManager::GetResourceData(s.resourcePath + "global.xml", &bytes)) return;
  auto root = ParseSkinXml(bytes);
  if (!root) {
    GlobalManager::ReportError("Duilib", "Failed to load xml file " + s.resourcePath + "global.xml");
    return;
  }
  for (const SkinNode& node : root->children) {
    // Copying into a map lets operator[] read a missing attribute as an empty string. With
    // duplicate keys, the range constructor keeps the first.
    std::unordered_map<std::string, std::string> attrs(node.attributes.begin(), node.attributes.end());
    if (node.element == "Font") {
      FontInfo font;
      const std::string& name = attrs["name"];
      const std::vector<int> size = ParseIntList(attrs["size"]);
      // A missing or empty size, or one below 1 such as "0", becomes 1.
      font.size = std::max(1, size.empty() ? 0 : size[0]);
      font.bold = attrs["bold"] == "true";
      font.italic = attrs["italic"] == "true";
      font.underline = attrs["underline"] == "true";
      if (name == "system") {
        // Bold takes precedence over italic, so a bold italic system font uses the bold face.
        font.face = font.bold ? s.faces[1] : font.italic ? s.faces[2] : s.faces[0];
      } else {
        font.face = name;
      }
      const std::string id = attrs["id"];
      s.fonts[id] = font;
      // The first font becomes the default unless a later one has default="true", and the last
      // such font wins.
      if (attrs["default"] == "true" || s.defaultFontId.empty()) s.defaultFontId = id;
    } else if (node.element == "TextColor") {
      // An invalid value is skipped, and any earlier valid colour of that name stays.
      if (auto color = ParseColorValue(attrs["value"])) s.colors[attrs["name"]] = *color;
    } else if (node.element == "Class") {
      AttributeList list;
      for (const auto& [key, value] : node.attributes) {
        // Every attribute except name is kept, in document order.
        if (key != "name") list.emplace_back(key, value);
      }
      s.classes[attrs["name"]] = std::move(list);
    }
  }
}

void ClearSkinStyles() {
  SkinState& s = State();
  s.fonts.clear();
  s.defaultFontId.clear();
  s.colors.clear();
  s.classes.clear();
  s.itemSkins.clear();
  // Cached images are dropped too, so a reloaded theme does not draw the old theme's pictures.
  ImageCache::Clear();
}

bool HasControlCharacter(const std::string& text) {
  // Casting to unsigned lets bytes of UTF-8 sequences (0x80 and above) pass, while tab and newline
  // count as control characters.
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

}  // namespace

void GlobalManager::Startup(const std::string& resourceRoot, CreateControlCallback createControl, bool adaptDpi,
                            const std::string& theme, const std::string& language) {
  SkinState& s = State();
  s.resourceRoot = AsFolder(resourceRoot);
  s.resourcePath = s.resourceRoot + AsFolder(theme);
  s.language = language;
  s.createControl = std::move(createControl);
  (void)adaptDpi;  // the scale comes from SetDpiScale, which the window layer sets from the screen
  // Faces are tested before global.xml is read, so its "system" fonts resolve to installed
  // families.
  TestSystemFaces();
  ClearSkinStyles();
  LoadGlobalXml();
  // The language file hangs off the root, not the theme. When it is missing, the language table
  // ends up empty.
  MultiLanguage::LoadFromResource(s.resourceRoot + "lang/" + language + ".ini");
}

void GlobalManager::Shutdown() {
  ClearSkinStyles();
  MultiLanguage::Clear();
  CloseResZip();
  State().createControl = nullptr;
}

const std::string& GlobalManager::GetResourceRoot() { return State().resourceRoot; }
const std::string& GlobalManager::GetResourcePath() { return State().resourcePath; }
const std::string& GlobalManager::GetLanguage() { return State().language; }

bool GlobalManager::OpenResZip(const std::string& path, const std::string& /*password*/) {
  // The previous archive is closed even when the new one fails to open.
  CloseResZip();
  State().archive = ZipArchive::OpenFile(path);
  return State().archive != nullptr;
}

bool GlobalManager::OpenResZip(std::span<const unsigned char> data, const std::string& /*password*/) {
  CloseResZip();
  // The bytes are copied, so the caller's buffer need not outlive the archive.
  State().archive = ZipArchive::OpenMemory(std::vector<unsigned char>(data.begin(), data.end()));
  return State().archive != nullptr;
}

void GlobalManager::CloseResZip() { State().archive.reset(); }

bool GlobalManager::IsResZipOpen() { return State().archive != nullptr; }

std::optional<std::string> GlobalManager::ResolveResourcePath(const std::string& folder, const std::string& name) {
  if (name.empty() || HasControlCharacter(name) || HasControlCharacter(folder)) return std::nullopt;
  std::string relative = name;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  // A leading "/" or any ":" (a drive or scheme) marks an absolute path.
  if (relative.front() == '/' || relative.find(':') != std::string::npos) return std::nullopt;
  const std::string joined = AsFolder(folder) + relative;
  std::vector<std::string> parts;
  std::stringstream in(joined);
  std::string part;
  // For example, folder "resources/themes/default/" with name "..\x.png" gives the pieces
  // resources, themes and x.png, joined as "resources/themes/x.png". A ".." with no piece left
  // refuses the whole path.
  while (std::getline(in, part, '/')) {
    // The empty pieces that "//" or a trailing "/" produce are dropped along with ".".
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string result;
  for (const std::string& p : parts) result += (result.empty() ? "" : "/") + p;
  // Everything the kit reads lies strictly inside the resource root.
  const std::string& root = State().resourceRoot;
  // The root ends in "/" but the result never does, so "resources" alone is refused for its length
  // and "resourcesX/a" fails the prefix compare.
  if (result.size() <= root.size() || result.compare(0, root.size(), root) != 0) return std::nullopt;
  return result;
}

bool GlobalManager::GetResourceData(const std::string& resourcePath, std::string* out) {
  auto path = ResolveResourcePath("", resourcePath);
  if (!path) return false;
  SkinState& s = State();
  // With an archive open, the disk is never consulted, even for an entry the archive lacks.
  if (s.archive) return s.archive->ReadEntry(*path, out);
  return platform::ReadWholeFile(s.diskRoot + *path, *out);
}

bool GlobalManager::ResourceExists(const std::string& resourcePath) {
  auto path = ResolveResourcePath("", resourcePath);
  if (!path) return false;
  SkinState& s = State();
  if (s.archive) return s.archive->HasEntry(*path);
  return platform::CanOpenFileForReading(s.diskRoot + *path);
}

bool GlobalManager::ReadResourceFile(const std::string& themeRelativePath, std::string* out) {
  auto path = ResolveResourcePath(State().resourcePath, themeRelativePath);
  return path && GetResourceData(*path, out);
}

void GlobalManager::ReloadStyles(const std::string& resourcePath) {
  SkinState& s = State();
  // A non-empty path is taken relative to the resource root, like Startup's theme.
  if (!resourcePath.empty()) s.resourcePath = s.resourceRoot + AsFolder(resourcePath);
  ClearSkinStyles();
  LoadGlobalXml();
}

std::optional<uint32_t> GlobalManager::GetTextColor(const std::string& name) {
  auto it = State().colors.find(name);
  if (it == State().colors.end()) return std::nullopt;
  return it->second;
}

const FontInfo* GlobalManager::GetFont(const std::string& id) {
  SkinState& s = State();
  auto it = s.fonts.find(id);
  // An unknown or empty id falls back to the default font.
  if (it == s.fonts.end()) it = s.fonts.find(s.defaultFontId);
  if (it != s.fonts.end()) return &it->second;
  // No "global.xml": text still shows, in the regular face at 12 pixels.
  static FontInfo fallback;
  if (!s.facesTested) TestSystemFaces();
  // The face is refreshed on each call, so changed system families reach it; the size keeps
  // FontInfo's default of 12.
  fallback.face = s.faces[0];
  return &fallback;
}

const AttributeList* GlobalManager::GetClassAttributes(const std::string& name) {
  auto it = State().classes.find(name);
  return it == State().classes.end() ? nullptr : &it->second;
}

void GlobalManager::SetSystemFontFamilies(const std::string& regular, const std::string& bold,
                                          const std::string& italic) {
  SkinState& s = State();
  s.faceNames[0] = regular;
  s.faceNames[1] = bold;
  s.faceNames[2] = italic;
  s.facesTested = false;
}

// Drawing keeps these; the skin's state is where the launcher sets them.
void GlobalManager::SetTextAntialias(bool on) { DrawSettings::SetTextAntialias(on); }
bool GlobalManager::GetTextAntialias() { return DrawSettings::GetTextAntialias(); }

void GlobalManager::SetDpiScale(double scale) { DrawSettings::SetDpiScale(scale); }
double GlobalManager::GetDpiScale() { return DrawSettings::GetDpiScale(); }
int GlobalManager::Scale(int pixelsAt96Dpi) { return DrawSettings::Scale(pixelsAt96Dpi); }

std::optional<SkinNode> GlobalManager::LoadItemSkin(const std::string& xmlPath, std::string* resolved) {
  auto path = ResolveResourcePath(State().resourcePath, xmlPath);
  *resolved = path.value_or(xmlPath);
  std::string bytes;
  if (!path || !GetResourceData(*path, &bytes)) return std::nullopt;
  return ParseSkinXml(bytes);
}

const SkinNode* GlobalManager::CachedItemSkin(const std::string& xmlPath, std::string* resolved) {
  auto& cache = State().itemSkins;
  // The cache is keyed by the raw xmlPath, so spellings that resolve to the same file are cached
  // separately. Failed loads are not cached and are retried on the next call.
  auto it = cache.find(xmlPath);
  if (it == cache.end()) {
    auto root = LoadItemSkin(xmlPath, resolved);
    if (!root) return nullptr;
    // Node addresses in unordered_map survive later inserts, so returned pointers stay valid until
    // ClearSkinStyles.
    it = cache.emplace(xmlPath, std::move(*root)).first;
  }
  return &it->second;
}

const CreateControlCallback& GlobalManager::DefaultCreateControl() { return State().createControl; }

void GlobalManager::SetErrorReporter(ErrorReporter reporter) { State().reporter = std::move(reporter); }

void GlobalManager::ReportError(const std::string& title, const std::string& text) {
  if (State().reporter) {
    State().reporter(title, text);
  } else {
    // The title and text go in as %s arguments, so their contents are never read as a format.
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  }
}

void GlobalManager::AddWindow(Window* window) { State().windows.push_back(window); }

void GlobalManager::RemoveWindow(Window* window) {
  auto& windows = State().windows;
  // This removes every registration of the window, not just the first.
  windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}

const std::vector<Window*>& GlobalManager::Windows() { return State().windows; }

// The folder is normalised the same way as resource folders, because disk reads prefix it directly
// onto resolved paths.
void GlobalManager::SetDiskRootForTesting(const std::string& folder) { State().diskRoot = AsFolder(folder); }

}  // namespace ui
