// The virtual page: addressing, the two block cursors over conventional and
// expanded blocks, the fall-back for blocks off the page, clearing with the
// end-of-page marker and expanded memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "../support/rig.h"

namespace veldra {
namespace {

using core::Cursor;
using test_support::Rig;
using test_support::RigSetup;

// True when all n bytes from p equal value; on an empty range (n zero) std::all_of returns true,
// so a zero-length check always passes.
bool all_bytes(const std::uint8_t* p, std::size_t n, std::uint8_t value) {
  return std::all_of(p, p + n, [value](std::uint8_t b) { return b == value; });
}

// Moves cursor one to the block and returns where it is mapped, so each call also changes cursor
// one's block; checks that later rely on cursor one's position must allow for this.
std::uint8_t* block_address(core::PageStore& page, int block) {
  page.set_block_index(Cursor::One, block);
  return page.map(Cursor::One);
}

// ---------------------------------------------------------------- geometry

struct WidthCase {
  // Bytes per page line; lines_per_block is 32768 divided by it, e.g. 32768 / 128 = 256.
  std::uint16_t width;
  std::uint32_t lines_per_block;
  // 10 blocks times lines_per_block, e.g. 10 × 256 = 2560 for width 128.
  std::uint16_t length;  // with 10 conventional blocks
};

class PageGeometry : public ::testing::TestWithParam<WidthCase> {};

TEST_P(PageGeometry, BlocksHoldWholeLinesAndTheNextLineStartsTheNextBlock) {
  const WidthCase c = GetParam();
  Rig rig({.conventional_blocks = 10, .width = c.width, .mode = 0});
  EXPECT_EQ(rig.page.length(), c.length);
  EXPECT_EQ(rig.page.lines_per_block(), c.lines_per_block);

  // Both addresses come through cursor one; for conventional blocks cursor two must reach the same
  // memory, which is what the line() checks below rely on.
  std::uint8_t* block0 = block_address(rig.page, 0);
  std::uint8_t* block1 = block_address(rig.page, 1);
  ASSERT_NE(block0, block1);

  // The last line of block 0 ends exactly at the end of the block ...
  EXPECT_EQ(rig.page.line(Cursor::Two, c.lines_per_block - 1), block0 + 32768 - c.width);
  EXPECT_EQ(rig.page.block_index(Cursor::Two), 0);
  // ... and the next line starts at offset 0 of block 1.
  EXPECT_EQ(rig.page.line(Cursor::Two, c.lines_per_block), block1);
  EXPECT_EQ(rig.page.block_index(Cursor::Two), 1);
}

// Each width divides 32768 evenly, so no line ever straddles two blocks.
INSTANTIATE_TEST_SUITE_P(Widths, PageGeometry,
                         ::testing::Values(WidthCase{128, 256, 2560}, WidthCase{256, 128, 1280},
                                           WidthCase{512, 64, 640}, WidthCase{1024, 32, 320}));

TEST(PageStore, PelAddressReachesTheSameByteThroughEitherCursor) {
  Rig rig({.conventional_blocks = 4, .width = 256, .mode = 0});
  // Pel 1001 of line 300: byte 300 * 256 + 125, bit 7 - 1001 % 8.
  const std::uint32_t address = 300u * 256 + 1001 / 8;
  *rig.page.at(Cursor::One, address) |= static_cast<std::uint8_t>(0x80 >> (1001 % 8));
  EXPECT_EQ(rig.page.line(Cursor::Two, 300)[125], 0x40);
  EXPECT_EQ(rig.page.block_index(Cursor::Two), 2);
}

// ----------------------------------------------------- the two block cursors

class ExpandedCursors : public ::testing::Test {
 protected:
  // 3 conventional blocks and 256 KB of expanded memory: blocks 3 to 10.
  Rig rig{{.conventional_blocks = 3, .ems_driver_pages = 64, .ems_kb = 256, .mode = 0}};
  // These members are declared after rig and so are initialised from an already built page;
  // placing them above rig would read it before construction.
  core::PageStore& page = rig.page;
  const int C = rig.page.conventional_blocks();
  const int E = rig.page.expanded_blocks();
};

TEST_F(ExpandedCursors, TheRigHasExpandedBlocks) {
  ASSERT_EQ(C, 3);
  ASSERT_EQ(E, 8);
  // 11 blocks × 256 lines, the per-block count the geometry cases give for a 128-byte width.
  EXPECT_EQ(page.length(), 11 * 256);
}

TEST_F(ExpandedCursors, CursorTwoWalkingExpandedBlocksNeverDisturbsCursorOne) {
  page.set_block_index(Cursor::One, C);
  std::uint8_t* first = page.map(Cursor::One);
  // An expanded block reports which half of the mapping window holds it; cursor one takes half 1
  // here and cursor two half 2 below, while conventional blocks report 0.
  EXPECT_EQ(page.half_in_use(Cursor::One), 1);
  std::memset(first, 0x3C, 32768);

  for (int b = C + 1; b < C + E; ++b) {
    page.set_block_index(Cursor::Two, b);
    std::uint8_t* other = page.map(Cursor::Two);
    EXPECT_EQ(page.half_in_use(Cursor::Two), 2) << "block " << b;
    EXPECT_NE(other, first);
    // Each block is filled with its own index (4 to 10 here), so the later read-back can tell the
    // blocks apart.
    std::memset(other, b, 32768);
    // Checked after every remap of cursor two, so any mapping that replaced half 1's contents is
    // caught at once.
    ASSERT_TRUE(all_bytes(first, 32768, 0x3C)) << "cursor 1's block changed while cursor 2 mapped " << b;
  }
  // Every block kept what was written into it.
  for (int b = C + 1; b < C + E; ++b)
    EXPECT_TRUE(all_bytes(block_address(page, b), 32768, static_cast<std::uint8_t>(b))) << "block " << b;
  // Reading each block back through cursor one remaps it, showing the data lives in the expanded
  // store and not only in the window.
  EXPECT_TRUE(all_bytes(block_address(page, C), 32768, 0x3C));
}

TEST_F(ExpandedCursors, StepsWithNextAndPreviousBlockKeepToTheFreeHalf) {
  page.set_block_index(Cursor::One, C + 2);
  std::uint8_t* held = page.map(Cursor::One);
  std::memset(held, 0xA1, 32768);
  page.set_block_index(Cursor::Two, C);
  page.map(Cursor::Two);
  // E − 1 = 7 steps from C end on C + 7 = C + E − 1, the last block, checked after the loop.
  for (int i = 0; i < E - 1; ++i) {
    std::uint8_t* p = page.next_block(Cursor::Two);
    // When cursor two lands on cursor one's block, next_block hands back cursor one's pointer;
    // skipping the fill keeps 0xA1 there, otherwise the held-block checks would fail.
    if (page.block_index(Cursor::Two) == C + 2) {
      EXPECT_EQ(p, held) << "the same block is shared, not mapped twice";
      continue;
    }
    std::memset(p, 0x5E, 32768);
    EXPECT_TRUE(all_bytes(held, 32768, 0xA1));
  }
  EXPECT_EQ(page.block_index(Cursor::Two), C + E - 1);
  // One step back from the last block leaves cursor two on C + E − 2, and held must still be
  // untouched.
  page.previous_block(Cursor::Two);
  EXPECT_EQ(page.block_index(Cursor::Two), C + E - 2);
  EXPECT_TRUE(all_bytes(held, 32768, 0xA1));
}

TEST_F(ExpandedCursors, CursorTwoOnCursorOnesBlockSharesItsHalfWithoutMapping) {
  page.set_block_index(Cursor::One, C + 1);
  std::uint8_t* mine = page.map(Cursor::One);
  // Taken after cursor one's mapping, so any further driver call shows up as a change in this
  // count.
  const std::size_t calls = rig.ems.map_calls();

  page.set_block_index(Cursor::Two, C + 1);
  EXPECT_EQ(page.map(Cursor::Two), mine);
  EXPECT_EQ(page.half_in_use(Cursor::Two), page.half_in_use(Cursor::One));
  EXPECT_EQ(rig.ems.map_calls(), calls);

  // Mapping a block that is already in place costs nothing either.
  EXPECT_EQ(page.map(Cursor::One), mine);
  EXPECT_EQ(rig.ems.map_calls(), calls);
}

TEST_F(ExpandedCursors, ConventionalBlocksNeedNoMapping) {
  const std::size_t calls = rig.ems.map_calls();
  for (int b = 0; b < C; ++b) {
    page.set_block_index(Cursor::Two, b);
    page.map(Cursor::Two);
    // Conventional blocks sit in fixed memory and report half 0; the unchanged count below shows
    // the driver is never called for them.
    EXPECT_EQ(page.half_in_use(Cursor::Two), 0);
  }
  EXPECT_EQ(rig.ems.map_calls(), calls);
}

TEST_F(ExpandedCursors, AFailedMappingFallsBackToTheLastConventionalBlock) {
  // C − 1 is block 2, the block every fallback must return.
  std::uint8_t* last_conventional = block_address(page, C - 1);
  // Put a known picture into block C + 1, then map something else over it.
  std::memset(block_address(page, C + 1), 0x77, 32768);
  // Mapping C + 3 replaces C + 1 in cursor one's half, so the next map of C + 1 needs a real
  // driver call that can be made to fail.
  block_address(page, C + 3);

  // Only the next driver mapping fails; calls after it succeed again.
  rig.ems.fail_next_maps(1);
  page.set_block_index(Cursor::One, C + 1);
  EXPECT_EQ(page.map(Cursor::One), last_conventional);
  EXPECT_EQ(page.half_in_use(Cursor::One), 0);

  // The driver works again: the block is reached properly.
  std::uint8_t* p = page.map(Cursor::One);
  EXPECT_NE(p, last_conventional);
  EXPECT_TRUE(all_bytes(p, 32768, 0x77));
}

TEST_F(ExpandedCursors, IndicesOffThePageMapTheLastConventionalBlock) {
  std::uint8_t* last_conventional = block_address(page, C - 1);
  // Negative indices and indices at or past C + E = 11 lie off the page; both cursors must fall
  // back and report half 0.
  for (int index : {-1, -2, C + E, C + E + 7}) {
    for (Cursor cursor : {Cursor::One, Cursor::Two}) {
      page.set_block_index(cursor, index);
      EXPECT_EQ(page.map(cursor), last_conventional) << "index " << index;
      EXPECT_EQ(page.half_in_use(cursor), 0);
    }
  }
}

TEST(PageStore, WithoutExpandedMemoryTheExpandedRangeFallsBack) {
  // With no expanded memory, indices 5 and up would be expanded blocks; they fall back like
  // negative ones, and the driver is never called.
  Rig rig({.conventional_blocks = 5, .mode = 0});
  std::uint8_t* last_conventional = block_address(rig.page, 4);
  for (int index : {-1, 5, 6, 100}) {
    rig.page.set_block_index(Cursor::Two, index);
    EXPECT_EQ(rig.page.map(Cursor::Two), last_conventional) << "index " << index;
  }
  EXPECT_EQ(rig.ems.map_calls(), 0u);
}

// ------------------------------------------------------ clearing the page

std::uint8_t marker_pattern(int chunk) {
  // Chunk 0 uses 0x0F; each further chunk rotates it right by one bit within 8 bits, e.g. chunk 1:
  // (0x0F >> 1) | 0x80 = 0x87, and 8 rotations return to 0x0F.
  std::uint8_t p = 0x0F;
  for (int i = 0; i < chunk; ++i) p = static_cast<std::uint8_t>((p >> 1) | (p << 7));
  return p;
}

struct ClearCase {
  std::uint16_t width;
  std::int32_t ems_kb;
  // Lines the 4096-byte marker covers, 4096 / width: 32 for 128, 16 for 256, 4 for 1024.
  int marker_lines;
};

class ClearPage : public ::testing::TestWithParam<ClearCase> {};

TEST_P(ClearPage, ZeroesEveryBlockAndDrawsTheMarkerAcrossTheLastLines) {
  const ClearCase c = GetParam();
  // 3 conventional blocks plus, with ems_kb 128, 4 expanded ones.
  Rig rig({.conventional_blocks = 3, .width = c.width, .ems_driver_pages = 32, .ems_kb = c.ems_kb, .mode = 0});
  // Every byte is first set to 0xE7, so any byte clear() misses is visible.
  for (int b = 0; b < rig.page.total_blocks(); ++b) std::memset(block_address(rig.page, b), 0xE7, 32768);
  // Cursor two is moved off block 0 first, so the check below shows clear() resets it.
  rig.page.set_block_index(Cursor::Two, 2);

  rig.page.clear();

  EXPECT_EQ(rig.page.block_index(Cursor::One), 0);
  EXPECT_EQ(rig.page.block_index(Cursor::Two), 0);
  const std::uint32_t n = rig.page.length();
  const std::uint32_t w = c.width;
  // The lines fill the blocks exactly, so the last marker_lines lines are exactly the page's last
  // 4096 bytes.
  ASSERT_EQ(n * w, 32768u * static_cast<std::uint32_t>(rig.page.total_blocks()));
  for (std::uint32_t y = 0; y < n - static_cast<std::uint32_t>(c.marker_lines); ++y)
    ASSERT_TRUE(all_bytes(rig.page.line(Cursor::One, y), w, 0)) << "line " << y;

  // The marker: 64 chunks of 64 bytes in the last 4096 bytes of the page.
  std::vector<std::uint8_t> marker;
  for (std::uint32_t y = n - static_cast<std::uint32_t>(c.marker_lines); y < n; ++y) {
    const std::uint8_t* line = rig.page.line(Cursor::One, y);
    marker.insert(marker.end(), line, line + w);
  }
  ASSERT_EQ(marker.size(), 4096u);
  for (int chunk = 0; chunk < 64; ++chunk) {
    const std::uint8_t* p = &marker[static_cast<std::size_t>(chunk) * 64];
    // Every chunk starts with the same four fixed bytes; its other 60 bytes carry that chunk's
    // rotated pattern.
    EXPECT_EQ(p[0], 0xFF);
    EXPECT_EQ(p[1], 0x0F);
    EXPECT_EQ(p[2], 0xFF);
    EXPECT_EQ(p[3], 0x0F);
    EXPECT_TRUE(all_bytes(p + 4, 60, marker_pattern(chunk))) << "chunk " << chunk;
  }
}

// The cases with 128 KB put the last block, and so the marker, in expanded memory.
INSTANTIATE_TEST_SUITE_P(WidthsAndMemory, ClearPage,
                         ::testing::Values(ClearCase{128, 0, 32}, ClearCase{1024, 0, 4},
                                           ClearCase{256, 0, 16}, ClearCase{128, 128, 32},
                                           ClearCase{1024, 128, 4}));

TEST(PageStore, MarkerPatternRotatesRightOneBitPerChunk) {
  const std::uint8_t expected[] = {0x0F, 0x87, 0xC3, 0xE1, 0xF0, 0x78, 0x3C, 0x1E, 0x0F};
  Rig rig({.conventional_blocks = 3, .mode = 0});
  // Block 2 is the last of three conventional blocks, and 0x7000 = 32768 − 4096 is where the
  // marker starts; no clear() is called, so the rig's construction already leaves the marker in
  // place.
  const std::uint8_t* last = block_address(rig.page, 2) + 0x7000;
  // Byte 4 is the first pattern byte of each chunk; chunk 8 has wrapped back to 0x0F.
  for (int chunk = 0; chunk < 9; ++chunk) EXPECT_EQ(last[chunk * 64 + 4], expected[chunk]) << chunk;
}

TEST(PageStore, ClearAtStartupLeavesExpandedBlocksAlone) {
  Rig rig({.conventional_blocks = 3, .ems_driver_pages = 16, .ems_kb = 128, .mode = 0});
  // 3 conventional blocks plus 4 from 128 KB.
  ASSERT_EQ(rig.page.total_blocks(), 7);
  std::memset(block_address(rig.page, 0), 0x11, 32768);
  std::memset(block_address(rig.page, 4), 0x44, 32768);

  // Only conventional blocks are zeroed; block 4, in expanded memory, keeps 0x44.
  rig.page.clear_at_startup();

  EXPECT_TRUE(all_bytes(block_address(rig.page, 0), 32768, 0));
  EXPECT_TRUE(all_bytes(block_address(rig.page, 4), 32768, 0x44));
  // The marker is still drawn at the end of the last (expanded) block.
  const std::uint8_t* last = block_address(rig.page, 6);
  EXPECT_EQ(last[0x7000], 0xFF);
  EXPECT_EQ(last[0x7004], 0x0F);
  // Block 6 was never written and new expanded blocks start cleared, so the marker bytes are its
  // only non-zero ones.
  EXPECT_TRUE(all_bytes(last, 0x7000, 0));
}

// ------------------------------------------------------- expanded memory

TEST(ExpandedMemory, Allocating128KbAddsFourClearedBlocks) {
  Rig rig({.conventional_blocks = 10, .width = 128, .ems_driver_pages = 64, .mode = 0});
  ASSERT_EQ(rig.page.length(), 2560);

  ASSERT_TRUE(rig.expanded.allocate(128));

  // 128 KB is 8 pages of 16 KB; two pages make a 32 KB block, so 4 blocks of 256 lines add 1024
  // lines.
  EXPECT_EQ(rig.page.expanded_pages(), 8);
  EXPECT_EQ(rig.page.expanded_blocks(), 4);
  EXPECT_EQ(rig.page.length(), 2560 + 1024);
  EXPECT_EQ(rig.expanded.free_pages(), 64 - 8);
  // The new blocks are numbered after the 10 conventional ones, 10 to 13.
  for (int b = 10; b < 14; ++b) EXPECT_TRUE(all_bytes(block_address(rig.page, b), 32768, 0)) << b;
}

TEST(ExpandedMemory, AllocationKeepsThePictureAboveTheNewLines) {
  Rig rig({.conventional_blocks = 4, .ems_driver_pages = 64, .mode = 0});
  rig.page.line(Cursor::One, 5)[3] = 0x99;
  // 256 KB adds 8 blocks after the 4 conventional ones; the existing lines keep their addresses.
  ASSERT_TRUE(rig.expanded.allocate(256));
  EXPECT_EQ(rig.page.line(Cursor::One, 5)[3], 0x99);
  // The old marker stays where it was, now in the middle of the page.
  EXPECT_EQ(rig.page.line(Cursor::One, 4 * 256 - 32)[0], 0xFF);
}

TEST(ExpandedMemory, RefusalsLeaveThePageAsItWas) {
  // 8 driver pages are 128 KB.
  Rig rig({.conventional_blocks = 10, .ems_driver_pages = 8, .mode = 0});
  EXPECT_FALSE(rig.expanded.allocate(0));
  EXPECT_FALSE(rig.expanded.allocate(15));   // less than one page
  // 256 KB needs 16 pages but only 8 are free.
  EXPECT_FALSE(rig.expanded.allocate(256));  // more than is free
  EXPECT_EQ(rig.page.expanded_blocks(), 0);
  EXPECT_EQ(rig.page.length(), 2560);

  // Without driver pages detection fails, the frame segment stays 0 and every allocation is
  // refused.
  Rig without({.conventional_blocks = 10, .mode = 0});
  EXPECT_FALSE(without.expanded.detect());
  EXPECT_EQ(without.expanded.frame_segment(), 0);
  EXPECT_FALSE(without.expanded.allocate(128));
}

TEST(ExpandedMemory, ReleaseGivesTheLinesBack) {
  // 512 KB is 32 pages, 16 blocks, 16 × 256 = 4096 lines.
  Rig rig({.conventional_blocks = 10, .ems_driver_pages = 64, .ems_kb = 512, .mode = 0});
  ASSERT_EQ(rig.page.length(), 2560 + 4096);
  // Releasing returns all 32 pages to the driver and drops the expanded lines.
  EXPECT_TRUE(rig.expanded.release());
  EXPECT_EQ(rig.page.length(), 2560);
  EXPECT_EQ(rig.expanded.free_pages(), 64);
  // With nothing allocated, a second release reports false.
  EXPECT_FALSE(rig.expanded.release());
}

struct FreeCase {
  std::uint16_t free_pages;
  std::int32_t kb;
};

class AllFreeBelow256Pages : public ::testing::TestWithParam<FreeCase> {};

TEST_P(AllFreeBelow256Pages, RoundsDownToWholeGroupsOfFourPages) {
  Rig rig({.conventional_blocks = 10, .ems_driver_pages = GetParam().free_pages, .mode = 0});
  // Four 16 KB pages make 64 KB, and leftover pages are ignored: 7 pages give 64, 130 give 32
  // groups = 2048, 255 give 63 groups = 4032.
  EXPECT_EQ(rig.expanded.all_free_kb(), GetParam().kb);
}

INSTANTIATE_TEST_SUITE_P(FreePages, AllFreeBelow256Pages,
                         ::testing::Values(FreeCase{1, 0}, FreeCase{3, 0}, FreeCase{4, 64}, FreeCase{7, 64},
                                           FreeCase{8, 128}, FreeCase{130, 2048}, FreeCase{255, 4032}));

TEST(ExpandedMemory, AllFreeMemoryAlwaysFitsTheSixteenBitPageLength) {
  for (int conventional : {3, 10, 20}) {
    // From 256 free pages up, the amount is capped so the page length stays within 16 bits.
    for (std::uint16_t free : {256, 300, 1000, 4096, 65535}) {
      Rig rig({.conventional_blocks = conventional, .width = 128, .ems_driver_pages = free, .mode = 0});
      const std::int32_t kb = rig.expanded.all_free_kb();
      SCOPED_TRACE(testing::Message() << conventional << " blocks, " << free << " free pages, " << kb << " KB");
      EXPECT_GT(kb, 0);
      EXPECT_EQ(kb % 64, 0);
      // kb / 16 is the page count used, which may not exceed the pages free.
      EXPECT_LE(kb / 16, free);
      ASSERT_TRUE(rig.expanded.allocate(kb));
      // Computed in 32 bits, so a length that wrapped past 65535 would differ from this value.
      const std::uint32_t lines = 32768u * static_cast<std::uint32_t>(rig.page.total_blocks()) / 128;
      EXPECT_LE(lines, 65535u);
      EXPECT_EQ(rig.page.length(), lines);
    }
  }
}

}  // namespace
}  // namespace veldra
