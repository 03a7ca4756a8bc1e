/*
 * Reads PNG and netpbm files into GreyImage, turns grey images into packed one-bit rows with a
 * choice of dithers, and writes bits, palette indexes or RGB out as PNG or PBM. decode_host_image
 * checks the leading bytes and passes the data to decode_png or decode_pnm. With
 * ShortData::KeepRows, a truncated netpbm file yields the whole lines that arrived, marked
 * incomplete, instead of an error. The PNG encoders hand rows to encode_png through a callback.
 * write_bits_pbm streams a P4 header and the rows to a sink and serves both the in-memory encoder
 * and the file saver. In packed rows the leftmost pel is the most significant bit, and a set bit
 * is a white pel.
 */
#include "platform/host_images.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/picture_limits.h"
#include "platform/png_codec.h"

namespace veldra::platform {

namespace {

// The netpbm family: P1..P6.
class PnmScanner {
 public:
  // The read position starts at offset 2, just past 'P' and the kind digit, so the bytes must
  // already have passed is_pnm.
  explicit PnmScanner(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
  // A decimal number up to `most`; false past it.
  bool number(std::uint32_t& value, std::uint32_t most = 0xFFFFFF) {
    // Digits are summed in 64 bits and checked against `most` after each one, so an overlong
    // number fails before it can wrap. For example, "300" with most 255 fails at its third digit.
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
      // A comment runs to the end of its line; the newline is then skipped as space.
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
    // Raw data begin right after a single white-space byte. Using skip_space here would also eat
    // data bytes that happen to look like space or '#'.
    if (m_at < m_bytes.size()) ++m_at;
  }
  // The min keeps the span valid even if the position has moved past the end.
  std::span<const std::uint8_t> rest() const { return m_bytes.subspan(std::min(m_at, m_bytes.size())); }
  void advance(std::size_t n) { m_at += n; }

 private:
  std::span<const std::uint8_t> m_bytes;
  std::size_t m_at = 2;
};

std::optional<GreyImage> decode_pnm(std::span<const std::uint8_t> bytes, std::string& error, ShortData short_data) {
  // bytes[1] is the kind digit, '1' to '6'. is_pnm has already made sure it exists.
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
  // Bitmaps have no maxval and keep 1. Values above 255 mean two-byte samples in the raw kinds.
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
  // With KeepRows a short file is allowed through, because the lines that did arrive are returned.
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
  // Pels the data never reach stay 255, which is white.
  image.grey.assign(static_cast<std::size_t>(room_lines * width), 255);
  // The data end after `done` pels: refused, or the lines they reach, the
  // rest of the last one white.
  auto ended = [&](std::uint64_t done, const char* why) -> std::optional<GreyImage> {
    // For example, at width 10 and done 25 the picture keeps 3 lines, and pels 25 to 29 of the
    // third line stay white. When done is 0 there is no whole line to keep, so even KeepRows
    // fails, with the picture's size added to the message.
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
    // Scales 0..maxval to 0..255 with rounding. With maxval 1000, v = 500 gives (127500 + 500) /
    // 1000 = 128.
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
        // In PBM a 1 bit is black, so a set bit becomes grey 0.
        image.grey[std::size_t{y} * width + x] = (data[at] >> (7 - x % 8)) & 1 ? 0 : 255;
      }
    if (data.size() < whole) {
      // For example, width 10 (stride 2) with 25 data bytes gives 12 full rows, or 120 pels, plus
      // 8 pels from the odd byte: 128 pels, so 13 lines are kept.
      const std::uint64_t in_last = std::min<std::uint64_t>(width, data.size() % stride * 8);
      return ended(data.size() / stride * width + in_last, "PBM data end early");
    }
    return image;
  }
  if (kind == '1') {
    for (std::uint64_t i = 0; i < pels; ++i) {
      // Reading stops at the end of the allocated room as well as at the end of the data, so a
      // header that claims more pels than the data hold cannot write past the buffer.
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
      // Values above maxval are clamped to it before scaling.
      image.grey[i] = grey_of(std::min(v, maxval));
    }
    return image;
  }
  // Only whole pels count as arrived; a trailing partial sample is ignored.
  const std::uint64_t arrived = std::min<std::uint64_t>(pels, data.size() / (channels * sample));
  for (std::uint64_t i = 0; i < arrived; ++i) {
    std::uint32_t c[3] = {0, 0, 0};
    for (int k = 0; k < channels; ++k) {
      const std::size_t at = (i * channels + k) * sample;
      // Two-byte samples are read high byte first.
      c[k] = sample == 2 ? (data[at] << 8 | data[at + 1]) : data[at];
    }
    const std::uint32_t v = channels == 1 ? c[0] : luma(c[0], c[1], c[2]);
    image.grey[i] = grey_of(std::min(v, maxval));
  }
  if (arrived < pels) return ended(arrived, "netpbm data end early");
  return image;
}

bool is_png(std::span<const std::uint8_t> head) {
  // A file is taken as PNG only if its first eight bytes match this table exactly.
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return head.size() >= 8 && std::memcmp(head.data(), kSignature, 8) == 0;
}

bool is_pnm(std::span<const std::uint8_t> head) {
  // Requires 'P', a digit 1 to 6 and a white-space byte, so P7 and "P1x" are refused. The
  // three-byte minimum is what decode_pnm relies on.
  return head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
         std::isspace(head[2]);
}

}  // namespace

bool looks_like_host_image(std::span<const std::uint8_t> head) { return is_png(head) || is_pnm(head); }

std::optional<GreyImage> decode_host_image(std::span<const std::uint8_t> bytes, std::string& error,
                                           ShortData short_data) {
  // PNG is tested first; anything matching neither form is refused with a message.
  if (is_png(bytes)) return decode_png(bytes, error, short_data);
  if (is_pnm(bytes)) return decode_pnm(bytes, error, short_data);
  error = "neither PNG nor PBM";
  return std::nullopt;
}

GreyImage grey_of_rgb(std::span<const std::uint8_t> rgb, int width, int height) {
  GreyImage image;
  // A non-positive size or a buffer shorter than width × height × 3 bytes gives an empty default
  // GreyImage.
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
  // Rows are padded to whole bytes and start all clear, so only lit pels need setting.
  std::vector<std::uint8_t> bits(stride * static_cast<std::size_t>(h), 0);
  auto set = [&](int x, int y) { bits[static_cast<std::size_t>(y) * stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8)); };
  switch (dither) {
    case Dither::Threshold:
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (image.grey[static_cast<std::size_t>(y) * w + x] >= level) set(x, y);
      break;
    // The ordered dithers ignore `level` and use a 4×4 matrix instead.
    case Dither::Bayer:
    case Dither::Clustered: {
      static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
      static constexpr int kClustered[4][4] = {{12, 5, 6, 13}, {4, 0, 1, 7}, {11, 3, 2, 8}, {15, 10, 9, 14}};
      const auto& m = dither == Dither::Bayer ? kBayer : kClustered;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // Maps the matrix values 0..15 to thresholds 8..248, in steps of 16. The clustered
          // matrix puts its lowest values in the middle, so its dots grow from the centre of each
          // 4×4 cell.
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
        // The rows rotate with y % 3: row0 is the current line, row1 the next and row2 the one
        // after, which only Atkinson uses.
        int* row0 = &error[static_cast<std::size_t>(y % 3) * span + 2];
        int* row1 = &error[static_cast<std::size_t>((y + 1) % 3) * span + 2];
        int* row2 = &error[static_cast<std::size_t>((y + 2) % 3) * span + 2];
        for (int x = 0; x < w; ++x) {
          const int value = image.grey[static_cast<std::size_t>(y) * w + x] + row0[x];
          const int out = value >= level ? 255 : 0;
          if (out) set(x, y);
          const int e = value - out;
          if (dither == Dither::Atkinson) {
            // Atkinson gives an eighth of the error to each of six neighbours, so a quarter of it
            // is dropped.
            const int part = e / 8;
            row0[x + 1] += part;
            row0[x + 2] += part;
            row1[x - 1] += part;
            row1[x] += part;
            row1[x + 1] += part;
            row2[x] += part;
          } else {
            // For example, with grey 100 and level 128 the pel stays dark, e = 100, and 43, 18, 31
            // and 6 go to the four neighbours.
            row0[x + 1] += e * 7 / 16;
            row1[x - 1] += e * 3 / 16;
            row1[x] += e * 5 / 16;
            row1[x + 1] += e / 16;
          }
        }
        // The current line's row is cleared here because it comes back as row2 for the next line.
        std::fill(row0 - 2, row0 - 2 + span, 0);
      }
      break;
    }
  }
  return bits;
}

std::vector<std::uint8_t> encode_bits_png(const std::uint8_t* bits, int width_bytes, int width, int height,
                                          double dpi) {
  // width_bytes is the source pitch and may be larger than `used`; only the bytes that hold pels
  // are copied for each row.
  const std::size_t used = static_cast<std::size_t>(width + 7) / 8;
  return encode_png(
      width, height, PngKind::OneBitGrey, nullptr,
      [&](int y, std::vector<std::uint8_t>& row) {
        row.assign(bits + static_cast<std::size_t>(y) * width_bytes,
                   bits + static_cast<std::size_t>(y) * width_bytes + used);
      },
      dpi);
}

std::vector<std::uint8_t> encode_bits_pbm(const std::uint8_t* bits, int width_bytes, int width, int height) {
  std::vector<std::uint8_t> out;
  // The 16 bytes allow for the header. The sink never fails, so the result is not checked.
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
  // For example, width 10 gives used 2 and spare 6, so the mask is 0xC0. Inverting sets the
  // padding bits, and the mask clears them again.
  const int spare = static_cast<int>(used * 8) - width;
  const auto last_mask = static_cast<std::uint8_t>(0xFF << spare);
  std::vector<std::uint8_t> line(used);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* bits = row(y);
    // PBM 1 is black: a clear page bit.
    for (std::size_t i = 0; i < used; ++i) line[i] = static_cast<std::uint8_t>(~bits[i]);
    if (used) line[used - 1] &= last_mask;
    // Writing stops at the first piece the sink refuses.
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
  // fclose is checked too, since buffered data may only fail to write when the file is closed.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) error = "cannot write " + path;
  return ok;
}

std::vector<std::uint8_t> encode_palette_png(const std::vector<std::uint8_t>& indexes, int width, int height,
                                             const std::vector<PaletteColour>& palette) {
  std::vector<PaletteColour> colours = palette;
  // An empty palette becomes two entries, black then white, and more than 256 entries are cut to
  // 256.
  if (colours.empty()) colours = {{0, 0, 0}, {255, 255, 255}};
  if (colours.size() > 256) colours.resize(256);
  return encode_png(width, height, PngKind::Palette, &colours, [&](int y, std::vector<std::uint8_t>& row) {
    // Each row takes `width` indexes, so `indexes` must hold width × height of them. An index past
    // the last colour is clamped to the last one.
    row.assign(indexes.begin() + static_cast<std::ptrdiff_t>(y) * width,
               indexes.begin() + static_cast<std::ptrdiff_t>(y + 1) * width);
    const auto top = static_cast<std::uint8_t>(colours.size() - 1);
    for (auto& v : row) v = std::min(v, top);
  });
}

std::vector<std::uint8_t> encode_rgb_png(const std::vector<std::uint8_t>& rgb, int width, int height) {
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
  // A bad size or a short buffer gives an empty vector instead of a PNG.
  if (width <= 0 || height <= 0 || rgb.size() < row_bytes * static_cast<std::size_t>(height)) return {};
  return encode_png(width, height, PngKind::Rgb, nullptr, [&](int y, std::vector<std::uint8_t>& row) {
    const auto at = rgb.begin() + static_cast<std::ptrdiff_t>(row_bytes * static_cast<std::size_t>(y));
    row.assign(at, at + static_cast<std::ptrdiff_t>(row_bytes));
  });
}

}  // namespace veldra::platform
