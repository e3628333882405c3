#include "tests/ui/dialog_fixture.h"

#include <filesystem>

namespace ui_test {

void DialogTest::SaveRenderOverMain(const std::vector<ui::WindowImplBase*>& windows, const std::string& name) {
  const std::string folder = LAUNCHER_BINARY_DIR "/dialog_renders";
  std::filesystem::create_directories(folder);
  ui::HeadlessDriver mainDriver(main);
  cairo_surface_t* below = mainDriver.Render();
  const ui::UiRect mainRect = main->GetWindowRect();
  cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(below),
                                                       cairo_image_surface_get_height(below));
  cairo_t* cr = cairo_create(canvas);
  cairo_set_source_surface(cr, below, 0, 0);
  cairo_paint(cr);
  for (ui::WindowImplBase* window : windows) {
    ui::HeadlessDriver dialogDriver(window);
    cairo_surface_t* above = dialogDriver.Render();
    const ui::UiRect dialogRect = window->GetWindowRect();
    cairo_set_source_surface(cr, above, dialogRect.left - mainRect.left, dialogRect.top - mainRect.top);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  EXPECT_EQ(cairo_surface_write_to_png(canvas, (folder + "/" + name + ".png").c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(canvas);
}

}  // namespace ui_test
