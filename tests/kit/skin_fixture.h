// A skin on disk for kit tests: a temporary resource root with a
// "global.xml", a window skin folder "test" and a window class that builds
// from it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/controls/browser_placeholder.h"
#include "kit/skin/global_manager.h"
#include "kit/headless/headless.h"
#include "kit/windows/window_impl_base.h"
#include "tests/support/kit_files.h"

namespace kit_test {

// The global.xml every SkinTest starts from. system_12 is the default font. "blue" is defined
// twice so a test can check that the later value wins. "big" and "progress_white" are classes used
// by the styles tests, and the reload test rewrites red's value text.
inline const char kGlobalXml[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Global>
  <Font id="system_12" name="system" size="12" default="true"/>
  <Font id="system_bold_20" name="system" size="20" bold="true"/>
  <TextColor name="white" value="#ffffffff"/>
  <TextColor name="blue" value="#ff6783be"/>
  <TextColor name="red" value="#ffff0000"/>
  <TextColor name="blue" value="#ff006DD9"/>
  <TextColor name="textdefaultcolor" value="#ff333333"/>
  <TextColor name="bk_progress" value="#ff00ff00"/>
  <Class name="big" width="80" height="30" bkcolor="red"/>
  <Class name="progress_white" valign="center" _value="40" height="3" width="stretch" hor="true" max="100" min="0" bkcolor="white" progresscolor="blue"/>
</Global>
)";

// Window built from test/<skinFile>. Each element name the builder asks about is logged in asked.
// Only CefControl gets a control back, and the others get null.
class TestWindow : public ui::WindowImplBase {
 public:
  std::string GetSkinFolder() override { return "test"; }
  std::string GetSkinFile() override { return skinFile; }
  std::string GetWindowClassName() const override { return "TestWindow"; }
  // Returning null for an element leaves it and its children out of the tree, as the
  // unknown-elements test checks.
  std::unique_ptr<ui::Control> CreateControl(const std::string& element) override {
    asked.push_back(element);
    if (element == "CefControl") return std::make_unique<ui::BrowserPlaceholder>();
    return nullptr;
  }
  // Counts calls; the broken-skin test shows it is called even when loading fails.
  void InitWindow() override { ++initCount; }

  std::string skinFile = "skin.xml";
  std::vector<std::string> asked;
  int initCount = 0;
};

// Each test gets a fresh temporary folder as the disk root. SetUp resets the zip, DPI, error
// reporter and font families, then writes global.xml and a vi language file. Start reads these, so
// any rewrite of global.xml must come before Start. TearDown undoes the global settings so no
// state passes to the next test.
class SkinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::GlobalManager::CloseResZip();
    ui::GlobalManager::SetDpiScale(1.0);
    ui::GlobalManager::SetDiskRootForTesting(folder.path());
    // Every reported error is kept as "title: text" for tests to compare.
    ui::GlobalManager::SetErrorReporter([this](const std::string& title, const std::string& text) {
      errors.push_back(title + ": " + text);
    });
    ui::GlobalManager::SetSystemFontFamilies("Noto Sans", "Noto Sans", "Noto Sans");
    WriteTheme("global.xml", kGlobalXml);
    // Read because Start asks for the "vi" language.
    folder.Write("resources/lang/vi.ini", "STRING_OK=Đồng ý\nSTRING_TIP=Gợi ý\n");
  }
  void TearDown() override {
    ui::GlobalManager::Shutdown();
    ui::GlobalManager::SetErrorReporter(nullptr);
    ui::GlobalManager::SetDiskRootForTesting("");
    ui::GlobalManager::SetDpiScale(1.0);
  }
  // Calling it again restarts the manager, which is how tests reload after changing the DPI or
  // global.xml.
  void Start() { ui::GlobalManager::Startup("resources\\", nullptr, false, "themes\\default", "vi"); }
  void WriteTheme(const std::string& relative, const std::string& bytes) {
    folder.Write("resources/themes/default/" + relative, bytes);
  }
  // A window skin in the "test" folder with body as its content.
  void WriteSkin(const std::string& body, const std::string& windowAttributes = R"(size="200,100" shadowattached="false")",
                 const std::string& file = "skin.xml") {
    // Wraps body in a Window element carrying windowAttributes.
    WriteTheme("test/" + file, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Window " + windowAttributes + ">" + body +
                                   "</Window>");
  }

  test_support::TempFolder folder;
  std::vector<std::string> errors;
};

}  // namespace kit_test
