// The shipped skin archive: every image, font, colour, class and text that a
// skin or the page configuration names is in it, images have the sizes their
// names carry, the language files agree, and each window's skin holds the
// controls its code looks up.
#include <gtest/gtest.h>
#include <json/json.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "app/launcher_data.h"
#include "kit/skin/global_manager.h"
#include "kit/skin/zip_archive.h"
#include "platform/resources.h"

namespace {

// Root of the default theme inside the archive. Entry keys are full paths that start with it, and
// ResolveImage builds every image path on top of it, which is why it ends in "/".
const std::string kTheme = "resources/themes/default/";

// One row of expected text: the language-file key and the exact English and Vietnamese values,
// compared after ReadLanguageFile has parsed both files.
struct LanguageText {
  const char* key;
  const char* en;
  const char* vi;
};

// The texts every player sees, in both languages the launcher speaks.
const LanguageText kLanguageTable[] = {
    {"STRING_CONFIRM", "CONFIRM", "XÁC NHẬN"},
    {"STRING_CANCEL", "CANCEL", "HỦY"},
    {"STRING_NOTICE", "Warning", "Cảnh báo"},
    {"STRING_GAME_TITLE", "Vandrel", "Vandrel"},
    {"STRING_SELECT_PATH", "Select Directory", "Chọn thư mục"},
    {"STRING_GET_GAME", "DOWNLOAD", "TẢI XUỐNG"},
    {"STRING_SET_PATH", "Change Installation Path", "Đổi đường dẫn cài đặt"},
    {"STRING_DOWNLOAD_CONTINUE", "CONTINUE", "TIẾP TỤC"},
    {"STRING_DOWNLOAD_ASSET", "Downloading game resources: %ls", "Đang tải tài nguyên trò chơi: %ls"},
    {"STRING_DOWNLOAD_LAUNCHER", "Update Launcher: %ls", "Cập nhật trình khởi động: %ls"},
    {"STRING_DOWNLOAD_TIME", "Time remaining: %ls", "Thời gian còn lại: %ls"},
    {"STRING_DOWNLOAD_SPEED", "Download speed: %ls/S", "Tốc độ tải về: %ls/S"},
    {"STRING_CHECK_ASSET", "Check Resources", "Kiểm tra tài nguyên"},
    {"STRING_START_GAME", "START", "BẮT ĐẦU"},
    {"STRING_SETTING", "SETTINGS", "CÀI ĐẶT"},
    {"STRING_TAB_NORMAL", "General Settings", "Cài đặt chung"},
    {"STRING_TAB_RESOURCE", "Game Resources", "Tài nguyên trò chơi"},
    {"STRING_TAB_VERSION", "Version Info", "Thông tin phiên bản"},
    {"STRING_START_LABEL", "Startup Settings", "Cài đặt khi khởi động"},
    {"STRING_START_CHECKBOX", "Auto-launch", "Khởi động tự động"},
    {"STRING_SHUT_LABEL", "Close Settings", "Đóng cài đặt"},
    {"STRING_SHUT_OPTION_TRAYICON", "Minimize to system tray", "Thu nhỏ xuống khay hệ thống"},
    {"STRING_SHUT_OPTION_EXIT", "Exit Launcher", "Thoát trình khởi động"},
    {"STRING_SHUT_OPTION_NOTICE", "Click the Close button to:", "Nhấn nút Đóng để:"},
    {"STRING_DOWNLOAD_LIMIT", "Download Speed Limit", "Giới hạn tốc độ tải về"},
    {"STRING_DOWNLOAD_NOLIMIT", "No Limit", "Không hạn chế"},
    {"STRING_DOWNLOAD_LIMIT_TIP", "Download speed limit applies to both game downloads and game pre-downloads", "Giới hạn tốc độ tải về áp dụng cho cả tải trò chơi và tải trước trò chơi"},
    {"STRING_DOWNLOAD_LIMIT_SPEED_RANGE", "KB/S (100-10240)", "KB/S (100-10240)"},
    {"STRING_RESOURCE_LOCAL", "Local Files", "Tệp tại chỗ"},
    {"STRING_RESOURCE_LOCAL_TIP", "Navigate to the installation directory to launch the game", "Điều hướng đến thư mục cài đặt để khởi động trò chơi"},
    {"STRING_RESOURCE_FIND", "SEARCH", "TÌM KIẾM"},
    {"STRING_RESOURCE_DIR", "Current installation path", "Đường dẫn cài đặt hiện tại"},
    {"STRING_RESOURCE_REPAIR", "Repair Game", "Sửa trò chơi"},
    {"STRING_RESOURCE_ONCE_REPAIR", "REPAIR", "SỬA CHỮA"},
    {"STRING_VERSION_LABEL", "Current version: %s", "Phiên bản hiện tại: %s"},
    {"STRING_VERSION_LAUNCHER", "Launcher Version", "Phiên bản trình khởi động"},
    {"STRING_VERSION_LAUNCHER_UPDATE", "LAUNCHER UPDATE", "CẬP NHẬT TRÌNH KĐỘNG"},
    {"STRING_VERSION_GAME", "Game Version", "Phiên bản trò chơi"},
    {"STRING_VERSION_GAME_UPDATE", "GAME UPDATE", "CẬP NHẬT TRÒ CHƠI"},
    {"STRING_ABOUT", "About", "Giới thiệu"},
    {"STRING_AGREEMENT", "USER AGREEMENT", "THỎA THUẬN NGƯỜI DÙNG"},
    {"STRING_PRIVACY", "PRIVACY", "QUYỀN RIÊNG TƯ"},
    {"STRING_ERROR_NOTICE", "NOTICE", "LƯU Ý"},
    {"STRING_ERROR_INVALID_GAME_PATH", "Game resources not found. Please check file path, or download the newest game resources.", "Không tìm thấy tài nguyên trò chơi. Hãy kiểm tra đường dẫn tệp hoặc tải về tài nguyên trò chơi mới nhất."},
    {"STRING_ERROR_INVALID_DISKSPACE", "Unable to calculate available disk space. Select another directory.", "Không thể tính toán dung lượng còn trống. Chọn thư mục khác."},
    {"STRING_ERROR_GAME_CANNOT_RUN", "The game cannot be started from this directory. Select another directory.", "Không thể khởi động trò chơi từ thư mục này. Chọn thư mục khác."},
    {"STRING_ERROR_CHECK_GAME_FAILED", "File check failed, please try again.", "Kiểm tra tệp thất bại, hãy thử lại."},
    {"STRING_ERROR_UPDATE", "Update error. Please try again.", "Lỗi cập nhật, vui lòng thử lại."},
    {"STRING_UPDATE_NOTICE", "UPDATE NOTICE", "THÔNG BÁO CẬP NHẬT"},
    {"STRING_UPDATE_LAUNCHER", "A new version of the Launcher has been downloaded. Reset and update?", "Đã tải về một phiên bản trình khởi động mới. Cài lại và cập nhật?"},
    {"STRING_NOTIFYTRAY_OPEN", "Open main window", "Mở cửa sổ chính"},
    {"STRING_NOTIFYTRAY_EXIT", "Exit", "Thoát"},
    {"STRING_CLOSE_CONFIRM_FOR_DOWNLOAD", "Exiting the Launcher will interrupt your download. Proceed?", "Thoát trình khởi động sẽ làm gián đoạn quá trình tải về. Tiếp tục?"},
    {"STRING_INSTALL_GAME", "INSTALL VANDREL", "CÀI ĐẶT VANDREL"},
    {"STRING_INSTALL_DIRECTORY", "Installation Directory", "Thư mục cài đặt"},
    {"STRING_INSTALL_CHANGE", "CHANGE", "THAY ĐỔI"},
    {"STRING_INSTALL_NEED_SPACE", "Required disk space: %ls", "Dung lượng trống cần có: %ls"},
    {"STRING_INSTALL_FREE_SPACE", "Available disk space: %ls", "Dung lượng đĩa trống: %ls"},
    {"STRING_INSTALL_INSTALL", "INSTALL", "CÀI ĐẶT"},
};

// Attributes whose value names an image file. Any skin or global class attribute listed here goes
// through ExpectImage, so it must resolve to a PNG entry.
const char* const kImageAttributes[] = {
    "bkimage",          "normalimage",      "hotimage",         "pushedimage",
    "disabledimage",    "focusedimage",     "selectednormalimage", "thumbnormalimage",
    "thumbhotimage",    "bkhotimage",       "bknormalimage",
};
// Attributes whose value must be the name of a global TextColor, not a literal colour, because the
// tests look the value up in globals_->colours by name.
const char* const kColourAttributes[] = {
    "bkcolor",         "normaltextcolor", "hottextcolor", "pushedtextcolor", "disabledtextcolor",
    "hotcolor",        "pushedcolor",     "selectednormalcolor", "progresscolor",
};
// The only element names a skin may use; EverySkinNamesOnlyWhatExists fails on any other element
// at any depth.
const char* const kElements[] = {
    "Window",   "Box",      "VBox",     "HBox",     "VListBox", "TabBox",
    "Control",  "Label",    "Button",   "CheckBox", "Option",   "Progress",
    "RichEdit", "ListContainerElement", "CefControl",
};

// Works for the C arrays above and for std::vector through std::begin and std::end. Each element
// is compared with the std::string, so const char* entries compare by text, not by pointer.
bool Contains(const auto& list, const std::string& value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

// Entry name of an image named in a skin of folder (theme-relative, ends in
// "/"): "\" as "/", "." and ".." resolved; empty when it leaves the theme.
std::string ResolveImage(const std::string& folder, std::string name) {
  // Skins may write "\" separators, so they are turned into "/" before splitting.
  std::replace(name.begin(), name.end(), '\\', '/');
  std::vector<std::string> parts;
  // The folder is joined in front so ".." can climb out of it: folder "main/" and name
  // "..\menu\a.png" give "main/../menu/a.png".
  std::stringstream in(folder + name);
  for (std::string part; std::getline(in, part, '/');) {
    // Empty parts from "//" or a leading "/" are dropped, and so are "." parts, so a leading slash
    // still stays inside the theme.
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." with nothing left to pop would leave the theme root; the empty result then fails
      // the Has check in ExpectImage.
      if (parts.empty()) return {};
      parts.pop_back();
    } else {
      parts.push_back(part);
    }
  }
  std::string path = kTheme;
  // The parts are joined with "/" after kTheme. The example above leaves parts {menu, a.png},
  // which gives "resources/themes/default/menu/a.png".
  for (size_t i = 0; i < parts.size(); ++i) path += (i ? "/" : "") + parts[i];
  return path;
}

// The file of an image attribute: a bare name or the "file='...'" pair.
std::string ImageFile(const std::string& value) {
  // Static, so the pattern is compiled once for all calls.
  static const std::regex file("file='([^']*)'");
  std::smatch match;
  if (std::regex_search(value, match, file)) return match[1];
  // With no file='...' pair, a value without "=" is itself the file name. A value made only of
  // other pairs, such as "x='1'", gives the empty string, which ExpectImage rejects.
  return value.find('=') == std::string::npos ? value : std::string();
}

// Reads the size from the PNG header. After the 8-byte signature come a 4-byte chunk length and a
// 4-byte type, so the first chunk's width and height sit at offsets 16 and 20, and 24 bytes is the
// least that holds both. Returns false on shorter data or a wrong signature, leaving width and
// height unchanged.
bool PngSize(const std::string& png, int& width, int& height) {
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
  // Big-endian read. Each char is cast to uint8_t before shifting, so bytes of 0x80 and above do
  // not sign-extend into the higher bits.
  auto be32 = [&](size_t at) {
    return int((uint8_t(png[at]) << 24) | (uint8_t(png[at + 1]) << 16) |
               (uint8_t(png[at + 2]) << 8) | uint8_t(png[at + 3]));
  };
  width = be32(16);
  height = be32(20);
  return true;
}

// The entries of a language file, read line by line as the kit reads them.
std::map<std::string, std::string> ReadLanguageFile(const std::string& bytes) {
  // A later line with the same key overwrites the earlier one, so a repeated key counts once and
  // keeps its last text.
  std::map<std::string, std::string> texts;
  std::stringstream in(bytes);
  for (std::string line; std::getline(in, line);) {
    // Lines for which ParseLanguageLine yields nothing fail the if and are skipped.
    if (auto entry = ui::ParseLanguageLine(line)) texts[entry->first] = entry->second;
  }
  return texts;
}

// Visits every element below and including root.
void ForEachElement(const tinyxml2::XMLElement* root,
                    const std::function<void(const tinyxml2::XMLElement*)>& visit) {
  // Pre-order: the element is visited before its children, and the recursion depth equals the XML
  // nesting depth.
  visit(root);
  for (auto* child = root->FirstChildElement(); child; child = child->NextSiblingElement()) {
    ForEachElement(child, visit);
  }
}

// Suite fixture. The archive is read and global.xml is parsed once, and the results sit in static
// pointers that every test reads.
class ShippedSkin : public testing::Test {
 protected:
  // Runs once before the first test. A fatal assertion here returns from this function early, so
  // the steps after it are skipped.
  static void SetUpTestSuite() {
    // The archive exactly as the executable carries it.
    auto embedded = platform::FindResource("RESOURCES", 129);
    // The resource bytes are copied into a vector for OpenMemory.
    auto archive = ui::ZipArchive::OpenMemory({embedded.begin(), embedded.end()});
    ASSERT_NE(archive, nullptr);
    // Heap-allocated so the data lives from suite setup until TearDownTestSuite deletes it.
    entries_ = new std::map<std::string, std::string>;
    for (const std::string& name : archive->EntryNames()) {
      // operator[] creates the map slot and ReadEntry writes the entry's bytes straight into it. A
      // failed read reports the entry's name.
      ASSERT_TRUE(archive->ReadEntry(name, &(*entries_)[name])) << name;
    }
    tinyxml2::XMLDocument global;
    // Entry gives "" for a missing global.xml, so Parse reports an error instead of yielding an
    // empty style set.
    ASSERT_EQ(global.Parse(Entry(kTheme + "global.xml").c_str()), tinyxml2::XML_SUCCESS);
    globals_ = new Globals;
    // Only direct children of the root are read; nested elements are ignored.
    for (auto* e = global.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement()) {
      std::string kind = e->Name();
      if (kind == "Font") globals_->fonts.push_back(e->Attribute("id"));
      // A second TextColor with the same name replaces the stored value, while the next line still
      // counts both.
      if (kind == "TextColor") globals_->colours[e->Attribute("name")] = e->Attribute("value");
      // Counts every TextColor element, so colourLines minus colours.size() is the number of
      // repeated colour names.
      if (kind == "TextColor") ++globals_->colourLines;
      if (kind == "Class") {
        // Classes are keyed by their name attribute. The stored map also holds "name" itself,
        // which none of the checked attribute lists contain.
        auto& attributes = globals_->classes[e->Attribute("name")];
        for (auto* a = e->FirstAttribute(); a; a = a->Next()) attributes[a->Name()] = a->Value();
      }
    }
  }
  // Frees what SetUpTestSuite allocated; the pointers are not used after this.
  static void TearDownTestSuite() {
    delete entries_;
    delete globals_;
  }

  // A missing entry reads as "", so callers that must tell missing from empty use Has.
  static std::string Entry(const std::string& name) {
    auto it = entries_->find(name);
    return it == entries_->end() ? std::string() : it->second;
  }
  static bool Has(const std::string& name) { return entries_->count(name) != 0; }

  // An image named in a skin of folder exists, and has the size its name
  // carries ("..._322x94_...").
  static void ExpectImage(const std::string& folder, const std::string& value,
                          const std::string& where) {
    // An ASSERT that fails here returns only from this helper. The calling test records the
    // failure and goes on to its next image.
    std::string file = ImageFile(value);
    ASSERT_FALSE(file.empty()) << where << ": " << value;
    // Folder "main/" and file "x.png" give the entry "resources/themes/default/main/x.png".
    std::string entry = ResolveImage(folder, file);
    ASSERT_TRUE(Has(entry)) << where << ": " << value << " -> " << entry;
    int width = 0, height = 0;
    ASSERT_TRUE(PngSize(Entry(entry), width, height)) << entry;
    // Matches "_WxH" followed by "_" or ".": "bg_322x94_hot.png" and "bg_322x94.png" both give 322
    // and 94. Names without this pattern are checked only for existence and PNG form.
    static const std::regex sized("_(\\d+)x(\\d+)[_.]");
    std::smatch match;
    if (std::regex_search(file, match, sized)) {
      EXPECT_EQ(width, std::stoi(match[1])) << entry;
      EXPECT_EQ(height, std::stoi(match[2])) << entry;
    }
  }

  // What global.xml declares. fonts keeps duplicates in file order, colours maps each name to its
  // last value, colourLines counts TextColor elements, and classes maps each class name to all its
  // attributes.
  struct Globals {
    std::vector<std::string> fonts;
    std::map<std::string, std::string> colours;
    int colourLines = 0;
    std::map<std::string, std::map<std::string, std::string>> classes;
  };
  static std::map<std::string, std::string>* entries_;
  static Globals* globals_;
};

// Stays null until SetUpTestSuite runs.
std::map<std::string, std::string>* ShippedSkin::entries_ = nullptr;
ShippedSkin::Globals* ShippedSkin::globals_ = nullptr;

// The archive embedded in the binary must equal the zip the build wrote, byte for byte, so the
// checks on the embedded copy also cover the built file.
TEST_F(ShippedSkin, EmbeddedArchiveIsTheBuiltOne) {
  auto embedded = platform::FindResource("RESOURCES", 129);
  std::string file;
  ASSERT_FALSE(embedded.empty());
  // LAUNCHER_BINARY_DIR is a string literal, joined with the suffix at compile time.
  FILE* f = std::fopen(LAUNCHER_BINARY_DIR "/skin/resources.zip", "rb");
  ASSERT_NE(f, nullptr);
  char buffer[65536];
  // Reads 64 KiB at a time until fread returns 0, at end of file or on error.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) file.append(buffer, n);
  std::fclose(f);
  // EXPECT_TRUE on the comparison prints only the expression on failure, not both archives.
  EXPECT_TRUE(std::string(embedded.begin(), embedded.end()) == file);
  // rfind(prefix, 0) can only match at position 0, so this checks that every entry name starts
  // with "resources/".
  for (const auto& [name, data] : *entries_) EXPECT_EQ(name.rfind("resources/", 0), 0u) << name;
}

TEST_F(ShippedSkin, GlobalStylesAreComplete) {
  std::vector<std::string> fonts;
  // The plain fonts include size 17, which the bold and underline families lack. That gives 12
  // plain, 11 bold, 11 underline and one bold-underline: 35 ids in all.
  for (int size : {12, 14, 16, 17, 18, 20, 22, 24, 28, 30, 56, 64}) fonts.push_back("system_" + std::to_string(size));
  for (const char* kind : {"system_bold_", "system_underline_"})
    for (int size : {12, 14, 16, 18, 20, 22, 24, 28, 30, 56, 64}) fonts.push_back(kind + std::to_string(size));
  fonts.push_back("system_bold_underline_18");
  // Both lists are sorted so that their order in global.xml does not matter, but a repeated id
  // still makes the vectors differ.
  std::vector<std::string> shipped = globals_->fonts;
  std::sort(fonts.begin(), fonts.end());
  std::sort(shipped.begin(), shipped.end());
  EXPECT_EQ(shipped, fonts);

  // There are 51 TextColor elements but only 50 distinct names, so exactly one name appears twice.
  EXPECT_EQ(globals_->colourLines, 51);
  EXPECT_EQ(globals_->colours.size(), 50u);
  EXPECT_EQ(globals_->colours["blue"], "#ff006DD9");  // the later of its two definitions
  EXPECT_EQ(globals_->colours["transbkblack"], "#80000000");

  // Only the class names are compared here; each class's attributes are checked in the loop below.
  std::set<std::string> classes;
  for (const auto& [name, attributes] : globals_->classes) classes.insert(name);
  EXPECT_EQ(classes, (std::set<std::string>{"caption", "btn_continue", "btn_pause", "btn_close",
                                            "progress_white", "btn_radio", "btn_check",
                                            "vscrollbar", "hscrollbar", "font_title"}));
  // Class images resolve against the skin folder of the window that uses them.
  for (const auto& [name, attributes] : globals_->classes) {
    for (const auto& [attribute, value] : attributes) {
      if (Contains(kImageAttributes, attribute)) {
        ExpectImage("main/", value, "class " + name);
      }
      if (attribute == "font") {
        EXPECT_TRUE(Contains(globals_->fonts, value)) << name;
      }
      if (Contains(kColourAttributes, attribute)) {
        // Colour attributes of a class must name a declared TextColor, just as they must in skins.
        EXPECT_TRUE(globals_->colours.count(value)) << name;
      }
    }
  }
}

// Parses the vi and en files, checks that every language file has vi's key set, then checks the
// table's texts in both languages.
TEST_F(ShippedSkin, LanguageFilesShareOneKeySetAndCarryTheTexts) {
  std::map<std::string, std::string> vi = ReadLanguageFile(Entry("resources/lang/vi.ini"));
  std::map<std::string, std::string> en = ReadLanguageFile(Entry("resources/lang/en.ini"));
  // The vi file fixes the expected key count at 63 distinct keys.
  ASSERT_EQ(vi.size(), 63u);
  for (const char* code : kLanguageCodes) {
    std::string name = std::string("resources/lang/") + code + ".ini";
    ASSERT_TRUE(Has(name)) << name;
    EXPECT_NE(Entry(name).compare(0, 3, "\xEF\xBB\xBF"), 0) << name << " starts with a byte-order mark";
    // Keys are compared as sets, so order and texts do not matter, only that no language lacks a
    // key or adds one.
    auto texts = ReadLanguageFile(Entry(name));
    std::set<std::string> keys, viKeys;
    for (const auto& [key, text] : texts) keys.insert(key);
    for (const auto& [key, text] : vi) viKeys.insert(key);
    EXPECT_EQ(keys, viKeys) << name;
  }
  // operator[] inserts "" for a missing key, so an absent key fails as an empty-text mismatch.
  // These inserts come after the size and key-set checks, so they cannot affect them.
  for (const LanguageText& row : kLanguageTable) {
    EXPECT_EQ(vi[row.key], row.vi) << row.key;
    EXPECT_EQ(en[row.key], row.en) << row.key;
  }
  // STRING_COPYRIGHT is not in kLanguageTable; only its presence with some text is required.
  EXPECT_FALSE(vi["STRING_COPYRIGHT"].empty());
  // This key must stay absent from the vi file.
  EXPECT_EQ(vi.count("STRING_RESOURCE_REPAIR_TIP"), 0u);
}

// Parses every skin XML under the theme except global.xml, and checks each attribute that names an
// image, font, colour, class or text against the archive and global.xml.
TEST_F(ShippedSkin, EverySkinNamesOnlyWhatExists) {
  auto vi = ReadLanguageFile(Entry("resources/lang/vi.ini"));
  int skins = 0;
  for (const auto& [name, bytes] : *entries_) {
    // The length check guards the suffix compare against names shorter than ".xml".
    if (name.rfind(kTheme, 0) != 0 || name.size() < 4 || name.compare(name.size() - 4, 4, ".xml") != 0 ||
        name == kTheme + "global.xml")
      continue;
    ++skins;
    // "resources/themes/default/setting/tab_page0.xml" gives "setting/tab_page0.xml" and folder
    // "setting/". A file directly in the theme has no "/": rfind returns npos, npos + 1 wraps to
    // 0, and the folder is "".
    std::string relative = name.substr(kTheme.size());
    std::string folder = relative.substr(0, relative.rfind('/') + 1);
    tinyxml2::XMLDocument doc;
    // The explicit size limits parsing to the entry's bytes.
    ASSERT_EQ(doc.Parse(bytes.c_str(), bytes.size()), tinyxml2::XML_SUCCESS) << name;
    // Every skin, item skins included, must have Window as its root element.
    ASSERT_STREQ(doc.RootElement()->Name(), "Window") << name;
    ForEachElement(doc.RootElement(), [&](const tinyxml2::XMLElement* e) {
      std::string where = name + " <" + e->Name() + ">";
      EXPECT_TRUE(Contains(kElements, std::string(e->Name()))) << where;
      for (const auto* a = e->FirstAttribute(); a; a = a->Next()) {
        std::string attribute = a->Name(), value = a->Value();
        if (Contains(kImageAttributes, attribute)) {
          ExpectImage(folder, value, where);
        }
        if (attribute == "font") {
          EXPECT_TRUE(Contains(globals_->fonts, value)) << where << " " << value;
        }
        if (Contains(kColourAttributes, attribute)) {
          EXPECT_TRUE(globals_->colours.count(value)) << where << " " << value;
        }
        if (attribute == "class") {
          EXPECT_TRUE(globals_->classes.count(value)) << where << " " << value;
        }
        // A textid must name a key of the vi language file.
        if (attribute == "textid") {
          EXPECT_TRUE(vi.count(value)) << where << " " << value;
        }
      }
    });
  }
  // 18 skin files in all besides global.xml, so adding or removing a skin changes this count.
  EXPECT_EQ(skins, 5 + 9 + 4);
}

// Each dialog's panel background is as large as the panel it fills.
TEST_F(ShippedSkin, WindowBackgroundsFitTheirWindows) {
  // Each folder's skin.xml size attribute, given as the exact "width,height" text.
  const std::pair<const char*, const char*> windows[] = {
      {"main", "1340,750"}, {"msgbox", "504,320"}, {"optionsbox", "504,320"},
      {"setting", "844,540"}, {"setup", "584,420"}};
  for (const auto& [folder, size] : windows) {
    tinyxml2::XMLDocument doc;
    std::string skin = Entry(kTheme + folder + "/skin.xml");
    ASSERT_EQ(doc.Parse(skin.c_str()), tinyxml2::XML_SUCCESS) << folder;
    // The text must match exactly, so a space after the comma would fail.
    EXPECT_STREQ(doc.RootElement()->Attribute("size"), size) << folder;
    int width = 0, height = 0;
    ASSERT_TRUE(PngSize(Entry(kTheme + folder + "/bg.png"), width, height)) << folder;
    // The background PNG's header size, formatted the same way, must equal the size attribute.
    EXPECT_EQ(std::to_string(width) + "," + std::to_string(height), size) << folder;
  }
  int width = 0, height = 0;
  ASSERT_TRUE(PngSize(Entry(kTheme + "main/img_icon_VN18Limit.png"), width, height));
  // width * 1000 + height packs both into one number as long as the height stays below 1000: 180 *
  // 1000 + 60 = 180060 means 180x60, and 224070 below means 224x70.
  EXPECT_EQ(width * 1000 + height, 180060);
  ASSERT_TRUE(PngSize(Entry(kTheme + "main/img_Tessaro_logo.png"), width, height));
  EXPECT_EQ(width * 1000 + height, 224070);
}

// The controls each window's code looks up, with the element it expects.
TEST_F(ShippedSkin, WindowsFindTheirNamedControls) {
  // One expected control: the skin file, the name attribute the window code finds it by, and its
  // element name.
  struct Named {
    const char* skin;
    const char* name;
    const char* element;
  };
  const Named named[] = {
      {"main/skin.xml", "wnd_title", "Label"},          {"main/skin.xml", "text_version", "Label"},
      {"main/skin.xml", "btn_settings", "Button"},      {"main/skin.xml", "minbtn", "Button"},
      {"main/skin.xml", "btn_close", "Button"},         {"main/skin.xml", "text_title_main", "Label"},
      {"main/skin.xml", "text_title_sub", "Label"},     {"main/skin.xml", "webview", "CefControl"},
      {"main/skin.xml", "webview_debug", "CefControl"}, {"main/skin.xml", "tab_assets", "TabBox"},
      {"main/skin.xml", "btn_game", "Button"},          {"main/skin.xml", "jump_links", "HBox"},
      {"main/scroll_dot.xml", "btn_dot", "Control"},    {"main/scroll_page.xml", "bk_image", "Control"},
      {"main/tab_label.xml", "tab_name", "Label"},      {"main/tab_label.xml", "tab_line", "Control"},
      {"main/news_item.xml", "news_content", "Label"},  {"main/news_item.xml", "news_date", "Label"},
      {"main/tab_asset_setup.xml", "text_set_path", "Label"},
      {"main/tab_asset_setup.xml", "btn_set_path", "Button"},
      {"main/tab_asset_download.xml", "text_download_info", "Label"},
      {"main/tab_asset_download.xml", "text_download_time", "Label"},
      {"main/tab_asset_download.xml", "text_download_speed", "Label"},
      {"main/tab_asset_download.xml", "progress", "Progress"},
      {"main/tab_asset_download.xml", "btn_download_ctrl", "Button"},
      {"main/tab_asset_check.xml", "text_check_asset", "Label"},
      {"main/tab_asset_check.xml", "progress", "Progress"},
      {"msgbox/skin.xml", "title", "Label"},            {"msgbox/skin.xml", "content", "Label"},
      {"msgbox/skin.xml", "btn_no", "Button"},          {"msgbox/skin.xml", "btn_yes", "Button"},
      {"optionsbox/skin.xml", "content", "Label"},      {"optionsbox/skin.xml", "option_vlist", "VBox"},
      {"optionsbox/skin.xml", "btn_ok", "Button"},
      {"setup/skin.xml", "btn_close", "Button"},        {"setup/skin.xml", "text_set_path", "Label"},
      {"setup/skin.xml", "btn_change", "Button"},       {"setup/skin.xml", "lable_need_space", "Label"},
      {"setup/skin.xml", "lable_free_space", "Label"},  {"setup/skin.xml", "btn_ok", "Button"},
      {"setting/skin.xml", "wnd_title", "Label"},       {"setting/skin.xml", "btn_close", "Button"},
      {"setting/skin.xml", "setting_btns", "VListBox"}, {"setting/skin.xml", "setting_pages", "VListBox"},
      {"setting/skin.xml", "btn_cancel", "Button"},     {"setting/skin.xml", "btn_confirm", "Button"},
      {"setting/tab_label.xml", "tab_name", "Label"},
      {"setting/tab_page0.xml", "checkbox_start", "CheckBox"},
      {"setting/tab_page0.xml", "option_trayicon", "Option"},
      {"setting/tab_page0.xml", "option_exit", "Option"},
      {"setting/tab_page0.xml", "speed_tip", "Control"},
      {"setting/tab_page0.xml", "option_nolimit_speed", "Option"},
      {"setting/tab_page0.xml", "option_limit_speed", "Option"},
      {"setting/tab_page0.xml", "text_speed", "RichEdit"},
      {"setting/tab_page1.xml", "local_tip", "Control"},
      {"setting/tab_page1.xml", "btn_find_game", "Button"},
      {"setting/tab_page1.xml", "text_game_path", "Label"},
      {"setting/tab_page1.xml", "btn_repair_game", "Button"},
      {"setting/tab_page2.xml", "btn_launcher_update", "Button"},
      {"setting/tab_page2.xml", "label_launcher_version", "Label"},
      {"setting/tab_page2.xml", "btn_game_update", "Button"},
      {"setting/tab_page2.xml", "label_game_version", "Label"},
      {"setting/tab_page2.xml", "btn_agreement", "Button"},
      {"setting/tab_page2.xml", "btn_privacy", "Button"},
  };
  // Each row parses its skin afresh; no document is shared between rows.
  for (const Named& n : named) {
    std::string bytes = Entry(kTheme + n.skin);
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(bytes.c_str(), bytes.size()), tinyxml2::XML_SUCCESS) << n.skin;
    int found = 0;
    ForEachElement(doc.RootElement(), [&](const tinyxml2::XMLElement* e) {
      // tinyxml2's Attribute(name, value) returns non-null only when the attribute exists with
      // exactly that value.
      if (e->Attribute("name", n.name)) {
        ++found;
        // The element kind is checked on every match, so a wrong kind fails even when the name is
        // unique.
        EXPECT_STREQ(e->Name(), n.element) << n.skin << " " << n.name;
      }
    });
    // There must be exactly one match in the whole file, so a missing name and a duplicated name
    // both fail.
    EXPECT_EQ(found, 1) << n.skin << " " << n.name;
  }
}

// Checks common_config.json: titles for each language code, link counts, https links, and forum
// icons that resolve to images in the archive.
TEST_F(ShippedSkin, PageConfigurationNamesShippedIcons) {
  Json::Value root;
  std::string text = Entry(kTheme + "common_config.json");
  Json::CharReaderBuilder builder;
  // newCharReader returns an owned pointer, so it is held in a unique_ptr.
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  // Passing nullptr for the error string discards parse messages; only success is asserted.
  ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, nullptr));
  for (const char* code : kLanguageCodes) {
    // Indexing a non-const Json::Value inserts null members for missing keys, and these then fail
    // isString.
    EXPECT_TRUE(root["Titles"][code]["title_main"].isString()) << code;
    EXPECT_TRUE(root["Titles"][code]["title_sub"].isString()) << code;
  }
  // On an object, size() is the member count, so Privacy and Service must carry 6 keys and Forum
  // 11.
  EXPECT_EQ(root["Privacy"].size(), 6u);
  EXPECT_EQ(root["Service"].size(), 6u);
  EXPECT_EQ(root["Forum"].size(), 11u);
  for (const char* code : {"en", "vi"}) {
    // A missing member reads as "" through asString, so rfind gives npos and the check fails.
    EXPECT_EQ(root["Privacy"][code].asString().rfind("https://", 0), 0u) << code;
    EXPECT_EQ(root["Service"][code].asString().rfind("https://", 0), 0u) << code;
    EXPECT_FALSE(root["Forum"][code].empty()) << code;
  }
  // Covers every Forum language, not only en and vi.
  for (const auto& code : root["Forum"].getMemberNames()) {
    for (const auto& link : root["Forum"][code]) {
      std::string where = "Forum " + code + " " + link["name"].asString();
      EXPECT_EQ(link["url"].asString().rfind("https://", 0), 0u) << where;
      // NormalImage must start with "../menu/" so that, resolved from "main/", it lands in the
      // theme's menu folder. HotImage is checked only through ExpectImage.
      EXPECT_EQ(link["NormalImage"].asString().rfind("../menu/", 0), 0u) << where;
      ExpectImage("main/", link["NormalImage"].asString(), where);
      ExpectImage("main/", link["HotImage"].asString(), where);
    }
  }
}

// Images the archive carries for every window, including those only code or
// a language variant reaches.
TEST_F(ShippedSkin, CarriesTheSharedAndVariantImages) {
  // These public images are checked only for existence, not for size.
  for (const char* name : {"bk_shadow.png", "img_vscrollbar_bk_normal.png", "img_hscrollbar_bk_normal.png",
                           "img_btn_Play_normal.png", "img_btn_Pause_normal.png", "img_caption.png"})
    EXPECT_TRUE(Has(kTheme + "public/" + name)) << name;
  for (const char* code : {"en", "ja", "zh_CN", "zh_TW"})
    EXPECT_TRUE(Has(kTheme + "main/img_logo_" + code + ".png")) << code;
  // No vi logo may be present.
  EXPECT_FALSE(Has(kTheme + "main/img_logo_vi.png"));
  // 13 services with two looks each: 26 menu icons must exist.
  for (const char* service : {"Bahamut", "Instagram", "Reddit", "appmedia", "cafenaver", "discord",
                              "facebook", "facebookgroup", "faq", "mycard", "twitter", "vk", "youtube"})
    for (const char* look : {"_normal.png", "_hovered.png"})
      EXPECT_TRUE(Has(kTheme + "menu/img_icon_" + service + look)) << service << look;
}

}  // namespace
