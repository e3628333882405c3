/*
 * Composites headless renders of windows into one PNG. The window below is drawn first, then each
 * window in the list at its screen offset from it. SaveRenderOverMain aims this at the fixture's
 * main window and a "dialog_renders" folder in the build tree.
 */
#include "tests/ui/dialog_fixture.h"

#include <filesystem>

namespace ui_test {

void SaveRenderOver(ui::WindowImplBase* below, const std::vector<ui::WindowImplBase*>& windows,
                    const std::string& path) {
  ui::HeadlessDriver belowDriver(below);
  cairo_surface_t* drawn = belowDriver.Render();
  const ui::UiRect belowRect = below->GetWindowRect();
  // The canvas takes the lower render's size, so any part of an upper window outside it is
  // clipped.
  cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(drawn),
                                                       cairo_image_surface_get_height(drawn));
  cairo_t* cr = cairo_create(canvas);
  cairo_set_source_surface(cr, drawn, 0, 0);
  cairo_paint(cr);
  for (ui::WindowImplBase* window : windows) {
    ui::HeadlessDriver aboveDriver(window);
    cairo_surface_t* above = aboveDriver.Render();
    const ui::UiRect aboveRect = window->GetWindowRect();
    // Screen positions become canvas positions relative to the lower window; a dialog 40 px right
    // of it is drawn 40 px into the canvas.
    cairo_set_source_surface(cr, above, aboveRect.left - belowRect.left, aboveRect.top - belowRect.top);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  EXPECT_EQ(cairo_surface_write_to_png(canvas, path.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(canvas);
}

void DialogTest::SaveRenderOverMain(const std::vector<ui::WindowImplBase*>& windows, const std::string& name) {
  const std::string folder = LAUNCHER_BINARY_DIR "/dialog_renders";
  // Succeeds quietly when the folder already exists.
  std::filesystem::create_directories(folder);
  SaveRenderOver(main, windows, folder + "/" + name + ".png");
}

}  // namespace ui_test
