// Turning a square, resampling a range and stamping one range onto
// another: against per-pel versions on random ranges, at the page's edges,
// and on the overlapping copies that must come out exact.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "imageops/geometry.h"
#include "picture.h"

namespace veldra {
namespace {

using imageops::CopyKind;
using imageops::LineScaler;
using core::LineProgress;
using imageops_test::make_range;
using imageops_test::Picture;
using imageops_test::Range;
using imageops_test::TestPage;

// ------------------------------------------------------------------ ROTATE

std::uint32_t rotate(TestPage& page, const Range& r) {
  // Returns what rotate_square returns; the tests below read it as the square's side in bytes: 2
  // for a two-byte-wide range, and 0 when too few lines remain for even one byte.
  LineProgress progress;
  return imageops::rotate_square(page.store(), r, progress);
}

// Reads only from before, so the result does not depend on the order in which the real code moves
// pels. Only the square is changed, and the range's height plays no part in its size.
Picture reference_rotate(const Picture& before, const Range& r) {
  Picture after = before;
  // The side in pels is the range's width or the lines left to the page's end, whichever is less,
  // both rounded down to whole bytes. With 6 bytes and 21 lines left, min(6, 21 / 8 = 2) gives 16
  // pels.
  const std::int64_t side = 8 * std::min<std::int64_t>(r.width_bytes, (before.lines - r.top_line) / 8);
  const std::int64_t x0 = 8 * std::int64_t{r.left_byte}, y0 = r.top_line;
  for (std::int64_t y = 0; y < side; ++y)
    for (std::int64_t x = 0; x < side; ++x) after.set(x0 + x, y0 + y, before.pel(x0 + y, y0 + x));
  return after;
}

TEST(Rotate, TurnsALineAlongTheTopIntoALineDownTheLeft) {
  TestPage page;
  page.byte(5, 40) = 0xFF;
  page.byte(6, 40) = 0xFF;
  // Two bytes wide: a 16 x 16 square, whatever the range's height.
  EXPECT_EQ(rotate(page, make_range(5, 40, 2, 1)), 2u);
  for (std::uint32_t y = 40; y < 56; ++y) {
    EXPECT_EQ(page.byte(5, y), 0x80) << y;
    EXPECT_EQ(page.byte(6, y), 0x00) << y;
  }
  // The line just under the 16-line square stays clear, because the range's height of one line did
  // not limit the square.
  EXPECT_EQ(page.byte(5, 56), 0x00);
}

TEST(Rotate, TransposesSquaresOfAnySizeOnRandomPictures) {
  std::mt19937 random(4);
  TestPage page;
  for (int round = 0; round < 12; ++round) {
    const Picture before = page.fill_random(random);
    // Up to 80 bytes: squares of several tiles, crossing blocks.
    const Range r =
        imageops_test::random_range(random, page.width(), page.length(), 80, 1, page.first_expanded_line() - 100);
    rotate(page, r);
    EXPECT_PICTURE_EQ(page.picture(), reference_rotate(before, r)) << imageops_test::describe(r);
    if (HasFailure()) return;
  }
}

TEST(Rotate, TwiceRestoresTheSquare) {
  std::mt19937 random(6);
  TestPage page;
  const Picture before = page.fill_random(random);
  const Range r = make_range(7, 700, 45, 3);  // 360 lines, across into expanded memory
  rotate(page, r);
  // Checks that the first turn changed the picture, so that the second turn's restoring it proves
  // something.
  EXPECT_FALSE(page.picture() == before);
  rotate(page, r);
  EXPECT_PICTURE_EQ(page.picture(), before);
}

TEST(Rotate, NearThePagesEndTurnsTheLargestSquareThatFits) {
  std::mt19937 random(7);
  TestPage page;
  const Picture before = page.fill_random(random);
  const std::uint32_t n = page.length();
  const Range r = make_range(3, n - 21, 6, 1);  // 21 lines left: a square of 2 bytes
  EXPECT_EQ(rotate(page, r), 2u);
  EXPECT_PICTURE_EQ(page.picture(), reference_rotate(before, r));
  // With 7 lines left, 7 / 8 rounds to zero bytes, so no square fits.
  EXPECT_EQ(rotate(page, make_range(3, n - 7, 6, 1)), 0u);
}

// ------------------------------------------------------------------- SCALE

std::vector<std::uint8_t> scale_line(std::vector<std::uint8_t> source, std::uint32_t new_bytes) {
  // The source gets one clear byte past its end, as the long-line test's ow + 1 buffer also has.
  // The scaler is asked for the whole new width.
  const LineScaler scaler(static_cast<std::uint32_t>(source.size()), new_bytes);
  source.push_back(0);
  std::vector<std::uint8_t> out(new_bytes);
  scaler.scale(source.data(), out.data(), new_bytes);
  return out;
}

TEST(Scale, HalvesAndDoublesOneLineAsTheRunningSumSays) {
  // Halving maps output pel j to source pel 2j, so only the even pels are kept. The even pels of
  // F0 and 0F give 1100 0011, or C3, and those of AA and 55 give 1111 0000, or F0.
  EXPECT_EQ(scale_line({0xF0, 0x0F, 0xAA, 0x55}, 2), (std::vector<std::uint8_t>{0xC3, 0xF0}));
  // The pel met first (the rightmost) once, every later pel twice, and a
  // clear pel pads the far end.
  EXPECT_EQ(scale_line({0x81}, 2), (std::vector<std::uint8_t>{0x60, 0x01}));
  // With equal widths, ceil(j * 3 / 3) is j, so every pel maps to itself.
  EXPECT_EQ(scale_line({0x12, 0x34, 0x56}, 3), (std::vector<std::uint8_t>{0x12, 0x34, 0x56}));
}

// Output pel j, counted in the order of travel (from the left when
// shrinking, from the right when growing), is source pel ceil(j * ow / nw)
// in that order; past the last source pel the output is clear.
std::vector<std::uint8_t> reference_scale_line(const std::vector<std::uint8_t>& source, std::uint32_t nw) {
  const std::int64_t ow = static_cast<std::int64_t>(source.size());
  const bool growing = nw > ow;
  std::vector<std::uint8_t> out(nw, 0);
  for (std::int64_t j = 0; j < 8 * std::int64_t{nw}; ++j) {
    // This is ceiling division. For example, ow 1, nw 2 and j 3 give (3 + 2 - 1) / 2 = 2.
    const std::int64_t i = (j * ow + nw - 1) / nw;
    // Only when growing can i reach 8 * ow, and only for the last pels in the order of travel.
    // Those pels are left clear.
    if (i >= 8 * ow) continue;
    // When growing, both indices are mirrored so that they count from the right-hand end.
    const std::int64_t from = growing ? 8 * ow - 1 - i : i;
    const std::int64_t to = growing ? 8 * std::int64_t{nw} - 1 - j : j;
    if ((source[static_cast<std::size_t>(from / 8)] >> (7 - from % 8)) & 1)
      out[static_cast<std::size_t>(to / 8)] |= static_cast<std::uint8_t>(0x80 >> (to % 8));
  }
  return out;
}

TEST(Scale, LinesAgreeWithTheClosedFormForEverySizeUpToThirty) {
  std::mt19937 random(10);
  // Every pair of old widths 1 to 12 and new widths 1 to 30 is tried, which covers shrinking,
  // equal size and growing.
  for (std::uint32_t ow = 1; ow <= 12; ++ow)
    for (std::uint32_t nw = 1; nw <= 30; ++nw) {
      std::vector<std::uint8_t> source(ow);
      for (auto& b : source) b = static_cast<std::uint8_t>(random());
      ASSERT_EQ(scale_line(source, nw), reference_scale_line(source, nw)) << ow << " -> " << nw;
    }
}

// Long lines at ratios of small numbers (which repeat every few bytes) and
// at any ratio, each cut off after a random number of output bytes as at
// the page's right edge: the bytes asked for agree with the closed form and
// none after them is written.
TEST(Scale, LongLinesAgreeWithTheClosedFormAtSmallAndOddRatios) {
  std::mt19937 random(13);
  auto pick = [&](std::uint32_t lo, std::uint32_t hi) {
    return std::uniform_int_distribution<std::uint32_t>(lo, hi)(random);
  };
  for (int round = 0; round < 400; ++round) {
    std::uint32_t ow, nw;
    // Even rounds use a ratio of two numbers from 1 to 9, scaled by a common factor g, so the
    // pattern repeats every few bytes. Odd rounds use unrelated widths.
    if (round % 2 == 0) {
      const std::uint32_t p = pick(1, 9), q = pick(1, 9), g = pick(1, 120);
      ow = q * g;
      nw = p * g;
    } else {
      ow = pick(1, 700);
      nw = pick(1, 1100);
    }
    std::vector<std::uint8_t> source(ow + 1, 0);
    for (std::uint32_t x = 0; x < ow; ++x) source[x] = static_cast<std::uint8_t>(random());
    // Every third round writes the whole width. The others write a random count of bytes from zero
    // to nw, as a cut at the page's edge would.
    const std::uint32_t bytes = round % 3 == 0 ? nw : pick(0, nw);
    const LineScaler scaler(ow, nw);
    // The 16 spare bytes, and every byte past the count asked for, start as A5 so that any stray
    // write shows.
    std::vector<std::uint8_t> out(nw + 16, 0xA5);
    scaler.scale(source.data(), out.data(), bytes);
    std::vector<std::uint8_t> expected =
        reference_scale_line(std::vector<std::uint8_t>(source.begin(), source.end() - 1), nw);
    expected.resize(bytes);
    // The expected bytes are cut to the count asked for and then padded with A5, so the test
    // requires the bytes after the count to be left as they were.
    expected.resize(nw + 16, 0xA5);
    ASSERT_EQ(out, expected) << ow << " -> " << nw << ", " << bytes << " bytes";
  }
}

TEST(Scale, ShrinkingTakesTheLastLineOfEachGroup) {
  auto lines = [](std::uint32_t old_lines, std::uint32_t new_lines) {
    std::vector<std::uint32_t> from;
    for (std::uint32_t d = 0; d < new_lines; ++d) from.push_back(imageops::scale_source_line(old_lines, new_lines, d));
    return from;
  };
  EXPECT_EQ(lines(4, 2), (std::vector<std::uint32_t>{1, 3}));
  EXPECT_EQ(lines(5, 3), (std::vector<std::uint32_t>{1, 2, 4}));
  // Growing and keeping the height write every line from inside the range.
  EXPECT_EQ(lines(4, 4), (std::vector<std::uint32_t>{0, 1, 2, 3}));
  // When growing, destination line d comes from line d * old / new rounded down. For 3 to 7 lines
  // this gives 0, 0, 0, 1, 1, 2, 2.
  EXPECT_EQ(lines(2, 4), (std::vector<std::uint32_t>{0, 0, 1, 1}));
  EXPECT_EQ(lines(3, 7), (std::vector<std::uint32_t>{0, 0, 0, 1, 1, 2, 2}));
}

// The vertical walk with its running sum, step by step: which source line
// each destination line gets when shrinking.
std::vector<int> shrink_walk(int oh, int nh) {
  std::vector<int> from(static_cast<std::size_t>(nh), -1);
  // a is the running sum. Each step either passes a source line (subtracting nh) or, once a is
  // negative, gives the current source line to the next destination line (adding oh).
  int a = 0, source = 0, destination = 0;
  for (int step = 0; step < oh + nh - 1; ++step) {
    // The destination line is recorded before a is moved back up, so it gets the source line just
    // reached.
    if (a < 0) from[static_cast<std::size_t>(destination)] = source;
    if (a >= 0) {
      a -= nh;
      ++source;
    } else {
      a += oh;
      ++destination;
    }
  }
  return from;
}

TEST(Scale, ShrinkingFollowsTheRunningSumWalk) {
  for (int oh = 2; oh <= 40; ++oh)
    for (int nh = 1; nh < oh; ++nh) {
      const std::vector<int> walk = shrink_walk(oh, nh);
      for (int d = 0; d < nh; ++d)
        ASSERT_EQ(static_cast<int>(imageops::scale_source_line(static_cast<std::uint32_t>(oh),
                                                                static_cast<std::uint32_t>(nh),
                                                                static_cast<std::uint32_t>(d))),
                  walk[static_cast<std::size_t>(d)])
            << oh << " -> " << nh << ", line " << d;
    }
}

Picture reference_scale(const Picture& before, const Range& r, std::uint32_t nw, std::uint32_t nh) {
  Picture after = before;
  // The bytes written are cut at the page's right edge and the lines at its end. The line is still
  // scaled to the full new width first, so the kept bytes keep their positions.
  const std::uint32_t bytes = std::min(nw, before.width_bytes - r.left_byte);
  const std::uint32_t lines = std::min(nh, before.lines - r.top_line);
  const bool shrinking = nh < r.height_lines;
  const std::vector<int> walk =
      shrinking ? shrink_walk(static_cast<int>(r.height_lines), static_cast<int>(nh)) : std::vector<int>{};
  for (std::uint32_t d = 0; d < lines; ++d) {
    // Shrinking follows the running-sum walk. Keeping or growing the height takes line d * height
    // / nh, rounded down.
    const std::uint32_t from = shrinking ? static_cast<std::uint32_t>(walk[d])
                                         : static_cast<std::uint32_t>(std::uint64_t{d} * r.height_lines / nh);
    std::vector<std::uint8_t> source(r.width_bytes);
    // The source line is read from the picture as it was, since the destination lines overlap the
    // source lines.
    for (std::uint32_t x = 0; x < r.width_bytes; ++x) source[x] = before.byte(r.left_byte + x, r.top_line + from);
    const std::vector<std::uint8_t> out = reference_scale_line(source, nw);
    for (std::uint32_t x = 0; x < bytes; ++x) after.byte(r.left_byte + x, r.top_line + d) = out[x];
  }
  return after;
}

TEST(Scale, RangesAgreeWithTheReferenceAndNothingIsWrittenOffThePage) {
  std::mt19937 random(11);
  TestPage page;
  auto pick = [&](std::uint32_t lo, std::uint32_t hi) {
    return std::uniform_int_distribution<std::uint32_t>(lo, hi)(random);
  };
  for (int round = 0; round < 16; ++round) {
    const Picture before = page.fill_random(random);
    const Range r =
        imageops_test::random_range(random, page.width(), page.length(), 30, 120, page.first_expanded_line());
    // New sizes from a tenth to three times the old, often past the edges.
    const std::uint32_t nw = pick(1, 3 * r.width_bytes + 2), nh = pick(1, 3 * r.height_lines + 2);
    LineProgress progress;
    imageops::scale_range(page.store(), r, nw, nh, progress);
    EXPECT_PICTURE_EQ(page.picture(), reference_scale(before, r, nw, nh))
        << imageops_test::describe(r) << " to " << nw << " x " << nh;
    if (HasFailure()) return;
  }
}

TEST(Scale, ToItsOwnSizeChangesNothing) {
  std::mt19937 random(12);
  TestPage page;
  const Picture before = page.fill_random(random);
  LineProgress progress;
  // At its own size, both the line mapping and the pel mapping are the identity.
  imageops::scale_range(page.store(), make_range(9, 500, 17, 400), 17, 400, progress);
  EXPECT_PICTURE_EQ(page.picture(), before);
}

TEST(Scale, GrowingAtTheRightEdgeStopsAtTheEndOfTheLine) {
  TestPage page;
  const std::uint32_t w = page.width();
  for (std::uint32_t y = 10; y < 14; ++y) page.byte(w - 2, y) = page.byte(w - 1, y) = 0xFF;
  LineProgress progress;
  imageops::scale_range(page.store(), make_range(w - 2, 10, 2, 4), 12, 8, progress);
  for (std::uint32_t y = 10; y < 18; ++y) {
    EXPECT_EQ(page.byte(w - 1, y), 0xFF) << y;
    // Checks that nothing spills past the end of a line onto the start of the next.
    EXPECT_EQ(page.byte(0, y + 1), 0x00) << y + 1;  // the next line's start
  }
}

// ------------------------------------------------ COPY, OVERLAY and INLAY

void stamp(TestPage& page, const Range& from, const Range& to, CopyKind kind) {
  LineProgress progress;
  imageops::copy_range(page.store(), from, to, kind, progress);
}

// Reads the source from the picture as it was, which is the result an overlapping stamp is
// required to match. Only the destination's size counts, with at least one line.
Picture reference_stamp(const Picture& before, const Range& from, const Range& to, CopyKind kind) {
  Picture after = before;
  for (std::uint32_t y = 0; y < std::max(1u, to.height_lines); ++y)
    for (std::uint32_t x = 0; x < to.width_bytes; ++x) {
      const std::uint8_t s = before.byte(from.left_byte + x, from.top_line + y);
      std::uint8_t& d = after.byte(to.left_byte + x, to.top_line + y);
      // Copy replaces the byte, Overlay ORs it in, and Inlay XORs it.
      d = kind == CopyKind::Copy ? s : kind == CopyKind::Overlay ? static_cast<std::uint8_t>(d | s)
                                                                 : static_cast<std::uint8_t>(d ^ s);
    }
  return after;
}

// Where the destination lies relative to the source, in bytes and lines.
struct Offset {
  int bytes;
  int lines;
};

// Lets gtest print the offset in its failure messages.
std::ostream& operator<<(std::ostream& out, const Offset& o) {
  return out << o.bytes << " bytes, " << o.lines << " lines";
}

class OverlappingStamp : public testing::TestWithParam<Offset> {};

TEST_P(OverlappingStamp, ReadsTheSourceAsItWasForEveryKind) {
  std::mt19937 random(13);
  TestPage page;
  // Each kind starts from a fresh random picture.
  for (CopyKind kind : {CopyKind::Copy, CopyKind::Overlay, CopyKind::Inlay}) {
    const Picture before = page.fill_random(random);
    const Range from = make_range(40, 740, 20, 60);  // across into expanded memory
    const Range to = make_range(static_cast<std::uint32_t>(40 + GetParam().bytes),
                                static_cast<std::uint32_t>(740 + GetParam().lines), 20, 60);
    stamp(page, from, to, kind);
    EXPECT_PICTURE_EQ(page.picture(), reference_stamp(before, from, to, kind)) << "kind " << static_cast<int>(kind);
  }
}

// The offsets cover one-pel shifts in all eight directions and larger partial overlaps. They also
// include the same range, a range just beside the source, and two clear of it.
INSTANTIATE_TEST_SUITE_P(Offsets, OverlappingStamp,
                         testing::Values(Offset{0, 1}, Offset{1, 0}, Offset{0, -1}, Offset{-1, 0}, Offset{1, 1},
                                         Offset{-1, 1}, Offset{1, -1}, Offset{-1, -1}, Offset{5, 30}, Offset{-7, 59},
                                         Offset{19, -3}, Offset{20, 10}, Offset{0, 0}, Offset{-30, 0}, Offset{0, 90}));

TEST(Stamp, OntoItself) {
  std::mt19937 random(14);
  TestPage page;
  const Range r = make_range(3, 100, 10, 20);
  const Picture before = page.fill_random(random);
  // Because x | x is x, an Overlay onto itself changes nothing. The following Inlay, x ^ x, clears
  // the range.
  stamp(page, r, r, CopyKind::Overlay);
  EXPECT_PICTURE_EQ(page.picture(), before);
  stamp(page, r, r, CopyKind::Inlay);
  Picture cleared = before;
  for (std::uint32_t y = 100; y < 120; ++y)
    for (std::uint32_t x = 3; x < 13; ++x) cleared.byte(x, y) = 0;
  EXPECT_PICTURE_EQ(page.picture(), cleared);
}

TEST(Stamp, InlayTwiceRestoresTheDestination) {
  std::mt19937 random(15);
  TestPage page;
  const Picture before = page.fill_random(random);
  // The two ranges do not overlap, so two XORs with the same source give the destination back.
  const Range from = make_range(0, 0, 16, 50), to = make_range(60, 300, 16, 50);
  stamp(page, from, to, CopyKind::Inlay);
  EXPECT_FALSE(page.picture() == before);
  stamp(page, from, to, CopyKind::Inlay);
  EXPECT_PICTURE_EQ(page.picture(), before);
}

TEST(Stamp, TakesTheDestinationsSizeAndAtLeastOneLine) {
  std::mt19937 random(16);
  TestPage page;
  const Picture before = page.fill_random(random);
  // Only the destination's 4 bytes are taken, and its zero height still stamps one line.
  const Range from = make_range(0, 0, 16, 50), to = make_range(60, 300, 4, 0);
  stamp(page, from, to, CopyKind::Copy);
  EXPECT_PICTURE_EQ(page.picture(), reference_stamp(before, from, to, CopyKind::Copy));
}

TEST(Stamp, StopsAtThePagesEdges) {
  std::mt19937 random(17);
  TestPage page;
  const Picture before = page.fill_random(random);
  const std::uint32_t w = page.width(), n = page.length();
  // Only 3 bytes by 4 lines of the destination lie on the page. They take the top-left corner of
  // the source.
  stamp(page, make_range(0, 0, 10, 10), make_range(w - 3, n - 4, 10, 10), CopyKind::Copy);
  EXPECT_PICTURE_EQ(page.picture(), reference_stamp(before, make_range(0, 0, 3, 4), make_range(w - 3, n - 4, 3, 4),
                                                    CopyKind::Copy));
}

}  // namespace
}  // namespace veldra
