// The neighbourhood filters against slow per-pel versions written from
// their rules, on random pictures of several densities and on ranges at
// the page's edges; then the cases that show what each filter is for.

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

#include "core/page_lines.h"
#include "imageops/filters.h"
#include "picture.h"

namespace veldra {
namespace {

using imageops::FilterMode;
using core::LineProgress;
using imageops_test::make_range;
using imageops_test::PageSetup;
using imageops_test::Picture;
using imageops_test::Range;
using imageops_test::TestPage;

void filter(TestPage& page, FilterMode mode, const Range& r) {
  LineProgress progress;
  imageops::filter_range(page.store(), r, mode, progress);
}

void edge(TestPage& page, const Range& r) {
  LineProgress progress;
  imageops::edge_range(page.store(), r, progress);
}

// Every pel of the range judged by the picture as it was, with pels off
// the page clear.
Picture reference_filter(const Picture& before, const Range& r, FilterMode mode) {
  Picture after = before;
  for (std::int64_t y = r.top_line; y < r.top_line + r.height_lines; ++y) {
    int sum = 0;
    for (std::int64_t x = std::int64_t{8} * r.left_byte; x < std::int64_t{8} * (r.left_byte + r.width_bytes); ++x) {
      int n = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (dx != 0 || dy != 0) n += before.pel(x + dx, y + dy);
      const bool c = before.pel(x, y);
      const int s = n + 3 * c;
      const bool even_position = x % 8 % 2 == 0;
      bool out = c;
      switch (mode) {
        case FilterMode::Contrast: out = s >= 6; break;
        case FilterMode::Gray:
          if (s <= 2) out = false;
          else if (s >= 9) out = true;
          else if (s <= 5) out = even_position;
          else out = !even_position;
          break;
        case FilterMode::Smooth:
          sum += s;
          out = sum >= 6;
          if (out) sum -= 11;
          break;
        case FilterMode::Wash:
          if (s <= 3) out = false;
          else if (s >= 8) out = true;
          else out = c ? s >= 6 : s == 7;
          break;
        case FilterMode::Unstep:
          if (s == 5) out = true;
          else if (s == 6) out = false;
          break;
      }
      after.set(x, y, out);
    }
  }
  return after;
}

Picture reference_edge(const Picture& before, const Range& r) {
  Picture after = before;
  for (std::int64_t y = r.top_line; y < r.top_line + r.height_lines; ++y)
    for (std::int64_t x = std::int64_t{8} * r.left_byte; x < std::int64_t{8} * (r.left_byte + r.width_bytes); ++x) {
      const bool c = before.pel(x, y);
      after.set(x, y, c != before.pel(x - 1, y + 1) || c != before.pel(x, y + 1) || c != before.pel(x + 1, y + 1));
    }
  return after;
}

const char* name(FilterMode mode) {
  switch (mode) {
    case FilterMode::Contrast: return "Contrast";
    case FilterMode::Gray: return "Gray";
    case FilterMode::Smooth: return "Smooth";
    case FilterMode::Wash: return "Wash";
    case FilterMode::Unstep: return "Unstep";
  }
  return "?";
}

class WindowFilter : public testing::TestWithParam<FilterMode> {};

TEST_P(WindowFilter, AgreesWithThePerPelRuleOnRandomRanges) {
  std::mt19937 random(2024 + static_cast<int>(GetParam()));
  TestPage page;
  for (int round = 0; round < 12; ++round) {
    const Picture before = page.fill_random(random, round);
    // The first range crosses from conventional into expanded memory.
    const Range r = round == 0 ? make_range(3, page.first_expanded_line() - 5, 10, 10)
                               : imageops_test::random_range(random, page.width(), page.length(), 24, 160,
                                                             page.first_expanded_line());
    filter(page, GetParam(), r);
    EXPECT_PICTURE_EQ(page.picture(), reference_filter(before, r, GetParam())) << imageops_test::describe(r);
    if (HasFailure()) return;
  }
}

TEST_P(WindowFilter, HandlesRangesWiderThanAnyFixedWindow) {
  std::mt19937 random(77);
  TestPage page(PageSetup{.width = 1024, .conventional_blocks = 3, .ems_kb = 0});
  const Picture before = page.fill_random(random, 2);
  const Range r = make_range(1, 20, 1023, 12);  // to the page's right edge
  filter(page, GetParam(), r);
  EXPECT_PICTURE_EQ(page.picture(), reference_filter(before, r, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(FilterModes, WindowFilter,
                         testing::Values(FilterMode::Contrast, FilterMode::Gray, FilterMode::Smooth, FilterMode::Wash,
                                         FilterMode::Unstep),
                         [](const testing::TestParamInfo<FilterMode>& p) { return std::string(name(p.param)); });

TEST(EdgeFilter, AgreesWithThePerPelRuleOnRandomRanges) {
  std::mt19937 random(31);
  TestPage page;
  for (int round = 0; round < 12; ++round) {
    const Picture before = page.fill_random(random, round);
    // The first range crosses from conventional into expanded memory.
    const Range r = round == 0 ? make_range(3, page.first_expanded_line() - 5, 10, 10)
                               : imageops_test::random_range(random, page.width(), page.length(), 24, 160,
                                                             page.first_expanded_line());
    edge(page, r);
    EXPECT_PICTURE_EQ(page.picture(), reference_edge(before, r)) << imageops_test::describe(r);
    if (HasFailure()) return;
  }
}

// A picture all clear or all set, and a range well inside it.
Picture uniform(TestPage& page, std::uint8_t byte) {
  Picture p(page.width(), page.length());
  std::fill(p.bytes.begin(), p.bytes.end(), byte);
  page.load(p);
  return p;
}

const Range kInside = make_range(10, 100, 12, 30);

class KeepsUniformPictures : public testing::TestWithParam<FilterMode> {};

TEST_P(KeepsUniformPictures, AllClearAndAllSet) {
  TestPage page;
  for (std::uint8_t byte : {0x00, 0xFF}) {
    const Picture before = uniform(page, byte);
    filter(page, GetParam(), kInside);
    EXPECT_PICTURE_EQ(page.picture(), before) << "all " << (byte ? "set" : "clear");
  }
}

INSTANTIATE_TEST_SUITE_P(Filters, KeepsUniformPictures,
                         testing::Values(FilterMode::Contrast, FilterMode::Wash, FilterMode::Unstep,
                                         FilterMode::Smooth),
                         [](const testing::TestParamInfo<FilterMode>& p) { return std::string(name(p.param)); });

struct LoneDotCase {
  FilterMode mode;
  bool survives;
};

class LoneDot : public testing::TestWithParam<LoneDotCase> {};

TEST_P(LoneDot, IsRemovedOrKept) {
  TestPage page;
  page.byte(12, 110) = 0x10;
  filter(page, GetParam().mode, kInside);
  EXPECT_EQ(page.byte(12, 110), GetParam().survives ? 0x10 : 0x00);
}

INSTANTIATE_TEST_SUITE_P(Filters, LoneDot,
                         testing::Values(LoneDotCase{FilterMode::Wash, false}, LoneDotCase{FilterMode::Contrast, false},
                                         LoneDotCase{FilterMode::Unstep, true}));

TEST(WindowFilters, WashFillsADotWithSevenSetNeighbours) {
  TestPage page;
  // A 3 x 3 block with its centre and one corner clear.
  page.byte(12, 109) = 0x1C;
  page.byte(12, 110) = 0x14;
  page.byte(12, 111) = 0x18;
  filter(page, FilterMode::Wash, kInside);
  EXPECT_EQ(page.byte(12, 110) & 0x08, 0x08);
}

TEST(WindowFilters, GrayDithersMiddleWeightsByPelPosition) {
  TestPage page;
  // One line under a set line (the line above lies outside the range, and
  // counts): every pel has S = 3 and becomes set on the even positions.
  for (std::uint32_t x = 0; x < page.width(); ++x) page.byte(x, 199) = 0xFF;
  filter(page, FilterMode::Gray, make_range(4, 200, 8, 1));
  for (std::uint32_t x = 4; x < 12; ++x) EXPECT_EQ(page.byte(x, 200), 0xAA) << x;

  // Set pels under a set line: S = 3 + 5 = 8, set on the odd positions.
  for (std::uint32_t x = 0; x < page.width(); ++x) page.byte(x, 300) = 0xFF;
  for (std::uint32_t x = 0; x < page.width(); ++x) page.byte(x, 301) = 0xFF;
  filter(page, FilterMode::Gray, make_range(4, 301, 8, 1));
  for (std::uint32_t x = 4; x < 12; ++x) EXPECT_EQ(page.byte(x, 301), 0x55) << x;
}

TEST(WindowFilters, SmoothCarriesItsSumAlongTheLine) {
  TestPage page;
  // S = 3 everywhere: the sum runs 3, 6 (set), -2, 1, 4, 7 (set), -1, 2,
  // 5, 8 (set), 0, 3, 6 (set), ...: the second pel and then one in four
  // or three.
  for (std::uint32_t x = 0; x < page.width(); ++x) page.byte(x, 199) = 0xFF;
  filter(page, FilterMode::Smooth, make_range(4, 200, 2, 1));
  EXPECT_EQ(page.byte(4, 200), 0x44);
  EXPECT_EQ(page.byte(5, 200), 0x48);

  // S = 11 everywhere: every pel set.
  uniform(page, 0xFF);
  filter(page, FilterMode::Smooth, make_range(4, 200, 2, 1));
  EXPECT_EQ(page.byte(4, 200), 0xFF);
  EXPECT_EQ(page.byte(5, 200), 0xFF);
}

TEST(WindowFilters, SmoothGivesTheSameBytesByEveryPath) {
  // Rows of every width up to 300 bytes, a full 1,024 and some that end
  // part way into a later chunk, of several densities, so that partial
  // steps, chunk ends and sums near every multiple of 11 all occur. The
  // paths this processor lacks are passed over; the portable one is always
  // there.
  std::mt19937 random(5);
  std::vector<std::size_t> widths(300);
  std::iota(widths.begin(), widths.end(), 1);
  widths.insert(widths.end(), {511, 513, 575, 1024, 1100, 1601});
  for (std::size_t width : widths) {
    const std::size_t padded = core::padded_row_bytes(width);
    std::vector<std::uint8_t> rows(3 * padded), fastest(width), by_path(width);
    const int density = static_cast<int>(width % 5);
    for (auto& b : rows) {
      std::uint8_t v = static_cast<std::uint8_t>(random());
      if (density == 1) v &= static_cast<std::uint8_t>(random());
      if (density == 2) v |= static_cast<std::uint8_t>(random());
      if (density == 3) v = static_cast<std::uint8_t>(random() % 8 == 0 ? 0 : 0xFF);
      b = v;
    }
    const std::uint8_t* above = rows.data();
    imageops::filter_row(FilterMode::Smooth, above, above + padded, above + 2 * padded, width, fastest.data());
    for (auto path : {imageops::SmoothPath::Portable, imageops::SmoothPath::Avx2, imageops::SmoothPath::Avx512}) {
      std::fill(by_path.begin(), by_path.end(), std::uint8_t{0x5A});
      if (!imageops::smooth_row_by(path, above, above + padded, above + 2 * padded, width, by_path.data())) {
        EXPECT_NE(path, imageops::SmoothPath::Portable);
        continue;
      }
      ASSERT_EQ(by_path, fastest) << "width " << width << ", path " << static_cast<int>(path);
    }
  }
}

// One line of a filter from three padded rows, pel by pel from the rules
// (byte 0 of a row is the byte left of the line, byte width + 1 the one
// right of it).
std::vector<std::uint8_t> reference_row(FilterMode mode, const std::uint8_t* above, const std::uint8_t* current,
                                        const std::uint8_t* below, std::size_t width, bool edge) {
  auto pel = [](const std::uint8_t* row, std::int64_t x) { return (row[(x + 8) / 8] >> (7 - (x + 8) % 8)) & 1; };
  std::vector<std::uint8_t> out(width, 0);
  int sum = 0;
  for (std::int64_t x = 0; x < 8 * static_cast<std::int64_t>(width); ++x) {
    const bool c = pel(current, x);
    bool on = c;
    if (edge) {
      on = c != pel(below, x - 1) || c != pel(below, x) || c != pel(below, x + 1);
    } else {
      const int n = pel(above, x - 1) + pel(above, x) + pel(above, x + 1) + pel(current, x - 1) +
                    pel(current, x + 1) + pel(below, x - 1) + pel(below, x) + pel(below, x + 1);
      const int s = n + 3 * c;
      const bool even_position = x % 2 == 0;
      switch (mode) {
        case FilterMode::Contrast: on = s >= 6; break;
        case FilterMode::Gray: on = s <= 2 ? false : s >= 9 ? true : s <= 5 ? even_position : !even_position; break;
        case FilterMode::Smooth:
          sum += s;
          on = sum >= 6;
          if (on) sum -= 11;
          break;
        case FilterMode::Wash: on = s <= 3 ? false : s >= 8 ? true : c ? s >= 6 : s == 7; break;
        case FilterMode::Unstep: on = s == 5 ? true : s == 6 ? false : c; break;
      }
    }
    if (on) out[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  }
  return out;
}

// Every filter and EDGE by every path this processor has (the portable one
// always), on random rows of every width up to a few vectors (odd ones,
// ones not a multiple of 8 or 64, a single byte) and some long ones.
TEST(WindowFilters, EveryPathAgreesWithThePerPelRuleOnRowsOfAnyWidth) {
  std::mt19937 random(21);
  std::vector<std::size_t> widths(200);
  std::iota(widths.begin(), widths.end(), 1);
  for (std::size_t w : {255, 256, 257, 1023, 1024, 1025}) widths.push_back(w);
  for (std::size_t width : widths) {
    const std::size_t padded = core::padded_row_bytes(width);
    std::vector<std::uint8_t> rows(3 * padded), out(width);
    const int density = static_cast<int>(width % 3);
    for (auto& b : rows) {
      b = static_cast<std::uint8_t>(random());
      if (density == 1) b &= static_cast<std::uint8_t>(random());
      if (density == 2) b |= static_cast<std::uint8_t>(random());
    }
    const std::uint8_t* above = rows.data();
    const std::uint8_t* current = above + padded;
    const std::uint8_t* below = current + padded;
    for (auto path : {imageops::KernelPath::Portable, imageops::KernelPath::Avx2, imageops::KernelPath::Avx512}) {
      for (FilterMode mode :
           {FilterMode::Contrast, FilterMode::Gray, FilterMode::Smooth, FilterMode::Wash, FilterMode::Unstep}) {
        std::fill(out.begin(), out.end(), std::uint8_t{0x5A});
        if (!imageops::filter_row_by(path, mode, above, current, below, width, out.data())) {
          ASSERT_NE(path, imageops::KernelPath::Portable);
          continue;
        }
        ASSERT_EQ(out, reference_row(mode, above, current, below, width, false))
            << name(mode) << ", width " << width << ", path " << static_cast<int>(path);
      }
      std::fill(out.begin(), out.end(), std::uint8_t{0x5A});
      if (!imageops::edge_row_by(path, current, below, width, out.data())) continue;
      ASSERT_EQ(out, reference_row(FilterMode::Contrast, above, current, below, width, true))
          << "EDGE, width " << width << ", path " << static_cast<int>(path);
    }
  }
}

TEST(WindowFilters, UnstepSmoothsAStairStep) {
  TestPage page;
  // A set pel with exactly three set neighbours is cleared; a clear pel
  // with exactly five is set.
  page.byte(12, 109) = 0x38;  // ###
  page.byte(12, 110) = 0x10;  //  #
  filter(page, FilterMode::Unstep, make_range(12, 110, 1, 1));
  EXPECT_EQ(page.byte(12, 110), 0x00);

  page.byte(12, 109) = 0x38;  // ###
  page.byte(12, 110) = 0x28;  // # #
  filter(page, FilterMode::Unstep, make_range(12, 110, 1, 1));
  EXPECT_EQ(page.byte(12, 110), 0x38);
}

TEST(EdgeFilter, UniformPicturesBecomeClearButWhereTheLineBelowDiffers) {
  TestPage page;
  for (std::uint8_t byte : {0x00, 0xFF}) {
    uniform(page, byte);
    page.byte(15, kInside.top_line + kInside.height_lines) = static_cast<std::uint8_t>(byte ^ 0x01);
    edge(page, kInside);
    for (std::uint32_t y = kInside.top_line; y < kInside.top_line + kInside.height_lines; ++y)
      for (std::uint32_t x = kInside.left_byte; x < kInside.left_byte + kInside.width_bytes; ++x) {
        const bool last_line = y + 1 == kInside.top_line + kInside.height_lines;
        // The changed pel (the last of byte 15) shows in the pels above it
        // and on either side.
        std::uint8_t expected = 0;
        if (last_line && x == 15) expected = 0x03;
        if (last_line && x == 16) expected = 0x80;
        EXPECT_EQ(page.byte(x, y), expected) << x << "," << y;
      }
  }
}

TEST(EdgeFilter, PelsOffThePageCountAsClear) {
  TestPage page;
  const std::uint32_t n = page.length();
  uniform(page, 0xFF);
  edge(page, make_range(0, n - 1, 2, 1));
  EXPECT_EQ(page.byte(0, n - 1), 0xFF);  // everything below is off the page
  EXPECT_EQ(page.byte(1, n - 1), 0xFF);
}

}  // namespace
}  // namespace veldra
