// Dots, lines, boxes, ellipses and typed characters as they land in the page.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/breakpoints.h"
#include "display/busy_indicator.h"
#include "draw/drawing.h"
#include "draw/pointer.h"
#include "draw/typing.h"
#include "../support/rig.h"
#include "ui/help.h"
#include "ui/settings.h"

namespace veldra {
namespace {

using core::PagePoint;
using test_support::Rig;

// Adds the objects that drawing and typing need to the test rig. Members are built in declaration
// order, so pointer, which drawing and typing both take, is declared before them.
struct DrawRig : Rig {
  ui::Help help{text, keys, view};
  ui::SessionSettings session;
  core::Breakpoints breakpoints{config};
  display::BusyIndicator busy{video, screen, host};
  draw::Pointer pointer{view, video, screen, page, keys, text, sound, help};
  draw::Drawing drawing{page, session, view, video, screen, pointer, busy, breakpoints};
  draw::Typing typing{page, view, pointer, text, fonts, config};

  // Clearing the page makes every lit dot one the test drew.
  DrawRig() { fill_page([](std::uint32_t, std::uint32_t) { return std::uint8_t{0}; }); }
  // True when pel x of page line y is lit, with the high bit as the leftmost pel of its byte.
  bool dot(int x, int y) { return (page_byte(static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(x / 8)) >> (7 - x % 8)) & 1; }
  // Collects the lit dots of the w by h rectangle at the page's top left, so a whole picture can
  // be compared at once.
  std::set<std::pair<int, int>> dots_in(int w, int h) {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (dot(x, y)) out.insert({x, y});
    return out;
  }
};

std::vector<std::pair<int, int>> walk(PagePoint p1, PagePoint p2) {
  std::vector<std::pair<int, int>> dots;
  // Records the dots walk_line lays, in order, with a predicate that accepts every dot so the walk
  // is never cut short.
  draw::walk_line(p1, p2, [&](int x, int y) { dots.emplace_back(x, y); }, [](int, int) { return true; });
  return dots;
}

TEST(LineWalk, LaysP2AndThePathButNotP1) {
  using V = std::vector<std::pair<int, int>>;
  // From (0, 0) to (3, 1) the walk starts at P2, steps towards P1 and stops before laying it.
  EXPECT_EQ(walk({0, 0}, {3, 1}), (V{{3, 1}, {2, 1}, {1, 0}}));
  // Equal end points lay nothing, since P2 is P1 and P1 is never laid.
  EXPECT_EQ(walk({5, 5}, {5, 5}), V{});
  EXPECT_EQ(walk({0, 2}, {3, 2}), (V{{3, 2}, {2, 2}, {1, 2}}));
  EXPECT_EQ(walk({4, 0}, {4, 2}), (V{{4, 2}, {4, 1}}));
}

TEST(LineWalk, DotsFormAnEightConnectedPathEndingNextToP1) {
  // The pairs cover both directions, negative coordinates and an exact diagonal.
  for (const auto& [p1, p2] : std::vector<std::pair<PagePoint, PagePoint>>{
           {{0, 0}, {37, 11}}, {{40, 3}, {2, 29}}, {{10, 10}, {-7, -30}}, {{0, 0}, {9, 9}}}) {
    const auto dots = walk(p1, p2);
    ASSERT_FALSE(dots.empty());
    EXPECT_EQ(dots.front(), std::make_pair(p2.pel, p2.line));
    for (std::size_t i = 1; i < dots.size(); ++i) {
      // Successive dots differ by at most one in each coordinate, so the path has no gaps.
      EXPECT_LE(std::abs(dots[i].first - dots[i - 1].first), 1);
      EXPECT_LE(std::abs(dots[i].second - dots[i - 1].second), 1);
    }
    // The last dot is next to P1, which the earlier cases show is never laid itself.
    EXPECT_LE(std::abs(dots.back().first - p1.pel), 1);
    EXPECT_LE(std::abs(dots.back().second - p1.line), 1);
  }
}

TEST(Drawing, XorWithWhiteTwiceRestoresThePicture) {
  DrawRig rig;
  rig.fill_page(test_support::pattern_byte);
  // Captures the pattern before drawing; the first line must change it for the second line to
  // prove anything.
  const auto before = rig.dots_in(200, 100);
  rig.session.apply_mode = draw::kXor;
  rig.session.line_width = 3;
  rig.drawing.line({10, 5}, {150, 77});
  EXPECT_NE(rig.dots_in(200, 100), before);
  // XORing the same line again, with all three of its widths, gives back every dot.
  rig.drawing.line({10, 5}, {150, 77});
  EXPECT_EQ(rig.dots_in(200, 100), before);
}

// A line width of 3 adds two parallel lines: below a horizontal line, and to the right of a
// vertical one.
TEST(Drawing, WidthAddsParallelLinesRightOrDown) {
  DrawRig rig;
  rig.session.line_width = 3;
  rig.drawing.line({20, 10}, {40, 10});  // horizontal: lines below
  for (int y = 10; y <= 12; ++y) EXPECT_TRUE(rig.dot(40, y)) << y;
  EXPECT_FALSE(rig.dot(40, 13));
  rig.drawing.line({2, 30}, {2, 40});  // one byte column: lines to the right
  for (int x = 2; x <= 4; ++x) EXPECT_TRUE(rig.dot(x, 40)) << x;
  EXPECT_FALSE(rig.dot(5, 40));
}

TEST(Drawing, ApplyModesWithBlackAndWhite) {
  struct Case {
    int pattern, mode;
    bool before, after;
  };
  // With pattern 0, Punch lights an unlit dot and NegativePunch clears a lit one; pattern 1 does
  // the reverse. Xor clears a lit dot and Or lights an unlit one, while NegativeXor and NegativeOr
  // leave the dot as it was.
  const Case cases[] = {{1, draw::kPunch, true, false},          {1, draw::kNegativePunch, false, true},
                        {0, draw::kPunch, false, true},          {0, draw::kNegativePunch, true, false},
                        {0, draw::kXor, true, false},            {0, draw::kOr, false, true},
                        {0, draw::kNegativeXor, true, true},     {0, draw::kNegativeOr, false, false}};
  for (const Case& c : cases) {
    DrawRig rig;
    rig.session.fill_pattern = c.pattern;
    rig.session.apply_mode = c.mode;
    if (c.before) *rig.page.at(core::Cursor::One, 3 * 128 + 1) = 0xFF;
    rig.drawing.lay_dot(12, 3);
    EXPECT_EQ(rig.dot(12, 3), c.after) << "pattern " << c.pattern << " mode " << c.mode;
  }
}

TEST(Drawing, PatternsRepeatEvery16PelsAnd8Lines) {
  DrawRig rig;
  // Pattern numbers 0 to 17 are checked; each must give the same bit at several multiples of 16
  // pels across and 8 lines down.
  for (int p = 0; p < 18; ++p) {
    rig.session.fill_pattern = p;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool bit = rig.drawing.pattern_bit(x, y);
        EXPECT_EQ(rig.drawing.pattern_bit(x + 16 * 7, y + 8 * 3), bit);
        EXPECT_EQ(rig.drawing.pattern_bit(x + 48, y), bit);
      }
  }
  rig.session.fill_pattern = 8;  // the brick wall: FF FF on row 0, 80 80 on row 1
  EXPECT_TRUE(rig.drawing.pattern_bit(5, 0));
  // Row 1's 0x80 0x80 lights pel 0 of each 8-pel byte, so pel 8 is set and pel 9 is not.
  EXPECT_TRUE(rig.drawing.pattern_bit(8, 1));
  EXPECT_FALSE(rig.drawing.pattern_bit(9, 1));
}

TEST(Drawing, BoxLeavesTheFirstCornerAndDrawsTheSecond) {
  DrawRig rig;
  // The box is drawn without its first corner and with its second.
  rig.drawing.box({8, 4}, {20, 12});
  EXPECT_FALSE(rig.dot(8, 4));
  EXPECT_TRUE(rig.dot(20, 12));
  EXPECT_TRUE(rig.dot(9, 4));
  EXPECT_TRUE(rig.dot(8, 5));
  EXPECT_TRUE(rig.dot(20, 5));
  EXPECT_TRUE(rig.dot(9, 12));
  // The middle stays unlit, because a box is only its outline.
  EXPECT_FALSE(rig.dot(14, 8));
  // With XOR the second corner is drawn twice and so stays as it was.
  DrawRig xor_rig;
  xor_rig.session.apply_mode = draw::kXor;
  xor_rig.drawing.box({8, 4}, {20, 12});
  EXPECT_FALSE(xor_rig.dot(20, 12));
  // Its neighbour on the bottom side is laid only once and stays lit.
  EXPECT_TRUE(xor_rig.dot(19, 12));
}

TEST(Drawing, LinesStopAtThePageEdge) {
  DrawRig rig;
  // The walk runs from (10, 10) back towards (-50, -50) and stops laying dots once it leaves the
  // page.
  rig.drawing.line({-50, -50}, {10, 10});
  EXPECT_TRUE(rig.dot(10, 10));
  EXPECT_TRUE(rig.dot(0, 1));  // the last dot before the walk leaves the page
  const std::uint32_t last = rig.page.length() - 1;
  // P1 lies on the page but is never laid. Every other dot of this walk lies beyond pel 1023,
  // since x changes by one at each step.
  rig.drawing.line({1023, static_cast<int>(last)}, {1100, static_cast<int>(last) + 40});  // entirely outside
  EXPECT_FALSE(rig.dot(1023, static_cast<int>(last)));
}

TEST(Ellipse, DotsFollowTheCurveSymmetricallyWithoutGaps) {
  for (const auto& [rx, ry] : std::vector<std::pair<int, int>>{{10, 10}, {30, 7}, {3, 25}, {1, 1}}) {
    // ellipse_dots gives offsets from the centre for radii rx and ry.
    const auto dots = draw::ellipse_dots(rx, ry);
    std::set<std::pair<int, int>> set(dots.begin(), dots.end());
    // Equal sizes mean no dot is listed twice.
    EXPECT_EQ(set.size(), dots.size());
    for (const auto& [x, y] : dots) {
      EXPECT_TRUE(set.count({-x, y}) && set.count({x, -y}));
      const double r = std::hypot(static_cast<double>(x) / rx, static_cast<double>(y) / ry);
      // The tolerance shrinks as the smaller radius grows: 0.15 for 10 by 10, but 1.05 for 1 by 1.
      EXPECT_NEAR(r, 1.0, 1.0 / std::min(rx, ry) + 0.05) << rx << "x" << ry << " at " << x << "," << y;
      // Every dot has a neighbour on the curve on both sides.
      int neighbours = 0;
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) neighbours += (dx || dy) && set.count({x + dx, y + dy});
      EXPECT_GE(neighbours, 2);
    }
    // The curve reaches both axes at the full radii.
    EXPECT_TRUE(set.count({rx, 0}) && set.count({0, ry}));
  }
  // A zero x radius still yields dots, five of them for ry = 2.
  EXPECT_EQ(draw::ellipse_dots(0, 2).size(), 5u);  // a flat ellipse is a line
}

TEST(Ellipse, DrawnAroundTheCentreWithEachDotOnceInXor) {
  DrawRig rig;
  rig.session.apply_mode = draw::kXor;
  rig.session.line_width = 2;
  // The second point sets the radii as its distances from the centre, 20 across and 10 down, and
  // width 2 adds a ring one pel further out. Under XOR a dot laid twice would vanish, so the lit
  // extremes show no dot is laid twice.
  rig.drawing.ellipse({100, 50}, {120, 60});
  EXPECT_TRUE(rig.dot(120, 50));
  EXPECT_TRUE(rig.dot(121, 50));  // the second ring
  EXPECT_TRUE(rig.dot(100, 40));
  EXPECT_TRUE(rig.dot(80, 50));
  // The centre is not part of the curve.
  EXPECT_FALSE(rig.dot(100, 50));
}

TEST(Typing, ByteAlignedCharacterReplacesOneBytePerRow) {
  DrawRig rig;
  rig.fill_page([](std::uint32_t, std::uint32_t) { return std::uint8_t{0xA5}; });
  rig.typing.draw_into_page('A', 80, 10);  // byte 10, attribute 0, scale 1
  // Each glyph row is a whole byte, so at pel 80, which is byte 10, each row replaces that byte
  // and leaves bytes 9 and 11 as filled.
  const std::uint8_t* glyph = rig.fonts.glyph(0, 'A');
  for (int row = 0; row < 14; ++row) {
    EXPECT_EQ(rig.page_byte(10 + static_cast<std::uint32_t>(row), 10), glyph[row]) << row;
    EXPECT_EQ(rig.page_byte(10 + static_cast<std::uint32_t>(row), 11), 0xA5) << row;
    EXPECT_EQ(rig.page_byte(10 + static_cast<std::uint32_t>(row), 9), 0xA5) << row;
  }
  EXPECT_EQ(rig.page_byte(24, 10), 0xA5);
}

TEST(Typing, UnalignedCharacterKeepsThePelsAroundItsCell) {
  DrawRig rig;
  rig.fill_page([](std::uint32_t, std::uint32_t) { return std::uint8_t{0xFF}; });
  // Pel 83 is three pels into byte 10, so each glyph row splits across bytes 10 and 11.
  rig.typing.draw_into_page('A', 8 * 10 + 3, 0);
  const std::uint8_t* glyph = rig.fonts.glyph(0, 'A');
  for (int row = 0; row < 14; ++row) {
    const std::uint8_t first = rig.page_byte(static_cast<std::uint32_t>(row), 10);
    const std::uint8_t second = rig.page_byte(static_cast<std::uint32_t>(row), 11);
    // The first byte keeps its top three pels and takes the row shifted right by 3. The second
    // keeps its low five pels and takes the row's last three bits. A row of 0x18 gives 0xE3 and
    // 0x1F.
    EXPECT_EQ(first, static_cast<std::uint8_t>(0xE0 | (glyph[row] >> 3))) << row;
    EXPECT_EQ(second, static_cast<std::uint8_t>(0x1F | (glyph[row] << 5))) << row;
  }
}

TEST(Typing, ScalesGiveHalfDoubleAndQuadrupleRows) {
  struct Case {
    std::uint16_t scale;
    int rows;
  };
  // Scale 0 halves the 14-row cell, while scales 2 and 4 double and quadruple it.
  for (const Case c : {Case{0, 7}, Case{1, 14}, Case{2, 28}, Case{4, 56}}) {
    DrawRig rig;
    rig.config.set_word(core::ConfigRecord::kCharacterScale, c.scale);
    rig.text.set_attribute(ui::kBlackOnWhite);  // every row of the cell shows
    rig.typing.draw_into_page(' ', 0, 0);
    int rows = 0;
    while (rig.page_byte(static_cast<std::uint32_t>(rows), 0) == 0xFF) ++rows;
    EXPECT_EQ(rows, c.rows) << "scale " << c.scale;
  }
}

TEST(Typing, CharactersAtThePageEdgesAreClipped) {
  DrawRig rig;
  rig.text.set_attribute(ui::kBlackOnWhite);
  const std::uint32_t last_line = rig.page.length() - 1;
  rig.typing.draw_into_page(' ', 127 * 8 + 4, 0);  // half the cell is past the line's end
  EXPECT_EQ(rig.page_byte(0, 127), 0xFF);
  EXPECT_EQ(rig.page_byte(1, 0), 0x00) << "nothing runs into the next line";
  rig.typing.draw_into_page(' ', 0, static_cast<std::int32_t>(last_line));
  // A character on the last line is still laid there, with its rows below the page cut off.
  EXPECT_EQ(rig.page_byte(last_line, 0), 0xFF);
}

}  // namespace
}  // namespace veldra

namespace veldra {
namespace {

// A script of keys feeds the type loop that runs at the end. The checks placed between keys see
// the state each key left behind.
TEST(TypeMode, KeysTypeMoveAndSelectFonts) {
  DrawRig rig;
  const std::uint16_t kBackspace = 0x0E08, kEnter = 0x1C0D, kEsc = 0x011B, kAltF3 = 0x6A00;
  rig.pointer.x = 200;
  rig.pointer.y = 40;
  std::vector<std::uint8_t> before;
  rig.host.key(kBackspace)
      .then([&] {
        EXPECT_EQ(rig.pointer.x, 192) << "Backspace moves back";
        EXPECT_EQ(rig.dots_in(400, 80).size(), 0u) << "and erases nothing";
      })
      .type("A")
      .then([&] {
        // Typing A at x 192 draws it at byte 24, then moves the pointer on by one 8-pel cell, back
        // to 200.
        EXPECT_EQ(rig.pointer.x, 200);
        EXPECT_EQ(rig.page_byte(40, 24), rig.fonts.glyph(0, 'A')[0]);
        EXPECT_EQ(rig.page_byte(47, 24), rig.fonts.glyph(0, 'A')[7]);
      })
      .key(kEnter)
      .then([&] {
        EXPECT_EQ(rig.pointer.x, 0);
        EXPECT_EQ(rig.pointer.y, 54);
        // Clearing the speaker leaves only Alt+F3's sounds for the next check.
        rig.speaker.clear();
      })
      .key(kAltF3)
      .then([&] {
        // Alt+F3 sounds three blops and a blip and leaves font 0 selected.
        EXPECT_EQ(rig.speaker.names(), (std::vector<std::string>{"blop", "blop", "blop", "blip"}));
        EXPECT_EQ(rig.text.current_font(), 0);
      })
      .key(kEsc);
  // run reads the scripted keys until Esc ends it.
  rig.typing.run();
  EXPECT_TRUE(rig.host.script_done());
  EXPECT_EQ(rig.text.vertical_scale, 1);
}

}  // namespace
}  // namespace veldra
