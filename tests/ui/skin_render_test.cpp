// Each window skin of the embedded archive, built and drawn headless into a
// PNG (under the build folder's "skin_renders"), with pixels checked at
// known controls.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "kit/ui/box.h"
#include "kit/ui/browser_placeholder.h"
#include "kit/ui/global_manager.h"
#include "kit/ui/headless.h"
#include "kit/ui/label.h"
#include "kit/ui/option.h"
#include "kit/ui/progress.h"
#include "kit/ui/window_impl_base.h"
#include "platform/resources.h"

namespace {

class SkinWindow : public ui::WindowImplBase {
 public:
  explicit SkinWindow(std::string folder) : folder_(std::move(folder)) {}
  std::string GetSkinFolder() override { return folder_; }
  std::string GetWindowClassName() const override { return folder_; }
  std::unique_ptr<ui::Control> CreateControl(const std::string& element) override {
    if (element == "CefControl") return std::make_unique<ui::BrowserPlaceholder>();
    return nullptr;
  }

 private:
  std::string folder_;
};

struct Rgb {
  int r, g, b;
};
Rgb Channels(uint32_t argb) { return {int(argb >> 16 & 0xff), int(argb >> 8 & 0xff), int(argb & 0xff)}; }

class SkinRender : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ui::GlobalManager::SetErrorReporter([](const std::string&, const std::string& text) {
      ADD_FAILURE() << text;
    });
    ui::GlobalManager::SetSystemFontFamilies("Noto Sans", "Noto Sans", "Noto Sans");
    auto archive = platform::FindResource("RESOURCES", 129);
    ASSERT_TRUE(ui::GlobalManager::OpenResZip(archive));
    ui::GlobalManager::Startup("resources\\", {}, false, "themes\\default", "vi");
    std::filesystem::create_directories(kRenders);
  }
  static void TearDownTestSuite() {
    ui::GlobalManager::Shutdown();
    ui::GlobalManager::SetErrorReporter({});
  }

  // Builds the window from its skin folder.
  std::unique_ptr<SkinWindow> Create(const std::string& folder) {
    auto window = std::make_unique<SkinWindow>(folder);
    EXPECT_TRUE(window->OnCreate()) << folder;
    return window;
  }
  // An item skin built into a new box of type T added to parent.
  template <typename T>
  T* Fill(ui::Box* parent, const std::string& skin) {
    auto item = std::make_unique<T>();
    T* raw = item.get();
    EXPECT_TRUE(parent->Add(std::move(item)));
    EXPECT_TRUE(ui::GlobalManager::FillBox(raw, skin)) << skin;
    return raw;
  }
  static void SetText(ui::Window* window, const std::string& name, const std::string& text) {
    auto* label = window->FindControlAs<ui::Label>(name);
    ASSERT_NE(label, nullptr) << name;
    label->SetText(text);
  }
  // A point a few pixels inside the left edge of a control, at mid height.
  static ui::UiPoint InsideLeft(ui::HeadlessDriver& driver, const std::string& name) {
    ui::UiRect rect = driver.GetPos(name);
    return {rect.left + 6, (rect.top + rect.bottom) / 2};
  }
  static Rgb PixelInsideLeft(ui::HeadlessDriver& driver, const std::string& name) {
    ui::UiPoint p = InsideLeft(driver, name);
    return Channels(driver.PixelAt(p.x, p.y));
  }

  static constexpr const char* kRenders = LAUNCHER_BINARY_DIR "/skin_renders";
};

TEST_F(SkinRender, MainWindow) {
  auto window = Create("main");
  SetText(window.get(), "text_version", "1.0.29");
  SetText(window.get(), "text_title_main", "HÀNH TRÌNH MỚI\nBẮT ĐẦU");
  SetText(window.get(), "text_title_sub", "Tập hợp đồng đội và lên đường tới miền biên giới");
  auto* button = window->FindControlAs<ui::Label>("btn_game");
  ASSERT_NE(button, nullptr);
  button->SetTextId("STRING_START_GAME");
  // The asset panel with its four pages, showing the download page.
  auto* assets = window->FindControlAs<ui::TabBox>("tab_assets");
  ASSERT_NE(assets, nullptr);
  for (const char* page : {"main/tab_asset_none.xml", "main/tab_asset_setup.xml",
                           "main/tab_asset_download.xml", "main/tab_asset_check.xml"}) {
    Fill<ui::ListContainerElement>(assets, page);
  }
  assets->SelectItem(2);
  SetText(window.get(), "text_download_info", "Đang tải tài nguyên trò chơi: 42.00% (1.05G/2.50G)");
  SetText(window.get(), "text_download_time", "Thời gian còn lại: 00:12:34");
  SetText(window.get(), "text_download_speed", "Tốc độ tải về: 12.30M/S");
  auto* progress = window->FindControlAs<ui::Progress>("progress");  // the download page's
  ASSERT_NE(progress, nullptr);
  progress->SetValue(42);
  // Two community links as the main window builds them.
  auto* links = window->FindControlAs<ui::Box>("jump_links");
  ASSERT_NE(links, nullptr);
  for (const char* service : {"facebook", "discord"}) {
    auto link = std::make_unique<ui::Button>();
    link->SetAttribute("width", "auto");
    link->SetAttribute("height", "auto");
    link->SetAttribute("valign", "center");
    link->SetAttribute("bkimage", std::string("../menu/img_icon_") + service + "_normal.png");
    links->Add(std::move(link));
  }

  ui::HeadlessDriver driver(window.get());
  driver.Render();
  ASSERT_TRUE(driver.SavePng(std::string(kRenders) + "/main.png"));

  EXPECT_EQ(driver.GetText("wnd_title"), "Vandrel");
  EXPECT_EQ(driver.GetText("btn_game"), "BẮT ĐẦU");
  Rgb game = PixelInsideLeft(driver, "btn_game");  // the yellow button image
  EXPECT_GT(game.r, 200);
  EXPECT_GT(game.g, 150);
  EXPECT_LT(game.b, 120);
  Rgb title = Channels(driver.PixelAt(400, 15));  // the darkened title bar
  EXPECT_LT(title.r + title.g + title.b, 90);
  Rgb links_ = Channels(driver.PixelAt(1300, 725));  // the link row over the background
  EXPECT_LT(links_.r + links_.g + links_.b, 120);
}

// The dialogs: the owner dimmed in "transbkblack", the panel in the middle,
// the confirming button drawn from its image.
TEST_F(SkinRender, Dialogs) {
  struct Dialog {
    const char* folder;
    const char* button;
    bool yellow;
  };
  for (const Dialog& d : {Dialog{"msgbox", "btn_yes", false}, Dialog{"optionsbox", "btn_ok", false},
                          Dialog{"setup", "btn_ok", true}, Dialog{"setting", "btn_confirm", false}}) {
    SCOPED_TRACE(d.folder);
    auto window = Create(d.folder);
    if (std::string(d.folder) == "msgbox") {
      SetText(window.get(), "title", "Cảnh báo");
      SetText(window.get(), "content", "Thoát trình khởi động sẽ làm gián đoạn quá trình tải về. Tiếp tục?");
      window->FindControlAs<ui::Label>("btn_no")->SetTextId("STRING_CANCEL");
      window->FindControlAs<ui::Label>("btn_yes")->SetTextId("STRING_CONFIRM");
    }
    if (std::string(d.folder) == "optionsbox") {
      window->FindControlAs<ui::Label>("content")->SetTextId("STRING_SHUT_OPTION_NOTICE");
      auto* options = window->FindControlAs<ui::Box>("option_vlist");
      for (const char* id : {"STRING_SHUT_OPTION_TRAYICON", "STRING_SHUT_OPTION_EXIT"}) {
        auto option = std::make_unique<ui::Option>();
        option->SetAttribute("group", "shutdown_options");
        option->SetClass("btn_radio");
        option->SetTextId(id);
        options->Add(std::move(option));
      }
      window->FindControlAs<ui::Label>("btn_ok")->SetTextId("STRING_CONFIRM");
    }
    if (std::string(d.folder) == "setup") {
      SetText(window.get(), "text_set_path", "/home/player/Vandrel");
      SetText(window.get(), "lable_need_space", "Dung lượng trống cần có: 12.50G");
      SetText(window.get(), "lable_free_space", "Dung lượng đĩa trống: 80.25G");
    }
    if (std::string(d.folder) == "setting") {
      auto* tabs = window->FindControlAs<ui::Box>("setting_btns");
      auto* pages = window->FindControlAs<ui::Box>("setting_pages");
      ASSERT_NE(tabs, nullptr);
      ASSERT_NE(pages, nullptr);
      const char* tabIds[] = {"STRING_TAB_NORMAL", "STRING_TAB_RESOURCE", "STRING_TAB_VERSION"};
      for (int i = 0; i < 3; ++i) {
        auto* tab = Fill<ui::ListContainerElement>(tabs, "setting/tab_label.xml");
        dynamic_cast<ui::Label*>(tab->GetItemAt(0))->SetTextId(tabIds[i]);
        Fill<ui::ListContainerElement>(pages, "setting/tab_page" + std::to_string(i) + ".xml");
      }
      SetText(window.get(), "label_launcher_version", "Phiên bản hiện tại: 1.0.29");
    }

    // Created over the main window, a dialog takes its size.
    window->Resize({1340, 750});
    ui::HeadlessDriver driver(window.get());
    driver.Render();
    ASSERT_TRUE(driver.SavePng(std::string(kRenders) + "/" + d.folder + ".png"));

    uint32_t dim = driver.PixelAt(30, 30);  // beside the panel: half-transparent black
    EXPECT_EQ(dim >> 24, 0x80u);
    EXPECT_EQ(dim & 0xffffff, 0u);
    ui::UiSize size = window->GetClientSize();
    Rgb panel = Channels(driver.PixelAt(size.cx / 2, (size.cy - window->GetAttributes().size.cy) / 2 + 4));
    EXPECT_GT(panel.r + panel.g + panel.b, 3 * 220) << "the panel's light background";
    if (std::string(d.folder) == "setting") {
      // Below the pages a 2 px line in "grayb4", then the two buttons 66 px
      // apart in the area that starts under the pages. The buttons and the
      // three gaps of the row are wider than the area, so the stretching
      // controls beside them take no width: 66 px before the pair, the rest
      // after it.
      const ui::UiRect pages = driver.GetPos("setting_pages");
      const ui::UiRect cancel = driver.GetPos("btn_cancel");
      const ui::UiRect confirm = driver.GetPos("btn_confirm");
      const int panelLeft = (size.cx - 844) / 2;
      const int areaLeft = panelLeft + 31 + 250;
      const int areaRight = panelLeft + 844 - 31 - 4;
      EXPECT_EQ(driver.PixelAt(areaLeft + 1, pages.bottom + 2), 0xffb4b4b4u);
      EXPECT_EQ(driver.PixelAt(areaRight - 1, pages.bottom + 3), 0xffb4b4b4u);
      EXPECT_NE(driver.PixelAt(areaLeft - 2, pages.bottom + 2), 0xffb4b4b4u);
      EXPECT_EQ(cancel.top, pages.bottom + 2 + 2 + 14);
      EXPECT_EQ(confirm.left - cancel.right, 66);
      EXPECT_EQ(cancel.left, areaLeft + 66);
      EXPECT_LE(confirm.right, areaRight);
      EXPECT_LE(confirm.bottom, (size.cy + 540) / 2 - 31 - 20) << "the button area keeps its bottom margin";
      EXPECT_EQ(driver.GetPos("wnd_title").left, panelLeft + 31 + 18);
      EXPECT_EQ(driver.GetPos("wnd_title").top, (size.cy - 540) / 2 + 31 + 19);
    }
    Rgb button = PixelInsideLeft(driver, d.button);
    if (d.yellow) {
      EXPECT_GT(button.r, 200);
      EXPECT_LT(button.b, 120);
    } else {
      EXPECT_GT(button.b, 150);
      EXPECT_LT(button.r, 100);
    }
  }
}

}  // namespace
