#include "platform/host_images.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

namespace veldra::platform {

namespace {

// Pictures larger than this are refused rather than allocated.
constexpr std::uint64_t kMaxPels = std::uint64_t{1} << 31;

struct MemoryReader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t n) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (reader->bytes.size() - reader->at < n) png_error(png, "the PNG data end early");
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
  std::vector<std::uint8_t> rgba;
};

std::optional<GreyImage> decode_png(std::span<const std::uint8_t> bytes, std::string& error) {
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
    error = "damaged PNG file";
    return std::nullopt;
  }
  png_set_read_fn(png, &reader, read_from_memory);
  png_set_user_limits(png, 65535, 65535);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (std::uint64_t{width} * height > kMaxPels) png_error(png, "too large");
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
  state->rgba.resize(std::size_t{width} * height * 4);
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y)
      png_read_row(png, state->rgba.data() + std::size_t{y} * width * 4, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  image.grey.resize(std::size_t{width} * height);
  for (std::size_t i = 0; i < image.grey.size(); ++i) {
    const std::uint8_t* p = &state->rgba[i * 4];
    // Rec. 601 luma, then transparency over white.
    const unsigned luma = (299u * p[0] + 587u * p[1] + 114u * p[2] + 500u) / 1000u;
    image.grey[i] = static_cast<std::uint8_t>((luma * p[3] + 255u * (255u - p[3]) + 127u) / 255u);
  }
  return std::move(image);
}

// The netpbm family: P1..P6.
class PnmScanner {
 public:
  explicit PnmScanner(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
  bool number(std::uint32_t& value) {
    skip_space();
    if (m_at >= m_bytes.size() || !std::isdigit(m_bytes[m_at])) return false;
    std::uint64_t v = 0;
    while (m_at < m_bytes.size() && std::isdigit(m_bytes[m_at])) {
      v = v * 10 + (m_bytes[m_at++] - '0');
      if (v > 0xFFFFFFu) return false;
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

std::optional<GreyImage> decode_pnm(std::span<const std::uint8_t> bytes, std::string& error) {
  const char kind = static_cast<char>(bytes[1]);
  PnmScanner scan(bytes);
  std::uint32_t width = 0, height = 0, maxval = 1;
  if (!scan.number(width) || !scan.number(height) || width == 0 || height == 0 ||
      std::uint64_t{width} * height > kMaxPels) {
    error = "damaged netpbm header";
    return std::nullopt;
  }
  const bool bitmap = kind == '1' || kind == '4';
  if (!bitmap && (!scan.number(maxval) || maxval == 0 || maxval > 65535)) {
    error = "damaged netpbm header";
    return std::nullopt;
  }
  const int channels = (kind == '3' || kind == '6') ? 3 : 1;
  const std::uint64_t pels = std::uint64_t{width} * height;
  // Even the smallest encoding needs this many bytes; a header that claims
  // more than the file can hold is refused before anything is allocated.
  const std::uint64_t least = kind == '4' ? (width + 7) / 8 * std::uint64_t{height}
                              : kind == '5' || kind == '6' ? pels * channels * (maxval > 255 ? 2 : 1)
                                                           : pels * channels;
  if (least > bytes.size()) {
    error = "netpbm data end early";
    return std::nullopt;
  }
  GreyImage image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.grey.resize(pels);
  auto grey_of = [&](std::uint32_t v) {
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (std::uint64_t{v} * 255 + maxval / 2) / maxval));
  };
  if (kind == '4') {
    scan.end_of_header();
    auto data = scan.rest();
    const std::size_t stride = (width + 7) / 8;
    if (data.size() < stride * height) {
      error = "PBM data end early";
      return std::nullopt;
    }
    for (std::uint32_t y = 0; y < height; ++y)
      for (std::uint32_t x = 0; x < width; ++x)
        image.grey[std::size_t{y} * width + x] = (data[y * stride + x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
    return image;
  }
  if (kind == '1') {
    for (std::uint64_t i = 0; i < pels; ++i) {
      const int b = scan.bit();
      if (b < 0) {
        error = "PBM data end early";
        return std::nullopt;
      }
      image.grey[i] = b ? 0 : 255;
    }
    return image;
  }
  if (kind == '2' || kind == '3') {
    for (std::uint64_t i = 0; i < pels; ++i) {
      std::uint32_t c[3] = {0, 0, 0};
      for (int k = 0; k < channels; ++k)
        if (!scan.number(c[k])) {
          error = "netpbm data end early";
          return std::nullopt;
        }
      const std::uint32_t v = channels == 1 ? c[0] : (299 * c[0] + 587 * c[1] + 114 * c[2] + 500) / 1000;
      image.grey[i] = grey_of(std::min(v, maxval));
    }
    return image;
  }
  scan.end_of_header();
  auto data = scan.rest();
  const std::size_t sample = maxval > 255 ? 2 : 1;
  if (data.size() < pels * channels * sample) {
    error = "netpbm data end early";
    return std::nullopt;
  }
  for (std::uint64_t i = 0; i < pels; ++i) {
    std::uint32_t c[3] = {0, 0, 0};
    for (int k = 0; k < channels; ++k) {
      const std::size_t at = (i * channels + k) * sample;
      c[k] = sample == 2 ? (data[at] << 8 | data[at + 1]) : data[at];
    }
    const std::uint32_t v = channels == 1 ? c[0] : (299 * c[0] + 587 * c[1] + 114 * c[2] + 500) / 1000;
    image.grey[i] = grey_of(std::min(v, maxval));
  }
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

std::optional<GreyImage> decode_host_image(std::span<const std::uint8_t> bytes, std::string& error) {
  if (is_png(bytes)) return decode_png(bytes, error);
  if (is_pnm(bytes)) return decode_pnm(bytes, error);
  error = "neither PNG nor PBM";
  return std::nullopt;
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
  return encode_png(width, height, 8, PNG_COLOR_TYPE_RGB, nullptr, [&](int y, std::vector<std::uint8_t>& row) {
    const std::size_t stride = std::size_t{3} * static_cast<std::size_t>(width);
    row.assign(rgb.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<std::size_t>(y)),
               rgb.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<std::size_t>(y + 1)));
  });
}

}  // namespace veldra::platform
