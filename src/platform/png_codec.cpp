#include "platform/png_codec.h"

#include <png.h>

#include <cstring>
#include <memory>

#include "platform/picture_limits.h"

namespace veldra::platform {

namespace {

struct MemoryReader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
  bool ran_out = false;  // the data ended before libpng had what it asked for
};

void read_from_memory(png_structp png, png_bytep out, png_size_t n) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (reader->bytes.size() - reader->at < n) {
    reader->ran_out = true;
    png_error(png, "the PNG data end early");
  }
  std::memcpy(out, reader->bytes.data() + reader->at, n);
  reader->at += n;
}

void write_to_vector(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

void no_flush(png_structp) {}

void quiet_warning(png_structp, png_const_charp) {}

[[noreturn]] void throw_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// libpng reports errors by a long jump back into the function that set it
// up, so everything that must survive one lives on the heap behind a pointer
// that is set before the jump point and never changed after it.
struct PngReadState {
  GreyImage image;
  // 8-bit RGBA lines, each made when the reading first reaches it, so that
  // memory grows with the data rather than with what the header claims.
  std::vector<std::vector<std::uint8_t>> rgba;
  bool header_read = false;
  int pass = 0;                  // the interlace pass being read
  std::uint32_t first_pass_rows = 0;  // lines the first pass finished
  bool all_rows = false;         // every pass of every line was read
};

// The grey of each pel kept: Rec. 601 luma, then transparency over white.
void make_grey(PngReadState& state, std::uint32_t width, std::uint32_t lines) {
  GreyImage& image = state.image;
  image.grey.resize(std::size_t{width} * lines);
  for (std::uint32_t y = 0; y < lines; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* p = &state.rgba[y][std::size_t{x} * 4];
      image.grey[std::size_t{y} * width + x] = over_white(luma(p[0], p[1], p[2]), p[3]);
    }
}

}  // namespace

std::optional<GreyImage> decode_png(std::span<const std::uint8_t> bytes, std::string& error, ShortData short_data) {
  // The size first, from the header chunk, so that a picture too large is
  // refused by its size and not as a damaged file.
  if (bytes.size() >= 24 && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0) {
    const auto be = [&](std::size_t at) {
      return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
             std::uint32_t{bytes[at + 3]};
    };
    if (picture_too_large(be(16), be(20))) {
      error = too_large_message(be(16), be(20));
      return std::nullopt;
    }
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, throw_error, quiet_warning);
  if (!png) {
    error = "cannot start the PNG reader";
    return std::nullopt;
  }
  png_infop info = png_create_info_struct(png);
  MemoryReader reader{bytes, 0};
  const auto state = std::make_unique<PngReadState>();
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    GreyImage& image = state->image;
    const auto width = static_cast<std::uint32_t>(image.width);
    // The lines that arrived: every line once the first pass of an
    // interlaced picture is over (its later passes only fill in pels).
    const std::uint32_t lines = state->all_rows || state->pass > 0 ? static_cast<std::uint32_t>(image.height)
                                                                    : state->first_pass_rows;
    if (short_data == ShortData::KeepRows && state->header_read) {
      const char* why = reader.ran_out ? "the PNG data end early" : "damaged PNG data";
      if (lines == 0) {
        error = std::string(why) + ", before the first line of the " + std::to_string(image.width) + " x " +
                std::to_string(image.height) + " picture";
        return std::nullopt;
      }
      make_grey(*state, width, lines);
      // Only the end of the file is missing: the picture is whole.
      image.complete = state->all_rows;
      if (!image.complete) image.problem = why;
      image.height = static_cast<int>(lines);
      return std::move(image);
    }
    error = "damaged PNG file";
    return std::nullopt;
  }
  png_set_read_fn(png, &reader, read_from_memory);
  // The image data in small reads, so that a file cut inside them gives
  // the lines before the cut (libpng asks for 8 KB at a time otherwise).
  if (short_data == ShortData::KeepRows) png_set_compression_buffer_size(png, 64);
  png_set_user_limits(png, static_cast<png_uint_32>(kLongestSide), static_cast<png_uint_32>(kLongestSide));
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (picture_too_large(width, height)) png_error(png, "too large");
  GreyImage& image = state->image;
  png_uint_32 res_x = 0, res_y = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &res_x, &res_y, &unit) && unit == PNG_RESOLUTION_METER && res_x > 0)
    image.dpi = res_x * 0.0254;
  // Everything becomes 8-bit RGBA.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  state->header_read = true;
  for (int pass = 0; pass < passes; ++pass) {
    state->pass = pass;
    for (png_uint_32 y = 0; y < height; ++y) {
      // Transparent black until read: white, for the pels an interlaced
      // picture that ends early never gets.
      if (y >= state->rgba.size()) state->rgba.emplace_back(std::size_t{width} * 4, 0);
      png_read_row(png, state->rgba[y].data(), nullptr);
      if (pass == 0) state->first_pass_rows = y + 1;
    }
  }
  state->all_rows = true;
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  make_grey(*state, width, height);
  return std::move(image);
}

namespace {

struct PngWriteState {
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> row;
  std::vector<png_color> colours;
};

std::vector<std::uint8_t> encode_with_libpng(int width, int height, int bit_depth, int colour_type,
                                             const std::vector<PaletteColour>* palette, const PngRowFill& fill_row,
                                             double dpi) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, throw_error, quiet_warning);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  const auto state = std::make_unique<PngWriteState>();
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &state->out, write_to_vector, no_flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bit_depth, colour_type,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette) {
    for (const auto& c : *palette) state->colours.push_back({c.r, c.g, c.b});
    png_set_PLTE(png, info, state->colours.data(), static_cast<int>(state->colours.size()));
  }
  if (dpi > 0) {
    const auto per_metre = static_cast<png_uint_32>(dpi / 0.0254 + 0.5);
    png_set_pHYs(png, info, per_metre, per_metre, PNG_RESOLUTION_METER);
  }
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    fill_row(y, state->row);
    png_write_row(png, state->row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::move(state->out);
}

}  // namespace

std::vector<std::uint8_t> encode_png(int width, int height, PngKind kind, const std::vector<PaletteColour>* palette,
                                     const PngRowFill& fill_row, double dpi) {
  const int bit_depth = kind == PngKind::OneBitGrey ? 1 : 8;
  const int colour_type = kind == PngKind::OneBitGrey ? PNG_COLOR_TYPE_GRAY
                          : kind == PngKind::Palette  ? PNG_COLOR_TYPE_PALETTE
                                                      : PNG_COLOR_TYPE_RGB;
  return encode_with_libpng(width, height, bit_depth, colour_type, palette, fill_row, dpi);
}

}  // namespace veldra::platform
