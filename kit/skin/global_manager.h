// The kit's global skin state: the resource archive and the paths into it,
// the shared fonts, colours and classes of "global.xml", the language texts,
// DPI scaling and the building of item skins into boxes. Everything here is
// used on the UI thread only.
//
// Paths. A "resource path" is relative to the archive root (or, with no
// archive open, to the executable's folder): "resources/themes/default/main/
// skin.xml". "\" counts as "/", "./" and "../" steps are resolved, and a path
// that would step above the resource root ("resources/") is refused.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ui {

class Box;
class Control;
class Window;

// Makes a control for an element the kit does not know ("CefControl"); a
// null result skips the element and its children.
using CreateControlCallback = std::function<std::unique_ptr<Control>(const std::string& element)>;

// Attributes in document order, as written in a skin or a class.
using AttributeList = std::vector<std::pair<std::string, std::string>>;

struct FontInfo {
  std::string face;  // resolved family ("system" becomes the installed face)
  int size = 12;     // pixel height at 96 DPI
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

class GlobalManager {
 public:
  // resourceRoot "resources\", theme "themes\default": makes the theme folder
  // the resource path, tests the "system" faces once, reads "global.xml" and
  // the language file "<root>lang/<language>.ini". adaptDpi false keeps the
  // scale set with SetDpiScale (1 by default).
  static void Startup(const std::string& resourceRoot, CreateControlCallback createControl,
                      bool adaptDpi, const std::string& theme, const std::string& language);
  // Drops every skin state and closes the archive.
  static void Shutdown();

  // "resources/" and "resources/themes/default/".
  static const std::string& GetResourceRoot();
  static const std::string& GetResourcePath();
  static const std::string& GetLanguage();

  // The archive of all resource reads. Opening closes the one open before;
  // a failed opening leaves no archive (reads then go to the disk). The
  // memory form keeps its own copy of the bytes. The password must be empty
  // (encrypted archives are not supported).
  static bool OpenResZip(const std::string& path, const std::string& password = {});
  static bool OpenResZip(std::span<const unsigned char> data, const std::string& password = {});
  static void CloseResZip();
  static bool IsResZipOpen();

  // Joins a name onto a folder (both resource paths; "\" as "/"), resolving
  // "." and ".." steps; nullopt when the result leaves the resource root,
  // is absolute or holds a control character.
  static std::optional<std::string> ResolveResourcePath(const std::string& folder,
                                                        const std::string& name);
  // Whole entry at a resource path, from the archive or from the disk
  // under the executable's folder when no archive is open.
  static bool GetResourceData(const std::string& resourcePath, std::string* out);
  static bool ResourceExists(const std::string& resourcePath);
  // A path relative to the theme folder ("common_config.json").
  static bool ReadResourceFile(const std::string& themeRelativePath, std::string* out);

  // Drops fonts, colours, classes and cached images, reads "global.xml" again
  // and repaints every window; the language texts stay. An empty path keeps
  // the resource path. The callback, when given, runs afterwards.
  static void ReloadSkin(const std::string& resourcePath, std::function<void()> callback);

  // "global.xml" lookups. A colour is "#AARRGGBB"; the last definition wins.
  static std::optional<uint32_t> GetTextColor(const std::string& name);
  static const FontInfo* GetFont(const std::string& id);  // empty id: the default font
  static const AttributeList* GetClassAttributes(const std::string& name);

  // Faces for the fonts named "system" (set before Startup). Faces that
  // fontconfig cannot match, or that were never set, become "Arial".
  static void SetSystemFontFamilies(const std::string& regular, const std::string& bold,
                                    const std::string& italic);
  static void SetTextAntialias(bool on);
  static bool GetTextAntialias();

  static void SetDpiScale(double scale);
  static double GetDpiScale();
  static int Scale(int pixelsAt96Dpi);

  // Builds the item skin at a theme-relative path ("main/news_item.xml")
  // into box: the item root's attributes go to box, its children into it.
  // Image names inside resolve against the box's window skin folder. The
  // cached form parses each path once. False when the skin cannot be read.
  static bool FillBox(Box* box, const std::string& xmlPath, CreateControlCallback createControl = {});
  static bool FillBoxWithCache(Box* box, const std::string& xmlPath,
                               CreateControlCallback createControl = {});

  // Reports a skin that could not be loaded ("Failed to load xml file <path>",
  // title "Duilib"). The default writes to stderr; the window layer installs a
  // message box, tests a recorder. Never treated as a format.
  using ErrorReporter = std::function<void(const std::string& title, const std::string& text)>;
  static void SetErrorReporter(ErrorReporter reporter);
  static void ReportError(const std::string& title, const std::string& text);

  // Windows register themselves so that a reload repaints them.
  static void AddWindow(Window* window);
  static void RemoveWindow(Window* window);
  static const std::vector<Window*>& Windows();

  // Replaces the folder that disk reads hang off (the executable's folder by
  // default); for tests.
  static void SetDiskRootForTesting(const std::string& folder);
};

// The language texts, loaded from "<root>lang/<code>.ini" by Startup.
class MultiLanguage {
 public:
  // Empties the table, then reads every entry of the file's bytes.
  static void LoadFromText(const std::string& bytes);
  static bool LoadFromResource(const std::string& resourcePath);
  static void Clear();
  // The text of a key; empty when the loaded file lacks it.
  static std::string GetStringViaID(const std::string& id);
};

// One line of a language file: nullopt unless it is an entry (see
// multi_language.cpp for the rules). "\n" and "\r" in the text are decoded.
std::optional<std::pair<std::string, std::string>> ParseLanguageLine(const std::string& line);
// Replaces the first "%ls" or "%s" of text by value, literally; every other
// character stays as it is (texts are never formats).
std::string FillPlaceholder(const std::string& text, const std::string& value);

}  // namespace ui
