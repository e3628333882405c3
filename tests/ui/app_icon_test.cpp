// The application icon linked into the launcher: a PNG of each size a
// desktop asks for.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <span>

#include "platform/resources.h"

namespace {

// Feeds cairo's PNG stream decoder from a byte span, advancing offset across the successive calls
// cairo makes.
struct PngReader {
  std::span<const unsigned char> bytes;
  size_t offset = 0;
  static cairo_status_t Read(void* closure, unsigned char* data, unsigned int length) {
    auto* self = static_cast<PngReader*>(closure);
    // A request past the remaining bytes fails the decode instead of reading beyond the span.
    // Offset only grows when length fits, so it never passes size and the subtraction cannot wrap.
    if (self->bytes.size() - self->offset < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, self->bytes.data() + self->offset, length);
    self->offset += length;
    return CAIRO_STATUS_SUCCESS;
  }
};

// Each listed size must find bytes that decode as a PNG whose width and height both equal that
// size.
TEST(AppIcon, EverySizeIsLinkedInAsAPngOfThatSize) {
  for (int size : platform::kAppIconSizes) {
    SCOPED_TRACE(size);
    PngReader reader{platform::FindAppIcon(size)};
    ASSERT_FALSE(reader.bytes.empty());
    cairo_surface_t* image = cairo_image_surface_create_from_png_stream(&PngReader::Read, &reader);
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(image), size);
    EXPECT_EQ(cairo_image_surface_get_height(image), size);
    cairo_surface_destroy(image);
  }
}

}  // namespace
