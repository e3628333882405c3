// The skin XML builder with the global skin state. The input is one XML
// document used three ways: as "global.xml" (its Font, TextColor and Class
// elements), as a window skin built, laid out and drawn the way a window
// builds its own and then used with the mouse and keys, and as an item skin
// filled into a box.
#include <cairo.h>

#include <memory>
#include <string>

#include "kit/controls/box.h"
#include "kit/controls/browser_placeholder.h"
#include "kit/skin/global_manager.h"
#include "kit/controls/skin_builder.h"
#include "kit/controls/window.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/kit_files.h"

namespace {

constexpr char kTheme[] = "resources/themes/default/";
constexpr int kSurfaceSize = 64;  // the drawing is clipped to this square

std::unique_ptr<ui::Control> CreateLauncherControl(const std::string& element) {
  if (element == "CefControl") return std::make_unique<ui::BrowserPlaceholder>();
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const test_support::TempFolder& scratch = fuzz_support::Scratch();
  ui::GlobalManager::SetDiskRootForTesting(scratch.path());
  ui::GlobalManager::SetErrorReporter([](const std::string&, const std::string&) {});
  ui::GlobalManager::SetSystemFontFamilies("Noto Sans", "Noto Sans", "Noto Sans");
  // Images a skin may name: one in the window's folder, the shadow frame.
  scratch.Write(std::string(kTheme) + "test/img.png", test_support::SolidPng(30, 20, 0xffff0000));
  scratch.Write(std::string(kTheme) + "public/bk_shadow.png", test_support::SolidPng(64, 64, 0x80000000));
  scratch.Write("resources/lang/vi.ini", "STRING_OK=OK\n");
  ui::GlobalManager::Startup("resources/", CreateLauncherControl, false, "themes/default", "vi");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = fuzz_support::InputText(data, size);
  fuzz_support::Scratch().Write(std::string(kTheme) + "test/skin.xml", bytes);
  fuzz_support::Scratch().Write(std::string(kTheme) + "global.xml", bytes);
  ui::GlobalManager::ReloadSkin({}, {});

  if (auto root = ui::ParseSkinXml(bytes)) {
    ui::Window window;
    window.SetSkinFolderPath(std::string(kTheme) + "test/");
    window.AttachRoot(ui::BuildWindowSkin(*root, &window, CreateLauncherControl));
    window.Resize(window.GetAttributes().size);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSurfaceSize, kSurfaceSize);
    cairo_t* cr = cairo_create(surface);
    window.Paint(cr);
    // A player's gestures along the diagonal: hover, click, wheel, then keys
    // to whatever took the focus.
    const ui::UiSize client = window.GetClientSize();
    for (int i = 1; i <= 3; ++i) {
      const ui::UiPoint point{client.cx * i / 4, client.cy * i / 4};
      window.MouseMove(point);
      window.MouseDown(point);
      window.MouseUp(point);
      window.MouseWheel(point, i == 2 ? -1 : 1);
    }
    for (int key : {ui::kKeyTab, ui::kKeyDown, ui::kKeyReturn, ui::kKeyBack}) window.KeyDown(key);
    window.Char("7x");
    window.MouseLeave();
    window.Paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }

  ui::Box box;
  ui::GlobalManager::FillBox(&box, "test/skin.xml");
  return 0;
}
