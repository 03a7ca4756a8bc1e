#include "formats/families/degas.h"

#include <array>
#include <vector>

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

class DegasReader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t> header, ReadContext& context, HeaderInfo& info) override {
    if (header.size() < 32) return ReadResult::refused("the header is short");
    // Only the low byte of the resolution word counts: 0 low, 1 medium.
    m_resolution = header[1];
    if (m_resolution > 1) return ReadResult::refused("not a low or medium resolution DEGAS picture");
    // The last palette word lies past the header row's length; the screen
    // follows it.
    std::uint8_t last_colour[2] = {0, 0};
    if (!context.source.read_exact(last_colour, 2)) return ReadResult::refused("the palette is short");
    m_screen.resize(kScreenBytes);
    if (!context.source.read_exact(m_screen.data(), m_screen.size())) {
      return ReadResult::refused("the screen data are short");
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
    info.size = {80, 640, 400};
    return ReadResult::complete();
  }

  ReadResult decode_body(ReadContext& context) override {
    std::vector<std::uint8_t> out(kScreenBytes);
    const std::uint8_t* in = m_screen.data();
    std::uint8_t* o = out.data();
    if (m_resolution == 0) {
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
    return body_result(context.sink, {80, 640, 400}, "the screen ends early");
  }

 private:
  int m_resolution = 0;
  std::vector<std::uint8_t> m_screen;
};

}  // namespace

std::unique_ptr<Reader> make_degas_reader() { return std::make_unique<DegasReader>(); }

}  // namespace veldra::formats
