// Points and ranges taken with the pointer, its scrolling at the screen
// edges, and the fat-bits editor on top of it.

#include <gtest/gtest.h>

#include "draw/pointer.h"
#include "draw/typing.h"
#include "platform/bios_keys.h"
#include "../support/rig.h"
#include "ui/help.h"

namespace veldra {
namespace {

using core::PagePoint;
using test_support::Rig;
using test_support::RigSetup;

constexpr std::uint16_t kEnter = 0x1C0D, kEsc = 0x011B, kF2 = 0x3C00, kLeft = 0x4B00, kRight = 0x4D00,
                        kDown = 0x5000, kSpace = 0x3920;

struct PointerRig : Rig {
  explicit PointerRig(const RigSetup& setup = {}) : Rig(setup) {}
  ui::Help help{text, keys, view};
  draw::Pointer pointer{view, video, screen, page, keys, text, sound, help};
};

TEST(Pointer, F2AtTheFirstCornerTakesTheWholePageBarTheLastColumnAndLine) {
  PointerRig rig;
  rig.host.key(kF2);
  EXPECT_EQ(rig.pointer.choose_range().key_class, ui::kEnter);
  const core::Range r = rig.pointer.range();
  EXPECT_EQ(r.left_byte, 0u);
  EXPECT_EQ(r.top_line, 0u);
  EXPECT_EQ(r.width_bytes, rig.page.width() - 1u);
  EXPECT_EQ(r.height_lines, rig.page.length() - 1u);
}

TEST(Pointer, CornersInEitherOrderGiveTheSameRange) {
  PointerRig a, b;
  a.pointer.start = {17, 40};
  a.pointer.end = {90, 70};
  b.pointer.start = {90, 70};
  b.pointer.end = {17, 40};
  const core::Range ra = a.pointer.range(), rb = b.pointer.range();
  EXPECT_EQ(ra.left_byte, rb.left_byte);
  EXPECT_EQ(ra.width_bytes, rb.width_bytes);
  EXPECT_EQ(ra.top_line, rb.top_line);
  EXPECT_EQ(ra.height_lines, rb.height_lines);
  EXPECT_EQ(ra.left_byte, 2u);
  EXPECT_EQ(ra.width_bytes, 10u);  // bytes 2 .. 11: the end corner's bit 2 takes byte 11 in
  EXPECT_EQ(ra.height_lines, 30u);
}

TEST(Pointer, EndCornerAtBitZeroLeavesItsByteOut) {
  PointerRig rig;
  rig.pointer.start = {0, 0};
  rig.pointer.end = {80, 5};
  EXPECT_EQ(rig.pointer.range().width_bytes, 10u);
  rig.pointer.end = {81, 5};
  EXPECT_EQ(rig.pointer.range().width_bytes, 11u);
}

TEST(Pointer, ChosenRangeFollowsThePointerAndTheView) {
  PointerRig rig;
  rig.view.set_origin(3 * 128 + 2);  // line 3, byte column 2
  rig.host.key(kEnter).key(kRight).key(kRight).key(kDown).key(kEnter);
  rig.pointer.x = 8;
  rig.pointer.y = 10;
  EXPECT_EQ(rig.pointer.choose_range().key_class, ui::kEnter);
  EXPECT_EQ(rig.pointer.start, (PagePoint{2 * 8 + 8, 13}));
  EXPECT_EQ(rig.pointer.end, (PagePoint{2 * 8 + 24, 15}));
  EXPECT_EQ(rig.pointer.last_start.x, 8);
  EXPECT_EQ(rig.pointer.last_end.y, 12);
}

TEST(Pointer, EscWhileChoosingReturnsEsc) {
  PointerRig rig;
  rig.host.key(kEnter).key(kEsc);
  EXPECT_EQ(rig.pointer.choose_range().key_class, ui::kEsc);
}

TEST(Pointer, LeavingTheLeftEdgeScrollsOneScreenOrStops) {
  struct Case {
    std::uint16_t width;
    std::uint32_t column;
    int x_after;
    std::uint32_t column_after;
  };
  // With the view at column 100 the view goes one screen left and the
  // pointer appears near the right edge; at column 130 of a 2048-pel page
  // (130 modulo 128 is 2) the pointer stops at the edge.
  for (const Case c : {Case{128, 100, 639 - 4, 20}, Case{256, 130, 0, 130}}) {
    PointerRig rig(RigSetup{.width = c.width});
    rig.view.set_origin(c.column);
    rig.pointer.x = 4;
    rig.host.key(kLeft).key(kEsc);
    rig.pointer.loop(draw::PointerMode::FirstPoint);
    EXPECT_EQ(rig.pointer.x, c.x_after) << c.column;
    EXPECT_EQ(rig.view.origin_column(), c.column_after) << c.column;
  }
}

TEST(Pointer, HoldingRightAtThePageEdgeBlopsAndWrapsThePointer) {
  PointerRig rig;
  rig.view.set_origin(128 - 80 - 1);  // the view as far right as it goes
  rig.pointer.x = 636;
  rig.host.key(kRight).key(kEsc);
  rig.speaker.clear();
  rig.pointer.loop(draw::PointerMode::FirstPoint);
  EXPECT_EQ(rig.speaker.count("blop"), 1);
  EXPECT_EQ(rig.pointer.x, 644 - 639);
}

TEST(Pointer, LocationDisplayShowsBlanksForLeadingZeros) {
  PointerRig rig;
  rig.pointer.x = 0;
  rig.pointer.y = 0;
  rig.pointer.show_location();
  EXPECT_EQ(rig.read_cells(520, 0, 9), "   0,   0");
}

TEST(FatBits, EnterSetsAndSpaceClearsTheDotUnderThePointer) {
  PointerRig rig;
  draw::FatBitsEditor editor(rig.page, rig.view, rig.pointer);
  rig.view.set_origin(2 * 128 + 1);  // line 2, byte column 1
  rig.pointer.x = 8 * 3 + 5;   // dot 3 of the view
  rig.pointer.y = 8 * 4 + 7;   // line 4 of the view
  const std::uint32_t line = 6, column = 1;
  rig.host.key(kEnter).key(kEnter).then([&] { EXPECT_EQ(rig.page_byte(line, column), 0x10); })
      .key(kRight).key(kSpace).key(kSpace).then([&] { EXPECT_EQ(rig.page_byte(line, column), 0x10); })
      .key(kEsc);
  editor.run();
  EXPECT_FALSE(rig.view.fat_bits());
  EXPECT_EQ(rig.view.origin(), 2u * 128 + 1);
  EXPECT_TRUE(rig.host.script_done());
}

}  // namespace
}  // namespace veldra
