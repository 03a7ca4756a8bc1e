// The one way into and out of a window of the page: the placer as the
// scanners use it (whole rows a window wide) and the extractor's rows and
// chunks, with the parts of a window that lie off the page.

#include <gtest/gtest.h>

#include <vector>

#include "../support/rig.h"
#include "core/page_window.h"

namespace veldra::core {
namespace {

using test_support::Rig;

std::uint8_t pattern(std::uint32_t line, std::uint32_t column) {
  return static_cast<std::uint8_t>(line * 5 + column + 1);
}

// Rows a window wide, handed over in batches of whole rows: the part right
// of the page is dropped, and the placer is done at the window's bottom or
// the page's, whichever comes first.
TEST(PageWindowTest, PlacerTakesWholeRowsUntilTheWindowOrThePageEnds) {
  struct Case {
    Range window;
    std::uint32_t rows_offered;
    std::uint32_t rows_kept;
    bool done;
  };
  Rig probe({.conventional_blocks = 3});
  const std::uint32_t n = probe.page.length();
  const Case cases[] = {
      {{10, 20, 6, 4}, 3, 3, false},      // room for more
      {{10, 20, 6, 4}, 7, 4, true},       // the window's bottom
      {{124, n - 2, 8, 10}, 5, 2, true},  // past the page's right edge and its last line
      {{0, n, 8, 10}, 3, 0, true},        // below the page: nothing to fill
  };
  for (const Case& c : cases) {
    Rig rig({.conventional_blocks = 3});
    const std::uint32_t w = c.window.width_bytes;
    std::vector<std::uint8_t> rows(std::size_t{w} * c.rows_offered);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(0x80 | i);
    PagePlacer placer(rig.page, c.window);
    placer.begin(w, c.window.height_lines);
    EXPECT_EQ(placer.place(rows.data(), rows.size()), c.done);
    for (std::uint32_t r = 0; r < c.rows_kept; ++r)
      for (std::uint32_t x = 0; x < w && c.window.left_byte + x < 128; ++x)
        ASSERT_EQ(rig.page_byte(c.window.top_line + r, c.window.left_byte + x), rows[r * w + x]) << r << "," << x;
    const std::uint32_t below = c.window.top_line + c.rows_kept;
    if (below < n) {
      EXPECT_EQ(rig.page_byte(below, c.window.left_byte), 0);
    }
  }
}

// The extractor reads the window as given: bytes right of the page and
// lines below it read as clear.
TEST(PageWindowTest, ExtractorReadsOffThePageAsClear) {
  Rig rig({.conventional_blocks = 3});
  const std::uint32_t n = rig.page.length();
  rig.fill_page(pattern);
  PageExtractor rows(rig.page, {125, n - 1, 5, 3});
  std::uint8_t row[5];
  ASSERT_TRUE(rows.next_row(row));
  const std::uint8_t last[5] = {pattern(n - 1, 125), pattern(n - 1, 126), pattern(n - 1, 127), 0, 0};
  EXPECT_TRUE(std::equal(row, row + 5, last));
  for (int below = 0; below < 2; ++below) {
    std::fill(row, row + 5, 0xEE);
    ASSERT_TRUE(rows.next_row(row));
    EXPECT_TRUE(std::all_of(row, row + 5, [](std::uint8_t b) { return b == 0; }));
  }
  EXPECT_FALSE(rows.next_row(row));
}

// Chunks hold whole rows, as many as make 15,872 bytes or more, no more than
// the buffer holds, and the rest of the window in the last one.
TEST(PageWindowTest, ExtractorChunksAreWholeRowsOfAtLeastTheChunkSize) {
  struct Case {
    std::uint32_t width;
    std::uint32_t height;
    std::size_t capacity;
    std::vector<std::uint32_t> chunks;
  };
  const Case cases[] = {
      {100, 400, 32768, {159, 159, 82}},  // 158 rows hold 15,800 bytes: one more
      {64, 300, 32768, {248, 52}},        // exactly 15,872 bytes a chunk
      {100, 400, 10000, {100, 100, 100, 100}},  // the buffer is the limit
      {100, 5, 99, {}},                   // not one row fits
      {0, 5, 32768, {}},
  };
  Rig rig({.conventional_blocks = 10});
  rig.fill_page(pattern);
  for (const Case& c : cases) {
    PageExtractor extractor(rig.page, {3, 7, c.width, c.height});
    std::vector<std::uint8_t> buffer(c.capacity);
    std::vector<std::uint32_t> got;
    std::uint32_t row = 0;
    while (const std::uint32_t count = extractor.next_chunk(buffer.data(), buffer.size())) {
      got.push_back(count);
      for (std::uint32_t r = 0; r < count; ++r, ++row)
        ASSERT_EQ(buffer[std::size_t{r} * c.width + 1], pattern(7 + row, 4)) << c.width << " row " << row;
    }
    EXPECT_EQ(got, c.chunks) << c.width << " x " << c.height;
  }
}

}  // namespace
}  // namespace veldra::core
