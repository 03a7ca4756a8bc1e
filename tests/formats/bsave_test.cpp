/*
 * Tests the Bsave family through decode and encode, with the screen layout chosen by a variant
 * number. It covers a CGA screen read from a fixture, short interlaced files whose missing banks
 * come out clear, and an EGA file read under a taller layout. It also covers round trips of every
 * layout with their header fields, where the Hercules banks lie, and ranges that are padded or cut
 * to the screen. The helpers turn a BsaveLayout into the settings' variant and build an expected
 * screen from a smaller picture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "formats/families/bsave.h"
#include "raster_fixtures.h"

namespace veldra::formats {
namespace {

using namespace rasters_test;

// The reader and writer see the layout only as an integer variant, so both helpers cast the enum
// into it.
ReadSettings layout(BsaveLayout l) {
  ReadSettings s;
  s.variant = static_cast<int>(l);
  return s;
}

WriteContext write_layout(BsaveLayout l) {
  WriteContext c;
  c.variant = static_cast<int>(l);
  return c;
}

// The screen lines a picture at (byte x, line y) gives, the rest clear.
Bitmap screen_with(const Bitmap& picture, std::uint32_t width, std::uint32_t lines, std::uint32_t x, std::uint32_t y) {
  // The screen starts all zero; row r of the picture lands on line y + r from byte x, so the
  // caller must place the picture inside the width and lines.
  Bitmap s{width, 0, lines, std::vector<std::uint8_t>(std::size_t{width} * lines, 0)};
  for (std::uint32_t r = 0; r < picture.height; ++r) std::memcpy(s.line(y + r) + x, picture.line(r), picture.width_bytes);
  return s;
}

TEST(BsaveTest, CgaScreenSavedByBasic) {
  Bitmap text = pbm_fixture("formats/bsave/text.pbm");
  std::vector<std::uint8_t> file = test::read_fixture("formats/bsave/cga.bas");
  DecodedPicture got = decode(FormatId::Bsave, file, layout(BsaveLayout::Cga));
  EXPECT_TRUE(got.result.is_complete()) << got.result.detail;
  EXPECT_EQ(got.info.size.width_bytes, 80u);
  ASSERT_EQ(got.bitmap.height, 200u);
  EXPECT_EQ(got.bitmap.bytes, screen_with(text, 80, 200, 5, 50).bytes);
  // The segment is the layout's: B800 is neither Hercules nor EGA.
  EXPECT_TRUE(decode(FormatId::Bsave, file, layout(BsaveLayout::Herc)).result.refused_header());
  EXPECT_TRUE(decode(FormatId::Bsave, file, layout(BsaveLayout::Ega)).result.refused_header());
  // AT&T shares the segment; its four banks are twice what the file holds.
  EXPECT_EQ(decode(FormatId::Bsave, file, layout(BsaveLayout::Att)).result.status, ReadStatus::EndedEarly);
  // No such layout.
  ReadSettings none;
  none.variant = 7;
  EXPECT_TRUE(decode(FormatId::Bsave, file, none).result.refused_header());
}

TEST(BsaveTest, MissingBanksOfAShortInterlacedFileAreClear) {
  // Banks 2 and 3 are missing: the lettering keeps its lines r with r mod 4
  // of 0 and 1; the others are delivered clear.
  Bitmap text = pbm_fixture("formats/bsave/text.pbm");
  DecodedPicture got =
      decode(FormatId::Bsave, test::read_fixture("formats/bsave/herc_short.bas"), layout(BsaveLayout::Herc));
  EXPECT_EQ(got.result.status, ReadStatus::EndedEarly);
  ASSERT_EQ(got.bitmap.height, 348u);
  Bitmap want = screen_with(text, 90, 348, 10, 20);
  for (std::uint32_t r = 0; r < 348; ++r) {
    if (r % 4 >= 2) std::memset(want.line(r), 0, 90);
  }
  EXPECT_EQ(got.bitmap.bytes, want.bytes);

  // A header alone: a clear screen.
  got = decode(FormatId::Bsave, {0xFD, 0x00, 0xB8, 0, 0, 0, 0x40}, layout(BsaveLayout::Att));
  EXPECT_EQ(got.result.status, ReadStatus::EndedEarly);
  ASSERT_EQ(got.bitmap.height, 400u);
  EXPECT_EQ(got.bitmap.bytes, std::vector<std::uint8_t>(80 * 400, 0));
}

TEST(BsaveTest, EgaFileUnder640By400) {
  std::vector<std::uint8_t> file = {0xFD, 0x00, 0xA0, 0, 0, 0x60, 0x6D};
  file.insert(file.end(), 80 * 350, 0x77);
  DecodedPicture got = decode(FormatId::Bsave, file, layout(BsaveLayout::Vga400));
  EXPECT_EQ(got.result.status, ReadStatus::EndedEarly);
  ASSERT_EQ(got.bitmap.height, 400u);
  EXPECT_EQ(got.bitmap.line(349)[79], 0x77);
  EXPECT_EQ(got.bitmap.line(350)[0], 0x00);
  EXPECT_TRUE(decode(FormatId::Bsave, file, layout(BsaveLayout::Ega)).result.is_complete());
}

TEST(BsaveTest, EveryLayoutWrittenAndReadBackIsIdentical) {
  struct Case {
    BsaveLayout layout;
    std::uint16_t segment;
    std::uint32_t bytes, lines;
    std::size_t file_size;
  };
  // file_size is the 7-byte header plus the stored span. Interlaced layouts store whole 8192-byte
  // banks: two for CGA and four for AT&T and Hercules. Linear ones store bytes by lines. The
  // length field at byte 5 is still bytes by lines, e.g. 16000 for CGA.
  const Case cases[] = {
      {BsaveLayout::Cga, 0xB800, 80, 200, 7 + 16384},    {BsaveLayout::Ega, 0xA000, 80, 350, 7 + 28000},
      {BsaveLayout::Att, 0xB800, 80, 400, 7 + 32768},    {BsaveLayout::Herc, 0xB000, 90, 348, 7 + 32768},
      {BsaveLayout::Vga400, 0xA000, 80, 400, 7 + 32000}, {BsaveLayout::Ega480, 0xA000, 80, 480, 7 + 38400},
      {BsaveLayout::Wide720, 0xA000, 90, 400, 7 + 36000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.layout));
    Bitmap screen = scrambled(c.bytes, c.lines, static_cast<std::uint32_t>(c.layout) + 5);
    std::vector<std::uint8_t> file = encode(FormatId::Bsave, screen, write_layout(c.layout));
    ASSERT_EQ(file.size(), c.file_size);
    EXPECT_EQ(file[0], 0xFD);
    EXPECT_EQ(le16(&file[1]), c.segment);
    EXPECT_EQ(le16(&file[3]), 0);
    EXPECT_EQ(le16(&file[5]), c.bytes * c.lines);
    DecodedPicture back = decode(FormatId::Bsave, file, layout(c.layout));
    EXPECT_TRUE(back.result.is_complete()) << back.result.detail;
    EXPECT_EQ(back.bitmap.bytes, screen.bytes);
  }
}

TEST(BsaveTest, HerculesBanksLieEvery8K) {
  Bitmap screen{90, 0, 348, std::vector<std::uint8_t>(90 * 348)};
  // Each line is filled with r mod 251 + 1, never 0, so a byte tells its line apart from padding.
  for (std::uint32_t r = 0; r < 348; ++r) std::memset(screen.line(r), static_cast<int>(r % 251 + 1), 90);
  std::vector<std::uint8_t> file = encode(FormatId::Bsave, screen, write_layout(BsaveLayout::Herc));
  // Bank k starts at 7 + k * 8192 and holds lines k, k + 4 and so on. Its 87 lines of 90 bytes end
  // at offset 7830.
  const std::size_t banks[4] = {7, 8199, 16391, 24583};
  for (std::uint32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(file[banks[k]], k + 1);
    EXPECT_EQ(file[banks[k] + 89], k + 1);
    EXPECT_EQ(file[banks[k] + 90], k + 5);  // the bank's second line: screen line k + 4
    EXPECT_EQ(file[banks[k] + 7830], 0);     // behind the bank's 87 lines
  }
  EXPECT_EQ(file[8199 + 90], 6);  // screen line 5 is line 1 of bank 1
}

TEST(BsaveTest, NarrowOrShortRangesAreFilledOutWithZeros) {
  // CGA from a range 40 bytes wide and 10 lines high.
  Bitmap range{40, 0, 10, std::vector<std::uint8_t>(400, 0xEE)};
  std::vector<std::uint8_t> file = encode(FormatId::Bsave, range, write_layout(BsaveLayout::Cga));
  ASSERT_EQ(file.size(), 7u + 16384u);
  EXPECT_EQ(le16(&file[5]), 16000);
  EXPECT_EQ(file[7 + 39], 0xEE);
  EXPECT_EQ(file[7 + 40], 0x00);
  EXPECT_EQ(file[7 + 8192 + 39], 0xEE);  // line 1
  EXPECT_EQ(file[7 + 5 * 80], 0x00);     // line 10
  // A wider range is cut to the screen line.
  Bitmap wide = scrambled(100, 350);
  DecodedPicture back =
      decode(FormatId::Bsave, encode(FormatId::Bsave, wide, write_layout(BsaveLayout::Ega)), layout(BsaveLayout::Ega));
  ASSERT_EQ(back.bitmap.height, 350u);
  for (std::uint32_t r = 0; r < 350; ++r) {
    ASSERT_EQ(std::memcmp(back.bitmap.line(r), wide.line(r), 80), 0) << r;
  }
  // No such layout: nothing is written.
  auto writer = make_bsave_writer();
  WriteContext none;
  // Variant -1 names no layout, so encode_bitmap returns no value.
  none.variant = -1;
  EXPECT_FALSE(encode_bitmap(*writer, range, none).has_value());
}

}  // namespace
}  // namespace veldra::formats
