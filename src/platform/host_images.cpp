#include "platform/host_images.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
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

// The netpbm family: P1..P6.
class PnmScanner {
 public:
  explicit PnmScanner(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
  // A decimal number up to `most`; false past it.
  bool number(std::uint32_t& value, std::uint32_t most = 0xFFFFFF) {
    skip_space();
    if (m_at >= m_bytes.size() || !std::isdigit(m_bytes[m_at])) return false;
    std::uint64_t v = 0;
    while (m_at < m_bytes.size() && std::isdigit(m_bytes[m_at])) {
      v = v * 10 + (m_bytes[m_at++] - '0');
      if (v > most) return false;
    }
    value = static_cast<std::uint32_t>(v);
    return true;
  }
  // A plain PBM digit: 0 or 1 with or without space around it.
  int bit() {
    skip_space();
    if (m_at >= m_bytes.size()) return -1;
    const char c = static_cast<char>(m_bytes[m_at++]);
    return c == '0' ? 0 : c == '1' ? 1 : -1;
  }
  void skip_space() {
    while (m_at < m_bytes.size()) {
      if (m_bytes[m_at] == '#') {
        while (m_at < m_bytes.size() && m_bytes[m_at] != '\n') ++m_at;
      } else if (std::isspace(m_bytes[m_at])) {
        ++m_at;
      } else {
        break;
      }
    }
  }
  // The single white-space byte after the header of a raw file.
  void end_of_header() {
    if (m_at < m_bytes.size()) ++m_at;
  }
  std::span<const std::uint8_t> rest() const { return m_bytes.subspan(std::min(m_at, m_bytes.size())); }
  void advance(std::size_t n) { m_at += n; }

 private:
  std::span<const std::uint8_t> m_bytes;
  std::size_t m_at = 2;
};

std::optional<GreyImage> decode_pnm(std::span<const std::uint8_t> bytes, std::string& error, ShortData short_data) {
  const char kind = static_cast<char>(bytes[1]);
  PnmScanner scan(bytes);
  std::uint32_t width = 0, height = 0, maxval = 1;
  // Sides past any the converter takes are still read, so that the size
  // check can name them; past 32 bits the header is damaged.
  if (!scan.number(width, 0xFFFFFFFF) || !scan.number(height, 0xFFFFFFFF) || width == 0 || height == 0) {
    error = "damaged netpbm header";
    return std::nullopt;
  }
  if (picture_too_large(width, height)) {
    error = too_large_message(width, height);
    return std::nullopt;
  }
  const bool bitmap = kind == '1' || kind == '4';
  if (!bitmap && (!scan.number(maxval) || maxval == 0 || maxval > 65535)) {
    error = "damaged netpbm header";
    return std::nullopt;
  }
  const bool keep_rows = short_data == ShortData::KeepRows;
  const int channels = (kind == '3' || kind == '6') ? 3 : 1;
  const std::uint64_t pels = std::uint64_t{width} * height;
  // Even the smallest encoding needs this many bytes; a header that claims
  // more than the file can hold is refused before anything is allocated.
  const std::uint64_t least = kind == '4' ? (width + 7) / 8 * std::uint64_t{height}
                              : kind == '5' || kind == '6' ? pels * channels * (maxval > 255 ? 2 : 1)
                                                           : pels * channels;
  if (!keep_rows && least > bytes.size()) {
    error = "netpbm data end early";
    return std::nullopt;
  }
  const bool raw = kind >= '4';
  if (raw) scan.end_of_header();
  const auto data = scan.rest();
  const std::size_t sample = maxval > 255 ? 2 : 1;
  // The pels the data can hold at most (a plain file takes a byte or more
  // a pel), in whole lines: all that is allocated, whatever the header says.
  const std::uint64_t room = kind == '4'   ? std::uint64_t{data.size()} * 8
                             : raw         ? data.size() / (channels * sample) + 1
                                           : std::uint64_t{data.size()};
  const std::uint64_t room_lines = std::min<std::uint64_t>(height, (room + width - 1) / width);
  GreyImage image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.grey.assign(static_cast<std::size_t>(room_lines * width), 255);
  // The data end after `done` pels: refused, or the lines they reach, the
  // rest of the last one white.
  auto ended = [&](std::uint64_t done, const char* why) -> std::optional<GreyImage> {
    const std::uint64_t lines = (done + width - 1) / width;
    if (!keep_rows || lines == 0) {
      error = why;
      if (keep_rows)
        error += ", before the first line of the " + std::to_string(width) + " x " + std::to_string(height) +
                 " picture";
      return std::nullopt;
    }
    image.height = static_cast<int>(lines);
    image.grey.resize(static_cast<std::size_t>(lines * width));
    image.complete = false;
    image.problem = why;
    return std::move(image);
  };
  auto grey_of = [&](std::uint32_t v) {
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (std::uint64_t{v} * 255 + maxval / 2) / maxval));
  };
  if (kind == '4') {
    const std::size_t stride = (width + 7) / 8;
    const std::uint64_t whole = std::uint64_t{stride} * height;
    if (!keep_rows && data.size() < whole) {
      error = "PBM data end early";
      return std::nullopt;
    }
    for (std::uint32_t y = 0; y < room_lines; ++y)
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint64_t at = std::uint64_t{y} * stride + x / 8;
        if (at >= data.size()) break;
        image.grey[std::size_t{y} * width + x] = (data[at] >> (7 - x % 8)) & 1 ? 0 : 255;
      }
    if (data.size() < whole) {
      const std::uint64_t in_last = std::min<std::uint64_t>(width, data.size() % stride * 8);
      return ended(data.size() / stride * width + in_last, "PBM data end early");
    }
    return image;
  }
  if (kind == '1') {
    for (std::uint64_t i = 0; i < pels; ++i) {
      const int b = i < image.grey.size() ? scan.bit() : -1;
      if (b < 0) return ended(i, "PBM data end early");
      image.grey[i] = b ? 0 : 255;
    }
    return image;
  }
  if (kind == '2' || kind == '3') {
    for (std::uint64_t i = 0; i < pels; ++i) {
      std::uint32_t c[3] = {0, 0, 0};
      for (int k = 0; k < channels; ++k)
        if (i >= image.grey.size() || !scan.number(c[k])) return ended(i, "netpbm data end early");
      const std::uint32_t v = channels == 1 ? c[0] : luma(c[0], c[1], c[2]);
      image.grey[i] = grey_of(std::min(v, maxval));
    }
    return image;
  }
  const std::uint64_t arrived = std::min<std::uint64_t>(pels, data.size() / (channels * sample));
  for (std::uint64_t i = 0; i < arrived; ++i) {
    std::uint32_t c[3] = {0, 0, 0};
    for (int k = 0; k < channels; ++k) {
      const std::size_t at = (i * channels + k) * sample;
      c[k] = sample == 2 ? (data[at] << 8 | data[at + 1]) : data[at];
    }
    const std::uint32_t v = channels == 1 ? c[0] : luma(c[0], c[1], c[2]);
    image.grey[i] = grey_of(std::min(v, maxval));
  }
  if (arrived < pels) return ended(arrived, "netpbm data end early");
  return image;
}

bool is_png(std::span<const std::uint8_t> head) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return head.size() >= 8 && std::memcmp(head.data(), kSignature, 8) == 0;
}

bool is_pnm(std::span<const std::uint8_t> head) {
  return head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
         std::isspace(head[2]);
}

}  // namespace

bool looks_like_host_image(std::span<const std::uint8_t> head) { return is_png(head) || is_pnm(head); }

std::optional<GreyImage> decode_host_image(std::span<const std::uint8_t> bytes, std::string& error,
                                           ShortData short_data) {
  if (is_png(bytes)) return decode_png(bytes, error, short_data);
  if (is_pnm(bytes)) return decode_pnm(bytes, error, short_data);
  error = "neither PNG nor PBM";
  return std::nullopt;
}

GreyImage grey_of_rgb(std::span<const std::uint8_t> rgb, int width, int height) {
  GreyImage image;
  if (width <= 0 || height <= 0) return image;
  const std::size_t pels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (rgb.size() < pels * 3) return image;
  image.width = width;
  image.height = height;
  image.grey.resize(pels);
  for (std::size_t i = 0; i < pels; ++i)
    image.grey[i] = static_cast<std::uint8_t>(luma(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]));
  return image;
}

std::vector<std::uint8_t> to_bits(const GreyImage& image, Dither dither, int level) {
  const int w = image.width, h = image.height;
  const std::size_t stride = static_cast<std::size_t>(w + 7) / 8;
  std::vector<std::uint8_t> bits(stride * static_cast<std::size_t>(h), 0);
  auto set = [&](int x, int y) { bits[static_cast<std::size_t>(y) * stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8)); };
  switch (dither) {
    case Dither::Threshold:
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (image.grey[static_cast<std::size_t>(y) * w + x] >= level) set(x, y);
      break;
    case Dither::Bayer:
    case Dither::Clustered: {
      static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
      static constexpr int kClustered[4][4] = {{12, 5, 6, 13}, {4, 0, 1, 7}, {11, 3, 2, 8}, {15, 10, 9, 14}};
      const auto& m = dither == Dither::Bayer ? kBayer : kClustered;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int threshold = (m[y & 3][x & 3] * 2 + 1) * 256 / 32;
          if (image.grey[static_cast<std::size_t>(y) * w + x] >= threshold) set(x, y);
        }
      break;
    }
    case Dither::Atkinson:
    case Dither::FloydSteinberg: {
      // Three rows of error, each with two pels of margin on either side.
      const int span = w + 4;
      std::vector<int> error(static_cast<std::size_t>(span) * 3, 0);
      for (int y = 0; y < h; ++y) {
        int* row0 = &error[static_cast<std::size_t>(y % 3) * span + 2];
        int* row1 = &error[static_cast<std::size_t>((y + 1) % 3) * span + 2];
        int* row2 = &error[static_cast<std::size_t>((y + 2) % 3) * span + 2];
        for (int x = 0; x < w; ++x) {
          const int value = image.grey[static_cast<std::size_t>(y) * w + x] + row0[x];
          const int out = value >= level ? 255 : 0;
          if (out) set(x, y);
          const int e = value - out;
          if (dither == Dither::Atkinson) {
            const int part = e / 8;
            row0[x + 1] += part;
            row0[x + 2] += part;
            row1[x - 1] += part;
            row1[x] += part;
            row1[x + 1] += part;
            row2[x] += part;
          } else {
            row0[x + 1] += e * 7 / 16;
            row1[x - 1] += e * 3 / 16;
            row1[x] += e * 5 / 16;
            row1[x + 1] += e / 16;
          }
        }
        std::fill(row0 - 2, row0 - 2 + span, 0);
      }
      break;
    }
  }
  return bits;
}

namespace {

struct PngWriteState {
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> row;
  std::vector<png_color> colours;
};

template <typename Fill>
std::vector<std::uint8_t> encode_png(int width, int height, int bit_depth, int colour_type,
                                     const std::vector<PaletteColour>* palette, Fill fill_row, double dpi = 0) {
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

std::vector<std::uint8_t> encode_bits_png(const std::uint8_t* bits, int width_bytes, int width, int height,
                                          double dpi) {
  const std::size_t used = static_cast<std::size_t>(width + 7) / 8;
  return encode_png(
      width, height, 1, PNG_COLOR_TYPE_GRAY, nullptr,
      [&](int y, std::vector<std::uint8_t>& row) {
        row.assign(bits + static_cast<std::size_t>(y) * width_bytes,
                   bits + static_cast<std::size_t>(y) * width_bytes + used);
      },
      dpi);
}

std::vector<std::uint8_t> encode_bits_pbm(const std::uint8_t* bits, int width_bytes, int width, int height) {
  std::vector<std::uint8_t> out;
  out.reserve(16 + static_cast<std::size_t>(width + 7) / 8 * static_cast<std::size_t>(std::max(height, 0)));
  write_bits_pbm(
      width, height, [&](int y) { return bits + static_cast<std::size_t>(y) * width_bytes; },
      [&](std::span<const std::uint8_t> piece) {
        out.insert(out.end(), piece.begin(), piece.end());
        return true;
      });
  return out;
}

bool write_bits_pbm(int width, int height, const PbmRowSource& row, const PbmByteSink& out) {
  const std::string header = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
  if (!out({reinterpret_cast<const std::uint8_t*>(header.data()), header.size()})) return false;
  const std::size_t used = static_cast<std::size_t>(width + 7) / 8;
  const int spare = static_cast<int>(used * 8) - width;
  const auto last_mask = static_cast<std::uint8_t>(0xFF << spare);
  std::vector<std::uint8_t> line(used);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* bits = row(y);
    // PBM 1 is black: a clear page bit.
    for (std::size_t i = 0; i < used; ++i) line[i] = static_cast<std::uint8_t>(~bits[i]);
    if (used) line[used - 1] &= last_mask;
    if (!out(line)) return false;
  }
  return true;
}

bool save_bits_pbm(const std::string& path, int width, int height, const PbmRowSource& row, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = "cannot create " + path;
    return false;
  }
  bool ok = write_bits_pbm(width, height, row, [f](std::span<const std::uint8_t> piece) {
    return std::fwrite(piece.data(), 1, piece.size(), f) == piece.size();
  });
  if (std::fclose(f) != 0) ok = false;
  if (!ok) error = "cannot write " + path;
  return ok;
}

std::vector<std::uint8_t> encode_palette_png(const std::vector<std::uint8_t>& indexes, int width, int height,
                                             const std::vector<PaletteColour>& palette) {
  std::vector<PaletteColour> colours = palette;
  if (colours.empty()) colours = {{0, 0, 0}, {255, 255, 255}};
  if (colours.size() > 256) colours.resize(256);
  return encode_png(width, height, 8, PNG_COLOR_TYPE_PALETTE, &colours, [&](int y, std::vector<std::uint8_t>& row) {
    row.assign(indexes.begin() + static_cast<std::ptrdiff_t>(y) * width,
               indexes.begin() + static_cast<std::ptrdiff_t>(y + 1) * width);
    const auto top = static_cast<std::uint8_t>(colours.size() - 1);
    for (auto& v : row) v = std::min(v, top);
  });
}

std::vector<std::uint8_t> encode_rgb_png(const std::vector<std::uint8_t>& rgb, int width, int height) {
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
  if (width <= 0 || height <= 0 || rgb.size() < row_bytes * static_cast<std::size_t>(height)) return {};
  return encode_png(width, height, 8, PNG_COLOR_TYPE_RGB, nullptr, [&](int y, std::vector<std::uint8_t>& row) {
    const auto at = rgb.begin() + static_cast<std::ptrdiff_t>(row_bytes * static_cast<std::size_t>(y));
    row.assign(at, at + static_cast<std::ptrdiff_t>(row_bytes));
  });
}

}  // namespace veldra::platform
