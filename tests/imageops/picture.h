#pragma once
// Shared by the image operation tests: a page to work on (by default three
// conventional blocks and two expanded ones, so that ranges cross from one
// kind of memory to the other), a plain copy of the picture that slow
// per-pel reference versions of the operations work on, and random content.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../support/rig.h"
#include "core/page_geometry.h"
#include "core/page_store.h"

namespace veldra::imageops_test {

using core::Range;

// The whole page as plain bytes. Pels off the page read as clear.
struct Picture {
  std::uint32_t width_bytes = 0;
  std::uint32_t lines = 0;
  std::vector<std::uint8_t> bytes;

  Picture() = default;
  Picture(std::uint32_t w, std::uint32_t n) : width_bytes(w), lines(n), bytes(static_cast<std::size_t>(w) * n) {}

  std::int64_t width_pels() const { return std::int64_t{8} * width_bytes; }
  bool on_page(std::int64_t x, std::int64_t y) const { return x >= 0 && y >= 0 && x < width_pels() && y < lines; }
  bool pel(std::int64_t x, std::int64_t y) const {
    if (!on_page(x, y)) return false;
    return (bytes[static_cast<std::size_t>(y * width_bytes + x / 8)] >> (7 - x % 8)) & 1;
  }
  void set(std::int64_t x, std::int64_t y, bool on) {
    std::uint8_t& b = bytes[static_cast<std::size_t>(y * width_bytes + x / 8)];
    const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
    b = static_cast<std::uint8_t>(on ? (b | bit) : (b & ~bit));
  }
  std::uint8_t& byte(std::uint32_t x, std::uint32_t y) { return bytes[static_cast<std::size_t>(y) * width_bytes + x]; }
  std::uint8_t byte(std::uint32_t x, std::uint32_t y) const {
    return bytes[static_cast<std::size_t>(y) * width_bytes + x];
  }
  bool operator==(const Picture&) const = default;
};

struct PageSetup {
  std::uint16_t width = 128;
  int conventional_blocks = 3;
  std::int32_t ems_kb = 64;  // two expanded blocks
};

class TestPage {
 public:
  explicit TestPage(const PageSetup& setup = {})
      : m_rig({.conventional_blocks = setup.conventional_blocks,
               .width = setup.width,
               .ems_driver_pages = static_cast<std::uint16_t>(setup.ems_kb / 16 + 4),
               .ems_kb = setup.ems_kb,
               .mode = 0}) {}

  core::PageStore& store() { return m_rig.page; }
  std::uint32_t width() const { return m_rig.page.width(); }
  std::uint32_t length() const { return m_rig.page.length(); }
  // The first line kept in expanded memory.
  std::uint32_t first_expanded_line() const {
    return static_cast<std::uint32_t>(m_rig.page.conventional_blocks()) * m_rig.page.lines_per_block();
  }

  Picture picture() {
    Picture p(width(), length());
    for (std::uint32_t y = 0; y < p.lines; ++y) {
      const std::uint8_t* line = m_rig.page.line(core::Cursor::One, y);
      std::copy(line, line + p.width_bytes, p.bytes.begin() + static_cast<std::ptrdiff_t>(y) * p.width_bytes);
    }
    return p;
  }
  void load(const Picture& p) {
    for (std::uint32_t y = 0; y < p.lines; ++y) {
      std::uint8_t* line = m_rig.page.line(core::Cursor::One, y);
      std::copy(p.bytes.begin() + static_cast<std::ptrdiff_t>(y) * p.width_bytes,
                p.bytes.begin() + static_cast<std::ptrdiff_t>(y + 1) * p.width_bytes, line);
    }
  }
  std::uint8_t& byte(std::uint32_t x, std::uint32_t y) { return m_rig.page.line(core::Cursor::One, y)[x]; }

  // Random content: each pel set with a chance of 1/2, 1/4, 3/4, 1/8 or
  // 7/8 (mix 0 .. 4), so that the filters meet every weight often enough.
  Picture fill_random(std::mt19937& random, int mix = 0) {
    Picture p(width(), length());
    auto byte = [&] { return static_cast<std::uint8_t>(random()); };
    for (auto& b : p.bytes) {
      switch (mix % 5) {
        case 0: b = byte(); break;
        case 1: b = byte() & byte(); break;
        case 2: b = byte() | byte(); break;
        case 3: b = byte() & byte() & byte(); break;
        default: b = byte() | byte() | byte(); break;
      }
    }
    load(p);
    return p;
  }

 private:
  test_support::Rig m_rig;
};

inline Range make_range(std::uint32_t left, std::uint32_t top, std::uint32_t width, std::uint32_t height) {
  Range r;
  r.left_byte = left;
  r.top_line = top;
  r.width_bytes = width;
  r.height_lines = height;
  return r;
}

inline std::string describe(const Range& r) {
  std::ostringstream out;
  out << "range at byte " << r.left_byte << ", line " << r.top_line << ", " << r.width_bytes << " bytes x "
      << r.height_lines << " lines";
  return out.str();
}

// A random range on the page; now and then one that touches an edge of the
// page or crosses the given line.
inline Range random_range(std::mt19937& random, std::uint32_t page_width, std::uint32_t page_length,
                          std::uint32_t max_width, std::uint32_t max_height, std::uint32_t crossing = 0) {
  auto pick = [&](std::uint32_t lo, std::uint32_t hi) {
    return std::uniform_int_distribution<std::uint32_t>(lo, hi)(random);
  };
  const std::uint32_t w = pick(1, std::min(max_width, page_width));
  const std::uint32_t h = pick(1, std::min(max_height, page_length));
  Range r = make_range(pick(0, page_width - w), pick(0, page_length - h), w, h);
  switch (pick(0, 6)) {
    case 0: r.left_byte = 0; break;
    case 1: r.left_byte = page_width - w; break;
    case 2: r.top_line = 0; break;
    case 3: r.top_line = page_length - h; break;
    case 4: r.top_line = std::min(page_length - h, crossing - std::min(crossing, h / 2)); break;
    default: break;
  }
  return r;
}

// The first place where two pictures differ, for a readable failure.
inline std::string first_difference(const Picture& actual, const Picture& expected) {
  for (std::uint32_t y = 0; y < expected.lines; ++y)
    for (std::uint32_t x = 0; x < expected.width_bytes; ++x)
      if (actual.byte(x, y) != expected.byte(x, y)) {
        std::ostringstream out;
        out << "first difference at byte " << x << ", line " << y << ": " << std::hex << int(actual.byte(x, y))
            << " instead of " << int(expected.byte(x, y));
        return out.str();
      }
  return "no difference";
}

#define EXPECT_PICTURE_EQ(actual, expected) \
  EXPECT_TRUE((actual) == (expected)) << ::veldra::imageops_test::first_difference((actual), (expected))

}  // namespace veldra::imageops_test
