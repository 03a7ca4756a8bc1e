/*
 * Writes a screen picture to a file whose name picks the format, with no regard to letter case. A
 * name ending in .png is encoded by encode_rgb_png and written with stdio; one ending in .pbm is
 * reduced to one-bit rows by lit_bits and handed to save_bits_pbm; any other name is refused.
 */
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/host.h"
#include "platform/host_images.h"

namespace veldra::platform {

namespace {

// OR with 0x20 folds letters to lower case, so "SCAN.PNG" matches ".png".
bool ends_with(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    const char a = text[text.size() - suffix.size() + i];
    const char b = suffix[i];
    if ((a | 0x20) != (b | 0x20)) return false;
  }
  return true;
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

// The screen's one-bit picture: a lit dot (any colour but black) is a set
// bit, as on the page.
std::vector<std::uint8_t> lit_bits(const ScreenImage& image) {
  // Rows are padded to whole bytes: a width of 10 needs 2 bytes a row.
  const std::size_t row_bytes = static_cast<std::size_t>(image.width + 7) / 8;
  std::vector<std::uint8_t> bits(row_bytes * static_cast<std::size_t>(image.height), 0);
  for (int y = 0; y < image.height; ++y) {
    std::uint8_t* row = &bits[static_cast<std::size_t>(y) * row_bytes];
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* pel = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
      // Any non-zero channel counts as lit, so (0, 0, 1) is white. Pel 9 lands in byte 1 under the
      // mask 0x40.
      if (pel[0] || pel[1] || pel[2]) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  return bits;
}

}  // namespace

ImageFormat image_format_of(const std::string& path) {
  if (ends_with(path, ".png")) return ImageFormat::Png;
  if (ends_with(path, ".pbm")) return ImageFormat::Pbm;
  return ImageFormat::Unknown;
}

bool write_screen_image(const ScreenImage& image, const std::string& path, std::string& error) {
  const ImageFormat format = image_format_of(path);
  if (format == ImageFormat::Unknown) {
    error = "cannot write " + path + ": the name must end in .png or .pbm";
    return false;
  }
  if (format == ImageFormat::Pbm) {
    const std::vector<std::uint8_t> bits = lit_bits(image);
    const std::size_t row_bytes = static_cast<std::size_t>(image.width + 7) / 8;
    // The lambda points into `bits`, which stays alive until save_bits_pbm returns.
    return save_bits_pbm(
        path, image.width, image.height, [&](int y) { return bits.data() + static_cast<std::size_t>(y) * row_bytes; },
        error);
  }
  // Through the same PNG coder as the program's own PNG files, so the page
  // (which has no libpng) writes screenshots too.
  const std::vector<std::uint8_t> png = encode_rgb_png(image.rgb, image.width, image.height);
  if (png.empty()) {
    error = "PNG writer failed";
    return false;
  }
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
  if (!f) {
    error = "cannot create " + path;
    return false;
  }
  bool ok = std::fwrite(png.data(), 1, png.size(), f.get()) == png.size();
  // fclose can still fail while flushing buffered bytes, so its result counts too; release keeps
  // the deleter from closing again.
  if (std::fclose(f.release()) != 0) ok = false;
  if (!ok) error = "cannot write " + path;
  return ok;
}

}  // namespace veldra::platform
