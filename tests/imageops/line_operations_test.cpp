// The whole-line operations on the page, checked against slow per-pel
// versions on random ranges (many of them crossing from conventional into
// expanded memory), and the cases that show their character.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "imageops/line_operations.h"
#include "picture.h"

namespace veldra {
namespace {

using imageops::Axes;
using imageops::LineOperation;
using core::LineProgress;
using imageops::SkewAngle;
using imageops::TiltDirection;
using imageops_test::make_range;
using imageops_test::Picture;
using imageops_test::Range;
using imageops_test::TestPage;

// The skew angle defaults to One, so only the tilt tests have to name it.
void run(TestPage& page, LineOperation op, const Range& r, SkewAngle angle = SkewAngle::One) {
  LineProgress progress;
  imageops::run_line_operation(page.store(), op, r, angle, progress);
}

// Per-pel references, each written from what the operation should do.

using Reference = Picture (*)(const Picture&, const Range&, SkewAngle);

// The bounds are widened to 64 bits before multiplying by 8, so a byte column near the top of the
// 32-bit range still yields a correct pel bound. For example, left byte 3 and width 10 give pels
// 24 up to, but not including, 104.
std::int64_t x0(const Range& r) { return std::int64_t{8} * r.left_byte; }
std::int64_t x1(const Range& r) { return std::int64_t{8} * (r.left_byte + r.width_bytes); }

// Every output pel is read from the untouched copy, so pel x0 + k takes pel x1 - 1 - k. For a
// three-byte range at byte 0, pel 0 goes to pel 23.
Picture mirrored(const Picture& before, const Range& r, SkewAngle) {
  Picture after = before;
  for (std::int64_t y = r.top_line; y < r.top_line + r.height_lines; ++y)
    for (std::int64_t x = x0(r); x < x1(r); ++x) after.set(x, y, before.pel(x0(r) + x1(r) - 1 - x, y));
  return after;
}

// This works on whole bytes because flipping only reorders lines. Line k of the range takes line
// height - 1 - k, so the middle line of an odd height stays put.
Picture flipped(const Picture& before, const Range& r, SkewAngle) {
  Picture after = before;
  for (std::uint32_t k = 0; k < r.height_lines; ++k)
    for (std::uint32_t x = r.left_byte; x < r.left_byte + r.width_bytes; ++x)
      after.byte(x, r.top_line + k) = before.byte(x, r.top_line + r.height_lines - 1 - k);
  return after;
}

// The top line is kept. Each line below is XORed with the original line above it, not with the
// already-changed one, so the result is a line-to-line difference rather than a running XOR.
Picture xored_with_line_above(const Picture& before, const Range& r, SkewAngle) {
  Picture after = before;
  for (std::uint32_t y = r.top_line + 1; y < r.top_line + r.height_lines; ++y)
    for (std::uint32_t x = r.left_byte; x < r.left_byte + r.width_bytes; ++x)
      after.byte(x, y) = static_cast<std::uint8_t>(before.byte(x, y) ^ before.byte(x, y - 1));
  return after;
}

// Only 8 * (width / 2) pels are written: pel j takes pel 2j. An odd width leaves its last byte as
// it was, and a one-byte width leaves the whole range unchanged.
Picture halved_across(const Picture& before, const Range& r, SkewAngle) {
  Picture after = before;
  for (std::int64_t y = r.top_line; y < r.top_line + r.height_lines; ++y)
    for (std::int64_t j = 0; j < 8 * (r.width_bytes / 2); ++j) after.set(x0(r) + j, y, before.pel(x0(r) + 2 * j, y));
  return after;
}

// The first height / 2 lines take every second line, starting from the top. The lower half of the
// range keeps what it held.
Picture halved_down(const Picture& before, const Range& r, SkewAngle) {
  Picture after = before;
  for (std::uint32_t k = 0; k < r.height_lines / 2; ++k)
    for (std::uint32_t x = r.left_byte; x < r.left_byte + r.width_bytes; ++x)
      after.byte(x, r.top_line + k) = before.byte(x, r.top_line + 2 * k);
  return after;
}

// The max with 1 means a one-line range is still halved across, with k = 0 reading the top line
// itself.
Picture halved_both(const Picture& before, const Range& r, SkewAngle) {
  Picture after = before;
  for (std::uint32_t k = 0; k < std::max(1u, r.height_lines / 2); ++k)
    for (std::int64_t j = 0; j < 8 * (r.width_bytes / 2); ++j)
      after.set(x0(r) + j, r.top_line + k, before.pel(x0(r) + 2 * j, r.top_line + 2 * k));
  return after;
}

// This caps the doubled width so the output, which is twice the width, ends before the page's last
// byte column. For a range starting at w - 10, that is (10 - 1) / 2 = 4 bytes, which write bytes w
// - 10 to w - 3.
std::uint32_t doubling_width(const Picture& p, const Range& r) {
  return std::min<std::uint32_t>(r.width_bytes, (p.width_bytes - r.left_byte - 1) / 2);
}
// The same cap applies downward: a range starting at n - 8 can double only (8 - 1) / 2 = 3 lines,
// so the page's last line is never written.
std::uint32_t doubling_height(const Picture& p, const Range& r) {
  return std::min<std::uint32_t>(r.height_lines, (p.lines - r.top_line - 1) / 2);
}

// Output pel j takes source pel j / 2, so every pel appears twice. All lines of the range are
// doubled; only the width is capped.
Picture doubled_across(const Picture& before, const Range& r, SkewAngle) {
  Picture after = before;
  const std::uint32_t w = doubling_width(before, r);
  for (std::int64_t y = r.top_line; y < r.top_line + r.height_lines; ++y)
    for (std::int64_t j = 0; j < 16 * w; ++j) after.set(x0(r) + j, y, before.pel(x0(r) + j / 2, y));
  return after;
}

Picture doubled_down(const Picture& before, const Range& r, SkewAngle) {
  Picture after = before;
  for (std::uint32_t k = 1; k <= doubling_height(before, r); ++k)
    for (std::uint32_t x = r.left_byte; x < r.left_byte + r.width_bytes; ++x)
      after.byte(x, r.top_line + 2 * k - 1) = after.byte(x, r.top_line + 2 * k) = before.byte(x, r.top_line + k);
  return after;
}

Picture doubled_both(const Picture& before, const Range& r, SkewAngle) {
  Picture after = before;
  const std::uint32_t w = doubling_width(before, r), h = doubling_height(before, r);
  auto double_line = [&](std::uint32_t from, std::uint32_t to) {
    for (std::int64_t j = 0; j < 16 * w; ++j) after.set(x0(r) + j, to, before.pel(x0(r) + j / 2, from));
  };
  // When no line has room below, the top line is still doubled across in its own place, which
  // matches the halving case for a single line.
  if (h == 0) double_line(r.top_line, r.top_line);
  for (std::uint32_t k = 1; k <= h; ++k) {
    double_line(r.top_line + k, r.top_line + 2 * k - 1);
    double_line(r.top_line + k, r.top_line + 2 * k);
  }
  return after;
}

// Line i moves right by tilt_shift pels. Because after starts as a copy, the s pels at the range's
// left end keep what they held, and pels pushed past the page line's end are dropped.
template <TiltDirection direction>
Picture tilted(const Picture& before, const Range& r, SkewAngle angle) {
  Picture after = before;
  for (std::uint32_t i = 0; i < r.height_lines; ++i) {
    const auto s = static_cast<std::int64_t>(imageops::tilt_shift(direction, angle, r.height_lines, i));
    // Bounding x by width_pels keeps the reference from wrapping a shifted pel onto the start of
    // the next page line.
    for (std::int64_t x = x0(r) + s; x < x1(r) + s && x < before.width_pels(); ++x)
      after.set(x, r.top_line + i, before.pel(x - s, r.top_line + i));
  }
  return after;
}

// This pairs an operation with its per-pel reference. The name labels the generated test and is
// what operator<< prints on failure.
struct ReferenceCase {
  const char* name;
  LineOperation operation;
  Reference reference;
};

std::ostream& operator<<(std::ostream& out, const ReferenceCase& c) { return out << c.name; }

class AgreesWithReference : public testing::TestWithParam<ReferenceCase> {};

// Each of the 14 rounds refills the whole page with random data and picks a new range, so the
// rounds do not depend on each other's output.
TEST_P(AgreesWithReference, OnRandomRanges) {
  const ReferenceCase& c = GetParam();
  std::mt19937 random(1234);
  TestPage page;
  for (int round = 0; round < 14; ++round) {
    const Picture before = page.fill_random(random);
    // The first range crosses from conventional into expanded memory.
    const Range r = round == 0 ? make_range(3, page.first_expanded_line() - 5, 10, 10)
                               : imageops_test::random_range(random, page.width(), page.length(), 40, 160,
                                                             page.first_expanded_line());
    // The round number mod 3 cycles the angle through the SkewAngle values 0, 1 and 2, so each
    // tilt case is checked at every angle.
    const auto angle = static_cast<SkewAngle>(round % 3);
    run(page, c.operation, r, angle);
    // The whole page is compared, not just the range, so a write outside the range fails the test
    // too.
    EXPECT_PICTURE_EQ(page.picture(), c.reference(before, r, angle)) << imageops_test::describe(r);
    // The test stops at the first failing round, so one bad range prints one picture diff rather
    // than up to 14.
    if (HasFailure()) return;
  }
}

// Negate, Delete and Blank have no per-pel reference here; they are checked by the tests below.
INSTANTIATE_TEST_SUITE_P(
    LineOperations, AgreesWithReference,
    testing::Values(ReferenceCase{"Mirror", LineOperation::Mirror, mirrored},
                    ReferenceCase{"Flip", LineOperation::Flip, flipped},
                    ReferenceCase{"XorLines", LineOperation::XorLines, xored_with_line_above},
                    ReferenceCase{"HalveHorizontal", LineOperation::HalveHorizontal, halved_across},
                    ReferenceCase{"HalveVertical", LineOperation::HalveVertical, halved_down},
                    ReferenceCase{"HalveBoth", LineOperation::HalveBoth, halved_both},
                    ReferenceCase{"DoubleHorizontal", LineOperation::DoubleHorizontal, doubled_across},
                    ReferenceCase{"DoubleVertical", LineOperation::DoubleVertical, doubled_down},
                    ReferenceCase{"DoubleBoth", LineOperation::DoubleBoth, doubled_both},
                    ReferenceCase{"TiltLeft", LineOperation::TiltLeft, tilted<TiltDirection::Left>},
                    ReferenceCase{"TiltRight", LineOperation::TiltRight, tilted<TiltDirection::Right>}),
    [](const testing::TestParamInfo<ReferenceCase>& p) { return std::string(p.param.name); });

// Negate, Mirror and Flip each undo themselves: running one twice on the same range must restore
// the page.
class TwiceRestores : public testing::TestWithParam<LineOperation> {};

TEST_P(TwiceRestores, TheRange) {
  std::mt19937 random(99);
  TestPage page;
  for (int round = 0; round < 8; ++round) {
    const Picture before = page.fill_random(random);
    const Range r =
        imageops_test::random_range(random, page.width(), page.length(), 60, 600, page.first_expanded_line());
    run(page, GetParam(), r);
    // A one-line Flip leaves the page unchanged, so the check that the first run changed something
    // is skipped in that case.
    if (r.height_lines > 1 || GetParam() != LineOperation::Flip) {
      EXPECT_FALSE(page.picture() == before);
    }
    run(page, GetParam(), r);
    EXPECT_PICTURE_EQ(page.picture(), before) << imageops_test::describe(r);
  }
}

INSTANTIATE_TEST_SUITE_P(Involutions, TwiceRestores,
                         testing::Values(LineOperation::Negate, LineOperation::Mirror, LineOperation::Flip));

// This pairs an operation that writes a constant with the byte it should write.
struct FillCase {
  LineOperation operation;
  std::uint8_t byte;
};

class FillsTheRange : public testing::TestWithParam<FillCase> {};

TEST_P(FillsTheRange, AndNothingElse) {
  std::mt19937 random(5);
  TestPage page;
  const Picture before = page.fill_random(random);
  const Range r = make_range(100, 700, 28, 200);  // bytes 100 .. 127, lines 700 .. 899, across blocks
  run(page, GetParam().operation, r);
  Picture expected = before;
  for (std::uint32_t y = 700; y < 900; ++y)
    for (std::uint32_t x = 100; x < 128; ++x) expected.byte(x, y) = GetParam().byte;
  EXPECT_PICTURE_EQ(page.picture(), expected);
}

INSTANTIATE_TEST_SUITE_P(DeleteAndBlank, FillsTheRange,
                         testing::Values(FillCase{LineOperation::Delete, 0x00}, FillCase{LineOperation::Blank, 0xFF}));

// The one-byte range covers only byte 3. Byte 4, just past the right edge, must keep 0xA5.
TEST(LineOperations, NegateComplementsEveryByteOfTheRange) {
  TestPage page;
  page.byte(3, 10) = 0x0F;
  page.byte(4, 10) = 0xA5;
  run(page, LineOperation::Negate, make_range(3, 10, 1, 1));
  EXPECT_EQ(page.byte(3, 10), 0xF0);
  EXPECT_EQ(page.byte(4, 10), 0xA5);
}

// Byte 2's 0x06 holds pels 21 and 22, which mirror to pels 2 and 1, giving 0x60 in byte 0.
TEST(LineOperations, MirrorReversesPelsAcrossTheRange) {
  TestPage page;
  page.byte(0, 0) = 0x80;  // the range's first pel ...
  page.byte(2, 0) = 0x06;
  run(page, LineOperation::Mirror, make_range(0, 0, 3, 1));
  EXPECT_EQ(page.byte(2, 0), 0x01);  // ... becomes its last
  EXPECT_EQ(page.byte(0, 0), 0x60);
  EXPECT_EQ(page.byte(1, 0), 0x00);
}

// Byte 6 holds 0x3C + 6 = 0x42. Every line is the same, so each line below the top XORs to zero.
TEST(LineOperations, XorOfEqualLinesKeepsTheFirstAndClearsTheRest) {
  TestPage page;
  for (std::uint32_t y = 20; y < 30; ++y)
    for (std::uint32_t x = 5; x < 9; ++x) page.byte(x, y) = static_cast<std::uint8_t>(0x3C + x);
  run(page, LineOperation::XorLines, make_range(5, 20, 4, 10));
  EXPECT_EQ(page.byte(6, 20), 0x42);
  for (std::uint32_t y = 21; y < 30; ++y)
    for (std::uint32_t x = 5; x < 9; ++x) EXPECT_EQ(page.byte(x, y), 0) << x << "," << y;
}

TEST(LineOperations, FlipOfOneLineChangesNothing) {
  std::mt19937 random(8);
  TestPage page;
  const Picture before = page.fill_random(random);
  run(page, LineOperation::Flip, make_range(2, 50, 30, 1));
  EXPECT_PICTURE_EQ(page.picture(), before);
}

TEST(LineOperations, HalvingOneByteAcrossChangesNothing) {
  std::mt19937 random(9);
  TestPage page;
  const Picture before = page.fill_random(random);
  run(page, LineOperation::HalveHorizontal, make_range(7, 10, 1, 40));
  EXPECT_PICTURE_EQ(page.picture(), before);
}

// The two-byte range halves into one byte. Byte 1 keeps 0x5A because only 8 * (2 / 2) pels are
// written.
TEST(LineOperations, HalvingKeepsTheFirstPelOfEachPair) {
  TestPage page;
  page.byte(0, 0) = 0xCC;  // pairs 11 00 11 00
  page.byte(1, 0) = 0x5A;  // pairs 01 01 10 10
  run(page, LineOperation::HalveHorizontal, make_range(0, 0, 2, 1));
  EXPECT_EQ(page.byte(0, 0), 0xA3);  // 1010 0011
  EXPECT_EQ(page.byte(1, 0), 0x5A);
}

// Each 0x81 byte's first pel becomes pels 0 and 1 (0xC0), and its last pel becomes pels 14 and 15
// (0x03) of the byte pair.
TEST(LineOperations, DoublingAcrossStopsBeforeThePagesLastByteColumn) {
  TestPage page;
  const std::uint32_t w = page.width();
  for (std::uint32_t x = w - 10; x < w; ++x) page.byte(x, 3) = 0x81;
  // Ten bytes from w - 10 would need twenty; (w - (w - 10) - 1) / 2 = 4 fit.
  run(page, LineOperation::DoubleHorizontal, make_range(w - 10, 3, 10, 1));
  // Only bytes w - 10 to w - 3 are written. The last two columns keep their 0x81.
  for (std::uint32_t x = w - 10; x < w - 2; x += 2) {
    EXPECT_EQ(page.byte(x, 3), 0xC0);
    EXPECT_EQ(page.byte(x + 1, 3), 0x03);
  }
  EXPECT_EQ(page.byte(w - 2, 3), 0x81);
  EXPECT_EQ(page.byte(w - 1, 3), 0x81);
}

TEST(LineOperations, DoublingDownKeepsTheTopLineAndDoublesTheLinesBelowIt) {
  TestPage page;
  for (std::uint32_t y = 0; y < 4; ++y) page.byte(0, 100 + y) = static_cast<std::uint8_t>(y + 1);
  run(page, LineOperation::DoubleVertical, make_range(0, 100, 1, 3));
  std::vector<int> lines;
  for (std::uint32_t y = 100; y < 108; ++y) lines.push_back(page.byte(0, y));
  EXPECT_EQ(lines, (std::vector<int>{1, 2, 2, 3, 3, 4, 4, 0}));
}

// The reference is run with the height cut to 3, which shows the operation clips the height itself
// rather than failing.
TEST(LineOperations, DoublingDownNearThePagesEndIsShortened) {
  TestPage page;
  const std::uint32_t n = page.length();
  std::mt19937 random(12);
  const Picture before = page.fill_random(random);
  run(page, LineOperation::DoubleVertical, make_range(0, n - 8, 4, 6));
  // Only (8 - 1) / 2 = 3 lines have room below them; the doubled lines end
  // on the line before the page's last.
  EXPECT_PICTURE_EQ(page.picture(), doubled_down(before, make_range(0, n - 8, 4, 3), SkewAngle::One));
  // This checks the page's last line directly, even though the picture comparison already covers
  // it.
  EXPECT_EQ(page.byte(0, n - 1), before.byte(0, n - 1));
}

struct TiltCase {
  TiltDirection direction;
  SkewAngle angle;
  std::vector<std::uint64_t> shifts;  // one per line
};

class TiltShifts : public testing::TestWithParam<TiltCase> {};

// The line count is taken from the length of the expected list, because each shift depends on how
// many lines the range has.
TEST_P(TiltShifts, LineByLine) {
  const auto lines = static_cast<std::uint32_t>(GetParam().shifts.size());
  std::vector<std::uint64_t> shifts;
  for (std::uint32_t i = 0; i < lines; ++i)
    shifts.push_back(imageops::tilt_shift(GetParam().direction, GetParam().angle, lines, i));
  EXPECT_EQ(shifts, GetParam().shifts);
}

// For the seven-line cases, Left shifts line i by i times the rate (rate 1 for One, 2 for Two),
// while Right shifts it by 7 - i times the rate. So at One and Two, Right never leaves a line
// unshifted. Half takes i / 2 and (7 - i) / 2 respectively.
INSTANTIATE_TEST_SUITE_P(
    Angles, TiltShifts,
    testing::Values(TiltCase{TiltDirection::Left, SkewAngle::One, {0, 1, 2, 3, 4, 5, 6}},
                    TiltCase{TiltDirection::Left, SkewAngle::Two, {0, 2, 4, 6, 8, 10, 12}},
                    TiltCase{TiltDirection::Left, SkewAngle::Half, {0, 0, 1, 1, 2, 2, 3}},
                    TiltCase{TiltDirection::Right, SkewAngle::One, {7, 6, 5, 4, 3, 2, 1}},
                    TiltCase{TiltDirection::Right, SkewAngle::Two, {14, 12, 10, 8, 6, 4, 2}},
                    TiltCase{TiltDirection::Right, SkewAngle::Half, {3, 3, 2, 2, 1, 1, 0}},
                    // At half the angle the count steps after lines with an
                    // even number of lines still to go.
                    TiltCase{TiltDirection::Left, SkewAngle::Half, {0, 1, 1, 2}},
                    TiltCase{TiltDirection::Right, SkewAngle::Half, {2, 1, 1, 0}}));

// Two lines tilted right at angle One give shifts 2 - 0 = 2 and 2 - 1 = 1.
TEST(LineOperations, TiltMovesPelsRightAndKeepsWhatWasAtTheLeftEdge) {
  TestPage page;
  page.byte(10, 40) = 0xFF;
  page.byte(10, 41) = 0xFF;
  page.byte(11, 41) = 0x00;
  page.byte(12, 41) = 0x55;  // right of the range: overwritten by what moves in
  run(page, LineOperation::TiltRight, make_range(10, 40, 2, 2));
  // Shifts 2 and 1.
  EXPECT_EQ(page.byte(10, 40), 0xFF);
  EXPECT_EQ(page.byte(11, 40), 0xC0);
  EXPECT_EQ(page.byte(10, 41), 0xFF);
  EXPECT_EQ(page.byte(11, 41), 0x80);
  EXPECT_EQ(page.byte(12, 41), 0x55);  // the one pel moved in is clear
}

// At angle Two, forty lines shift by 0, 2, up to 78 pels, which is far past the one-byte range at
// the line's end.
TEST(LineOperations, TiltStopsAtTheEndOfThePageLine) {
  TestPage page;
  const std::uint32_t w = page.width();
  for (std::uint32_t y = 0; y < 40; ++y) page.byte(w - 1, y) = 0xFF;
  run(page, LineOperation::TiltLeft, make_range(w - 1, 0, 1, 40), SkewAngle::Two);
  // Shifted up to 78 pels past the line's end: the next line's start stays clear.
  for (std::uint32_t y = 1; y <= 40; ++y)
    for (std::uint32_t x = 0; x < 10; ++x) ASSERT_EQ(page.byte(x, y), 0) << x << "," << y;
  // A shift of 78 is more than the byte's 8 pels, so nothing lands in it and the whole byte keeps
  // 0xFF.
  EXPECT_EQ(page.byte(w - 1, 39), 0xFF);  // kept at the left edge
}

// The counter overrides reset and step only, so the test sees exactly how often LineProgress
// steps.
TEST(Progress, StepsOncePerSixteenLines) {
  struct Counted : core::Progress {
    int steps = 0;
    void reset() override { steps = 0; }
    void step() override { ++steps; }
  } counted;
  int& steps = counted.steps;
  TestPage page;
  LineProgress progress(counted);
  imageops::negate_range(page.store(), make_range(0, 0, 4, 40), progress);
  EXPECT_EQ(steps, 2);
  imageops::negate_range(page.store(), make_range(0, 0, 4, 8), progress);
  EXPECT_EQ(steps, 3);  // the count carries on from 40 lines
}

// Ranges that start at the page's width or length touch nothing. A range hanging past the
// bottom-right corner is clipped to the last line's final two bytes.
TEST(LineOperations, RangesOffThePageAreLeftAlone) {
  TestPage page;
  std::mt19937 random(3);
  const Picture before = page.fill_random(random);
  run(page, LineOperation::Blank, make_range(page.width(), 0, 5, 5));
  run(page, LineOperation::Blank, make_range(0, page.length(), 5, 5));
  EXPECT_PICTURE_EQ(page.picture(), before);
  run(page, LineOperation::Blank, make_range(page.width() - 2, page.length() - 1, 10, 10));
  Picture expected = before;
  expected.byte(page.width() - 2, page.length() - 1) = 0xFF;
  expected.byte(page.width() - 1, page.length() - 1) = 0xFF;
  EXPECT_PICTURE_EQ(page.picture(), expected);
}

}  // namespace
}  // namespace veldra
