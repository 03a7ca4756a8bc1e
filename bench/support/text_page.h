#pragma once
// Test pictures for the benchmarks and the comparison with other programs:
// a page of glyph-like strokes in lines of text on white, and a page of
// noise. Pels are 1 for black (ink), the leftmost pel in the top bit.

#include <cstdint>
#include <vector>

namespace veldra::bench {

// Lines of glyph-like strokes, 1 = black, `width` pels (a multiple of 8)
// by `height` lines; the same seed gives the same page.
inline std::vector<std::uint8_t> text_page(std::uint32_t width, std::uint32_t height, std::uint32_t seed = 12345) {
  const std::uint32_t row = width / 8;
  std::vector<std::uint8_t> page(std::size_t{row} * height, 0);
  auto random = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  auto black = [&](std::uint32_t x, std::uint32_t y) { page[std::size_t{y} * row + x / 8] |= 0x80 >> (x % 8); };
  const std::uint32_t margin = width / 12;
  for (std::uint32_t y = 100; y + 100 < height; y += 36) {
    for (std::uint32_t x = margin; x + 20 + margin < width;) {
      const std::uint32_t w = 6 + random(9);
      if (random(100) < 18) {
        x += w + 6;
        continue;
      }
      for (std::uint32_t s = 2 + random(3); s > 0; --s) {
        if (random(2)) {
          const std::uint32_t gx = random(w - 1);
          for (std::uint32_t gy = 4; gy < 26; ++gy) {
            black(x + gx, y + gy);
            black(x + gx + 1, y + gy);
          }
        } else {
          const std::uint32_t gy = 4 + 10 * random(3);
          for (std::uint32_t gx = 0; gx < w; ++gx) {
            black(x + gx, y + gy);
            black(x + gx, y + gy + 1);
          }
        }
      }
      x += w + 3;
    }
  }
  return page;
}

// Noise: every pel at random.
inline std::vector<std::uint8_t> noise_page(std::size_t bytes, std::uint64_t s = 0x9E3779B97F4A7C15ull) {
  std::vector<std::uint8_t> page(bytes);
  for (auto& b : page) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    b = static_cast<std::uint8_t>(s >> 24);
  }
  return page;
}

}  // namespace veldra::bench
