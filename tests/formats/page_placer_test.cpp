// The page as a line sink and a row source: window clipping, pieces split
// anywhere, lines out of order, rows taken back out, and what placed()
// counts, the same in every sink.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "../support/rig.h"
#include "formats/frame/bitmap.h"
#include "formats/frame/page_placer.h"

namespace veldra::formats {
namespace {

using test_support::Rig;

std::vector<std::uint8_t> picture_bytes(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> v(std::size_t{width} * height);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(i * 7 + i / width * 13 + 1);
  return v;
}

TEST(PagePlacerTest, PiecesSplitAnywhereGiveTheSamePageAsOnePiece) {
  const std::uint32_t w = 40, h = 300;  // crosses from block to block (128-byte lines: 256 a block)
  auto bytes = picture_bytes(w, h);
  Rig one({.conventional_blocks = 4});
  Rig split({.conventional_blocks = 4});
  core::Range window{3, 10, 50, 400};
  PageLineSink a(one.page, window);
  a.begin({w, 0, h});
  EXPECT_TRUE(a.place(bytes.data(), bytes.size()));
  PageLineSink b(split.page, window);
  b.begin({w, 0, h});
  std::mt19937 random(5);
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t n = std::min<std::size_t>(bytes.size() - at, random() % 97 + 1);
    b.place(bytes.data() + at, n);
    at += n;
  }
  EXPECT_TRUE(b.done());
  for (std::uint32_t y = 0; y < 512; ++y)
    for (std::uint32_t x = 0; x < 128; ++x) ASSERT_EQ(one.page_byte(y, x), split.page_byte(y, x)) << y << "," << x;
  // Inside the window the picture, outside it the page as it was (clear).
  EXPECT_EQ(one.page_byte(10, 3), bytes[0]);
  EXPECT_EQ(one.page_byte(10 + 299, 3 + 39), bytes[299 * w + 39]);
  EXPECT_EQ(one.page_byte(10, 2), 0);
  EXPECT_EQ(one.page_byte(10, 43), 0);
  EXPECT_EQ(one.page_byte(9, 3), 0);
}

TEST(PagePlacerTest, LargerPictureLosesItsRightPartAndLowerLines) {
  Rig rig({.conventional_blocks = 4});
  rig.fill_page([](std::uint32_t, std::uint32_t) { return 0x5A; });
  const std::uint32_t w = 10, h = 6;
  auto bytes = picture_bytes(w, h);
  PageLineSink placer(rig.page, {100, 20, 4, 3});
  placer.begin({w, 0, h});
  EXPECT_TRUE(placer.place(bytes.data(), bytes.size()));
  EXPECT_EQ(placer.copy_width(), 4u);
  for (std::uint32_t y = 0; y < 3; ++y)
    for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(rig.page_byte(20 + y, 100 + x), bytes[y * w + x]);
  EXPECT_EQ(rig.page_byte(20, 104), 0x5A);
  EXPECT_EQ(rig.page_byte(23, 100), 0x5A);
  // Done after the last window line: more bytes change nothing.
  EXPECT_TRUE(placer.place(bytes.data(), 5));
  EXPECT_EQ(rig.page_byte(23, 100), 0x5A);
}

TEST(PagePlacerTest, WindowIsClippedToThePage) {
  Rig rig({.conventional_blocks = 3});
  const std::uint32_t n = rig.page.length();
  auto bytes = picture_bytes(20, 10);
  PageLineSink placer(rig.page, {120, n - 2, 50, 100});
  placer.begin({20, 0, 10});
  placer.place(bytes.data(), bytes.size());
  EXPECT_EQ(placer.copy_width(), 8u);
  EXPECT_EQ(placer.lines(), 2u);
  EXPECT_EQ(rig.page_byte(n - 1, 127), bytes[20 + 7]);
}

TEST(PagePlacerTest, OutOfOrderLinesReplaceWhatIsThere) {
  Rig rig({.conventional_blocks = 3});
  PageLineSink placer(rig.page, {0, 0, 127, 100});
  placer.begin({2, 0, 3});
  std::uint8_t a[2] = {0xF0, 0x0F};
  std::uint8_t b[2] = {0x00, 0x3C};
  placer.place_line(2, a);
  placer.place_line(7, a);  // not in the picture
  placer.place_line(2, b);
  placer.place_line(0, a);
  EXPECT_EQ(rig.page_byte(2, 0), 0);
  EXPECT_EQ(rig.page_byte(2, 1), 0x3C);
  EXPECT_EQ(rig.page_byte(0, 0), 0xF0);
  EXPECT_EQ(rig.page_byte(0, 1), 0x0F);
  EXPECT_EQ(rig.page_byte(7, 0), 0);
}

TEST(PageExtractorTest, RowsOfTheWindowTopToBottom) {
  Rig rig({.conventional_blocks = 4});
  rig.fill_page([](std::uint32_t y, std::uint32_t x) { return static_cast<std::uint8_t>(y * 3 + x); });
  PageRowSource rows(rig.page, {5, 250, 3, 10});  // crosses into block 1
  EXPECT_EQ(rows.size().width_bytes, 3u);
  EXPECT_EQ(rows.size().height, 10u);
  std::uint8_t row[3];
  for (std::uint32_t y = 0; y < 10; ++y) {
    ASSERT_TRUE(rows.next_row(row));
    for (std::uint32_t x = 0; x < 3; ++x) EXPECT_EQ(row[x], static_cast<std::uint8_t>((250 + y) * 3 + 5 + x));
  }
  EXPECT_FALSE(rows.next_row(row));
}

TEST(PageExtractorTest, WindowIsClippedToThePage) {
  Rig rig({.conventional_blocks = 3});
  const std::uint32_t n = rig.page.length();
  rig.fill_page([](std::uint32_t y, std::uint32_t x) { return static_cast<std::uint8_t>(y + x); });
  PageRowSource rows(rig.page, {124, n - 2, 10, 9});
  EXPECT_EQ(rows.size().width_bytes, 4u);
  EXPECT_EQ(rows.size().width_pels, 32u);
  EXPECT_EQ(rows.size().height, 2u);
  std::uint8_t row[4];
  for (std::uint32_t y = n - 2; y < n; ++y) {
    ASSERT_TRUE(rows.next_row(row));
    for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(row[x], static_cast<std::uint8_t>(y + 124 + x));
  }
  EXPECT_FALSE(rows.next_row(row));
}

// placed() counts what the reader handed over, kept or not: a page window
// that drops the right part and the lower lines counts as a bitmap that
// keeps everything.
TEST(LineSinkTest, PlacedCountsTheSameInEverySink) {
  struct Step {
    int line;  // -1: place() of `bytes` bytes; else place_line(line)
    std::size_t bytes;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::uint64_t placed;
  };
  const PictureSize size{4, 0, 5};  // 20 bytes
  const Case cases[] = {
      {"a line and a half", {{-1, 6}}, 6},
      {"more than the picture", {{-1, 30}}, 20},
      {"a line out of order, one past the picture", {{3, 0}, {9, 0}}, 4},
      {"every line, one of them twice", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {2, 0}}, 20},
      {"pieces then a line", {{-1, 8}, {4, 0}}, 12},
      {"nothing", {}, 0},
  };
  const std::vector<std::uint8_t> bytes(64, 0x5A);
  for (const Case& c : cases) {
    Rig rig({.conventional_blocks = 3});
    BitmapSink bitmap;
    PageLineSink page(rig.page, {1, 1, 2, 2});  // half the width, two of the five lines
    for (LineSink* sink : {static_cast<LineSink*>(&bitmap), static_cast<LineSink*>(&page)}) {
      sink->begin(size);
      for (const Step& s : c.steps) {
        if (s.line < 0) {
          sink->place(bytes.data(), s.bytes);
        } else {
          sink->place_line(static_cast<std::uint32_t>(s.line), bytes.data());
        }
      }
      EXPECT_EQ(sink->placed(), c.placed) << c.what;
      // A body is complete once the whole picture was handed over.
      if (c.placed == size.total_bytes()) {
        EXPECT_TRUE(body_result(*sink, size, "short").is_complete()) << c.what;
      }
    }
  }
}

}  // namespace
}  // namespace veldra::formats
