// Pixel checks on the end-to-end road's screenshots (PNG files):
//   shot_check colours FILE LEFT TOP RIGHT BOTTOM
//     prints how many distinct colours the rectangle holds (1: uniform);
//   shot_check differ FILE1 FILE2 LEFT TOP RIGHT BOTTOM
//     prints the per mille of the rectangle's pixels that differ.
// Exit code 2 when a file cannot be read or the rectangle leaves it.
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

struct Image {
  explicit Image(const char* path) : surface(cairo_image_surface_create_from_png(path)) {}
  ~Image() { cairo_surface_destroy(surface); }
  bool Holds(int left, int top, int right, int bottom) const {
    return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && left >= 0 && top >= 0 && left < right &&
           top < bottom && right <= cairo_image_surface_get_width(surface) &&
           bottom <= cairo_image_surface_get_height(surface);
  }
  uint32_t At(int x, int y) const {
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(row)[x] | 0xff000000u;
  }
  cairo_surface_t* surface;
};

int Usage() {
  std::fprintf(stderr, "usage: shot_check colours FILE L T R B | differ FILE1 FILE2 L T R B\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "colours" && argc == 7) {
    Image image(argv[2]);
    const int l = std::atoi(argv[3]), t = std::atoi(argv[4]), r = std::atoi(argv[5]), b = std::atoi(argv[6]);
    if (!image.Holds(l, t, r, b)) return Usage();
    std::set<uint32_t> colours;
    for (int y = t; y < b; ++y) {
      for (int x = l; x < r; ++x) colours.insert(image.At(x, y));
    }
    std::printf("%zu\n", colours.size());
    return 0;
  }
  if (command == "differ" && argc == 8) {
    Image first(argv[2]);
    Image second(argv[3]);
    const int l = std::atoi(argv[4]), t = std::atoi(argv[5]), r = std::atoi(argv[6]), b = std::atoi(argv[7]);
    if (!first.Holds(l, t, r, b) || !second.Holds(l, t, r, b)) return Usage();
    long differing = 0;
    for (int y = t; y < b; ++y) {
      for (int x = l; x < r; ++x) differing += first.At(x, y) != second.At(x, y) ? 1 : 0;
    }
    std::printf("%ld\n", differing * 1000 / (static_cast<long>(r - l) * (b - t)));
    return 0;
  }
  return Usage();
}
