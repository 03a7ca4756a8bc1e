#include "formats/families/degas.h"

#include <array>
#include <vector>

#include "formats/codecs/packbits.h"

namespace veldra::formats {

namespace {

constexpr std::size_t kScreenBytes = 32000;
constexpr std::size_t kPaletteEnd = 34;  // resolution word + 16 palette words

// Bit j of a plane byte (pel j from the left) spread to the lowest bit of pel
// j's field in a big-endian run of packed pels: 4-bit fields for low
// resolution, 2-bit fields for medium.
struct SpreadTables {
  std::array<std::uint32_t, 256> nibbles{};
  std::array<std::uint16_t, 256> pairs{};
  constexpr SpreadTables() {
    for (int b = 0; b < 256; ++b) {
      std::uint32_t n = 0;
      std::uint16_t p = 0;
      for (int j = 0; j < 8; ++j) {
        if (b & (0x80 >> j)) {
          n |= std::uint32_t{1} << (28 - 4 * j);
          p = static_cast<std::uint16_t>(p | (1u << (14 - 2 * j)));
        }
      }
      nibbles[b] = n;
      pairs[b] = p;
    }
  }
};
constexpr SpreadTables kSpread;

void put_be32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// Screen bytes of one plane of one screen line: 20 words of a low
// resolution line, 40 of medium, 40 of high.
constexpr std::size_t kPlaneLineBytes[3] = {40, 80, 80};
constexpr int kPlanes[3] = {4, 2, 1};
constexpr std::uint32_t kLines[3] = {200, 200, 400};

class DegasReader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t> header, ReadContext& context, HeaderInfo& info) override {
    if (header.size() < 32) return ReadResult::refused("the header is short");
    // Only the low byte of the resolution word counts: 0 low, 1 medium,
    // 2 high; the top bit marks the compressed files (PC1, PC2, PC3).
    m_resolution = header[1];
    const bool compressed = (header[0] & 0x80) != 0;
    if (m_resolution > 2) return ReadResult::refused("not a low, medium or high resolution DEGAS picture");
    // The last palette word lies past the header row's length; the screen
    // follows it.
    std::uint8_t last_colour[2] = {0, 0};
    if (!context.source.read_exact(last_colour, 2)) return ReadResult::refused("the palette is short");
    m_screen.resize(kScreenBytes);
    if (compressed) {
      if (!read_compressed(context.source)) return ReadResult::refused("the compressed screen data are short");
      info.compression = "PackBits";
    } else if (!context.source.read_exact(m_screen.data(), m_screen.size())) {
      return ReadResult::refused("the screen data are short");
    } else {
      info.compression = "none";
    }
    if (m_resolution == 2) {
      // High resolution: one plane of 640 x 400, a set bit printed black.
      info.size = {80, 640, 400};
      m_layout = Layout::Monochrome;
      return ReadResult::complete();
    }
    std::array<std::uint8_t, kPaletteEnd> palette{};
    std::copy(header.begin(), header.begin() + 32, palette.begin());
    palette[32] = last_colour[0];
    palette[33] = last_colour[1];
    int colours = m_resolution == 0 ? 16 : 4;
    for (int i = 0; i < colours; ++i) {
      std::uint16_t word = be16(&palette[2 + 2 * i]);
      auto level = [](int v) { return static_cast<std::uint8_t>((v & 7) * 255 / 7); };
      info.colours.push_back({level(word >> 8), level(word >> 4), level(word)});
    }
    info.bits_per_pel = m_resolution == 0 ? 4 : 2;
    if (context.settings.size == ReadSize::AsDrawn && context.settings.planes > 1) {
      // As drawn with its colours: the screen at its own resolution (320 x
      // 200 low, 640 x 200 medium), each line's planes as page lines.
      m_layout = Layout::PlanesAsLines;
      const int planes = kPlanes[m_resolution];
      info.planes = planes;
      for (const Rgb& c : info.colours) info.ega_palette.push_back(ega_palette_value(c));
      const auto width_bytes = static_cast<std::uint32_t>(kPlaneLineBytes[m_resolution]);
      info.size = {width_bytes, width_bytes * 8, kLines[m_resolution] * static_cast<std::uint32_t>(planes)};
      return ReadResult::complete();
    }
    m_layout = Layout::Packed;
    info.size = {80, 640, 400};
    return ReadResult::complete();
  }

  ReadResult decode_body(ReadContext& context) override {
    std::vector<std::uint8_t> out(kScreenBytes);
    const std::uint8_t* in = m_screen.data();
    std::uint8_t* o = out.data();
    if (m_layout == Layout::Monochrome) {
      for (std::size_t i = 0; i < kScreenBytes; ++i) o[i] = static_cast<std::uint8_t>(~in[i]);
    } else if (m_layout == Layout::PlanesAsLines) {
      // Plane k of screen line y is every (planes)th word of the line from
      // word k.
      const int planes = kPlanes[m_resolution];
      const std::size_t plane_bytes = kPlaneLineBytes[m_resolution];
      for (std::uint32_t y = 0; y < kLines[m_resolution]; ++y)
        for (int k = 0; k < planes; ++k)
          for (std::size_t w = 0; w < plane_bytes / 2; ++w)
            for (std::size_t b = 0; b < 2; ++b)
              *o++ = in[std::size_t{y} * 160 + w * 2 * static_cast<std::size_t>(planes) + 2 * static_cast<std::size_t>(k) + b];
    } else if (m_resolution == 0) {
      // Groups of four plane words (16 pels) become 8 bytes of nibbles.
      for (std::size_t g = 0; g < kScreenBytes / 8; ++g, in += 8, o += 8) {
        for (int half = 0; half < 2; ++half) {
          std::uint32_t v = kSpread.nibbles[in[half]] | (kSpread.nibbles[in[2 + half]] << 1) |
                            (kSpread.nibbles[in[4 + half]] << 2) | (kSpread.nibbles[in[6 + half]] << 3);
          put_be32(o + 4 * half, v);
        }
      }
    } else {
      // Groups of two plane words (16 pels) become 4 bytes of pairs.
      for (std::size_t g = 0; g < kScreenBytes / 4; ++g, in += 4, o += 4) {
        for (int half = 0; half < 2; ++half) {
          std::uint16_t v = static_cast<std::uint16_t>(kSpread.pairs[in[half]] | (kSpread.pairs[in[2 + half]] << 1));
          o[2 * half] = static_cast<std::uint8_t>(v >> 8);
          o[2 * half + 1] = static_cast<std::uint8_t>(v);
        }
      }
    }
    context.step();
    context.sink.place(out.data(), out.size());
    return body_result(context.sink, {static_cast<std::uint32_t>(kScreenBytes), 0, 1}, "the screen ends early");
  }

 private:
  enum class Layout {
    Packed,         // the page's reading: packed colour indexes, 640 x 400
    PlanesAsLines,  // as drawn in colour: each plane of a line a page line
    Monochrome,     // high resolution: the one plane as it is, inverted
  };

  // The compressed files pack each plane of each screen line on its own
  // (all of line 0's plane 0, then its plane 1, ...) with PackBits; the
  // packets may run on from one plane into the next. Unpacked, the planes
  // go back into the interleaved words of the screen.
  bool read_compressed(ByteSource& source) {
    std::vector<std::uint8_t> packed;
    std::uint8_t chunk[4096];
    // The packed screen is at most a little longer than the screen; the
    // animation tables after it are not read.
    const std::size_t most = kScreenBytes + kScreenBytes / 64 + 1024;
    while (packed.size() < most) {
      const std::size_t got = source.read(chunk, sizeof chunk);
      if (got == 0) break;
      packed.insert(packed.end(), chunk, chunk + got);
    }
    std::vector<std::uint8_t> planes(kScreenBytes);
    const packbits::Unpacked r =
        packbits::unpack(packed, planes, packbits::Dialect::Standard, packbits::Sense::AsStored);
    if (r.written < kScreenBytes) return false;
    const int count = kPlanes[m_resolution];
    const std::size_t plane_bytes = kPlaneLineBytes[m_resolution];
    const std::size_t line_bytes = plane_bytes * static_cast<std::size_t>(count);
    for (std::size_t y = 0; y < kScreenBytes / line_bytes; ++y)
      for (int k = 0; k < count; ++k)
        for (std::size_t i = 0; i < plane_bytes; ++i)
          m_screen[y * line_bytes + (i / 2) * 2 * static_cast<std::size_t>(count) + 2 * static_cast<std::size_t>(k) +
                   (i & 1)] = planes[y * line_bytes + static_cast<std::size_t>(k) * plane_bytes + i];
    return true;
  }

  int m_resolution = 0;
  Layout m_layout = Layout::Packed;
  std::vector<std::uint8_t> m_screen;
};

}  // namespace

std::unique_ptr<Reader> make_degas_reader() { return std::make_unique<DegasReader>(); }

}  // namespace veldra::formats
