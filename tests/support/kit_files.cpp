/*
 * Writes ZIP archives with minizip and draws PNG images with cairo. WriteZipFile adds entries in
 * map order, and ZipBytes goes through a temporary file to return the archive's bytes. FramedPng
 * paints the whole surface one colour and fills the centre with another; EncodePng turns the
 * surface into PNG bytes in memory.
 */
#include "tests/support/kit_files.h"

#include <cairo.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace test_support {

bool WriteZipFile(const std::string& path, const ZipEntries& entries) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) return false;
  bool ok = true;
  for (const auto& [name, bytes] : entries) {
    zip_fileinfo info{};
    // Once a step fails, ok short-circuits the remaining steps, but zipClose still runs. False
    // means any step failed.
    ok = ok && zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                     Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
  }
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

std::vector<unsigned char> ZipBytes(const ZipEntries& entries) {
  TempFolder folder;
  const std::string path = folder.path() + "/archive.zip";
  if (!WriteZipFile(path, entries)) return {};
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

void SetSource(cairo_t* cr, uint32_t argb) {
  // Splits 0xAARRGGBB into channels scaled to 0..1, e.g. 0x80FF0000 gives red 1, green 0, blue 0,
  // alpha 128/255.
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xff) / 255.0, ((argb >> 8) & 0xff) / 255.0, (argb & 0xff) / 255.0,
                        ((argb >> 24) & 0xff) / 255.0);
}

std::string EncodePng(cairo_surface_t* surface) {
  std::string png;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  // Destroys the surface, so this takes ownership from the caller.
  cairo_surface_destroy(surface);
  return png;
}

}  // namespace

std::string SolidPng(int width, int height, uint32_t argb) { return FramedPng(width, height, 0, argb, argb); }

std::string FramedPng(int width, int height, int border, uint32_t borderArgb, uint32_t centreArgb) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  // SOURCE replaces pixels, alpha included, instead of blending the centre over the border.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  SetSource(cr, borderArgb);
  cairo_paint(cr);
  SetSource(cr, centreArgb);
  cairo_rectangle(cr, border, border, width - 2 * border, height - 2 * border);
  cairo_fill(cr);
  cairo_destroy(cr);
  return EncodePng(surface);
}

}  // namespace test_support
