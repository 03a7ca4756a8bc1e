#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formats/families/laserjet.h"
#include "formats/frame/bitmap_drawing.h"
#include "formats/table/format_table.h"
#include "picture_files.h"
#include "print/printer_drivers.h"
#include "recording_surface.h"

namespace veldra::formats {
namespace {

using test::read_fixture;

TEST(LaserJetTest, PrintFilesOfOtherPrograms) {
  // netpbm's pbmtolj (modes 0, 2 and 3, white rows of length 0, rows cut
  // after their last dot) and ImageMagick's PCL writer (modes 3, 2, 0).
  // Rows are inverted: a printed dot is a clear bit, white a set one.
  struct Case {
    const char* file;
    const char* source;
  };
  for (const Case& c : {Case{"pbmtolj.prn", "source.pbm"}, Case{"pbmtolj_narrow.prn", "narrow.pbm"},
                        Case{"pbmtolj_packbits.prn", "narrow.pbm"}, Case{"pbmtolj_delta.prn", "narrow.pbm"},
                        Case{"magick_delta.pcl", "narrow.pbm"}, Case{"magick_rle.pcl", "narrow.pbm"},
                        Case{"magick_none.pcl", "source.pbm"}}) {
    SCOPED_TRACE(c.file);
    test::Pnm source = test::parse_pnm(read_fixture(std::string("formats/laserjet/") + c.source));
    DecodedPicture d = test::decode_as(FormatId::LaserJet, read_fixture(std::string("formats/laserjet/") + c.file));
    ASSERT_TRUE(d.result.is_complete()) << d.result.detail;
    EXPECT_EQ(d.info.size.width_bytes, (source.width + 7) / 8);
    EXPECT_EQ(d.info.size.height, source.height);
    ASSERT_EQ(d.bitmap.height, source.height);
    EXPECT_EQ(test::differing_pels(d.bitmap, 0, 0, source), 0u);
  }
}

TEST(LaserJetTest, PrintFileOfTheHpljDriverReadsAsThePrintedRange) {
  // The HPLJ driver printing negative sends every page byte inverted; the
  // reader inverts them back.
  const Bitmap page = test::test_bitmap(40, 12);
  print::PrinterDriver driver(print::PrinterModel::Hplj, 0, true, page.width_bytes, page.height);
  print::Bytes file;
  driver.job_start(file);
  for (std::uint32_t y = 0; y < page.height; ++y) {
    driver.band_start(file);
    driver.encode_band(page.line(y), file);
    driver.band_end(file);
  }
  driver.job_end(file);
  DecodedPicture d = test::decode_as(FormatId::LaserJet, file);
  ASSERT_TRUE(d.result.is_complete()) << d.result.detail;
  EXPECT_EQ(d.bitmap.width_bytes, page.width_bytes);
  EXPECT_EQ(d.bitmap.bytes, page.bytes);
}

std::vector<std::uint8_t> pcl(const std::string& s) { return {s.begin(), s.end()}; }

TEST(LaserJetTest, BlankRowsMovesShortRowsAndOtherCommands) {
  const std::string start = "\x1b" "E\x1b*t300R\x1b*r1A";
  // A row of 2, text and a font command between rows, a row of length 0,
  // a move over 2 rows, a row of 1, a combined mode-and-row group.
  const std::string file = start + "\x1b*b2W\x0f\xf0" + "Hello\x1b(s1P" + "\x1b*b0W" + "\x1b*b2Y" +
                           "\x1b*b1W\x81" + "\x1b*b1m2W\x01\xAA" + "\x1b*rB";
  DecodedPicture d = test::decode_as(FormatId::LaserJet, pcl(file));
  ASSERT_TRUE(d.result.is_complete()) << d.result.detail;
  EXPECT_EQ(d.info.size.width_bytes, 2u);
  EXPECT_EQ(d.info.size.height, 6u);
  EXPECT_EQ(d.bitmap.bytes, (std::vector<std::uint8_t>{0xF0, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7E, 0xFF,
                                                       0x55, 0x55}));
}

TEST(LaserJetTest, DeltaRowsRepeatAndPatch) {
  // Mode 3: the first row against an empty seed, an empty row repeats the
  // row before, a patch of one byte at offset 1; a move clears the seed.
  const std::string file = std::string("\x1b*t75R\x1b*b3M") + "\x1b*b4W\x40\x11\x22\x33" + "\x1b*b0W" +
                           "\x1b*b2W\x01\xFF" + "\x1b*b1Y" + "\x1b*b2W\x02\x44";
  DecodedPicture d = test::decode_as(FormatId::LaserJet, pcl(file));
  ASSERT_TRUE(d.result.is_complete()) << d.result.detail;
  EXPECT_EQ(d.info.size.width_bytes, 3u);
  EXPECT_EQ(d.bitmap.bytes, (std::vector<std::uint8_t>{0xEE, 0xDD, 0xCC, 0xEE, 0xDD, 0xCC, 0xEE, 0x00, 0xCC,
                                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBB}));
}

TEST(LaserJetTest, DamagedFiles) {
  // No resolution command: refused.
  EXPECT_TRUE(test::decode_as(FormatId::LaserJet, pcl("\x1b*b1W\xff")).result.refused_header());
  EXPECT_TRUE(test::decode_as(FormatId::LaserJet, pcl("\x1b*t")).result.refused_header());
  // A row that claims 9999 bytes over 3: the bytes that are there.
  DecodedPicture cut = test::decode_as(FormatId::LaserJet, pcl("\x1b*t75R\x1b*b9999W\x01\x02\x03"));
  EXPECT_EQ(cut.result.status, ReadStatus::EndedEarly);
  EXPECT_EQ(cut.bitmap.bytes, (std::vector<std::uint8_t>{0xFE, 0xFD, 0xFC}));
  // PackBits and run-length runs far past the widest page are cut there;
  // delta offsets past it are dropped.
  std::string runs = "\x1b*t75R\x1b*b2M\x1b*b40W";
  for (int i = 0; i < 20; ++i) runs += std::string("\x81\x00", 2);
  runs += "\x1b*b1M\x1b*b6W\xff\x01\xff\x02\xff\x03";
  runs += "\x1b*b3M\x1b*b8W\x1f\xff\xff\xff\xff\xff\x10\x77";
  DecodedPicture r = test::decode_as(FormatId::LaserJet, pcl(runs));
  ASSERT_TRUE(r.result.is_complete()) << r.result.detail;
  EXPECT_EQ(r.info.size.width_bytes, kMaxRasterRowBytes);
  EXPECT_EQ(r.info.size.height, 3u);
  // Endless moves stop at the longest page; memory only for rows that exist.
  std::string moves = std::string("\x1b*t75R\x1b*b1W\x00", 12);
  for (int i = 0; i < 10; ++i) moves += "\x1b*b9999Y";
  DecodedPicture m = test::decode_as(FormatId::LaserJet, pcl(moves));
  EXPECT_EQ(m.info.size.height, kMaxRasterRows);
  EXPECT_EQ(m.bitmap.bytes.size(), std::size_t{kMaxRasterRows});
  // A negative row length ends the picture.
  DecodedPicture neg = test::decode_as(FormatId::LaserJet, pcl("\x1b*t75R\x1b*b1W\x0f\x1b*b-1W\x1b*b1W\x0f"));
  EXPECT_EQ(neg.info.size.height, 1u);
}

// A soft font: cell 16 x 14, baseline 10, pitch 120 quarter dots; the
// letter A of 3 rows of 2 bytes, left offset 1, top offset 10 (its top row
// on the baseline's row of the cell), delta X 48 quarter dots.
std::vector<std::uint8_t> soft_font(std::uint16_t cell_height = 14) {
  std::vector<std::uint8_t> f = {0x1B, ')', 's', '2', '6', 'W'};
  std::uint8_t d[26] = {};
  auto put = [](std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
  };
  put(&d[0], 26);
  put(&d[6], 10);
  put(&d[8], 16);
  put(&d[10], cell_height);
  put(&d[16], 120);
  f.insert(f.end(), d, d + 26);
  auto character = [&](std::uint8_t code, const std::vector<std::uint8_t>& rows, std::uint16_t height) {
    const std::string head = "\x1b*c" + std::to_string(code) + "E\x1b(s" + std::to_string(16 + rows.size()) + "W";
    f.insert(f.end(), head.begin(), head.end());
    std::uint8_t c[16] = {4, 0, 14, 1};
    put(&c[6], 1);
    put(&c[8], 10);
    put(&c[10], 12);
    put(&c[12], height);
    put(&c[14], 48);
    f.insert(f.end(), c, c + 16);
    f.insert(f.end(), rows.begin(), rows.end());
  };
  character('Z', {0xFF, 0xFF}, 1);
  character('A', {0xF0, 0x0F, 0x81, 0x18, 0xFF, 0xFF}, 3);
  return f;
}

DecodedPicture type_with(const std::vector<std::uint8_t>& file, core::DrawingSurface& surface) {
  const FormatRow* row = find_format(FormatId::SoftFont);
  auto reader = row->make_reader();
  FixedAnswers answers;
  MemorySource source(file);
  return decode_to_bitmap(*reader, row->header_length, source, answers, {}, &surface);
}

TEST(SoftFontTest, SpaceAndBackspaceMoveByThePitch) {
  test::RecordingSurface surface;
  surface.keys = {' ', ' ', 0x08, 'q'};
  DecodedPicture d = type_with(soft_font(), surface);
  ASSERT_TRUE(d.result.is_complete()) << d.result.detail;
  EXPECT_EQ(d.info.size.width_bytes, 3u);  // (16 + 7) / 8 + 1
  EXPECT_EQ(d.info.size.height, 14u);
  // 120 quarter dots are 30 pels; a character not in the font moves nothing.
  EXPECT_EQ(surface.moves, (std::vector<int>{30, 30, -30, 0}));
  EXPECT_TRUE(surface.cells.empty());
}

TEST(SoftFontTest, CharacterCellsAreExclusiveOredAndTypingTwiceRestores) {
  test::RecordingSurface surface;
  surface.pointer = {21, 40};
  surface.keys = {'A', 0x08, 'A'};
  ASSERT_TRUE(type_with(soft_font(), surface).result.is_complete());
  EXPECT_EQ(surface.moves, (std::vector<int>{12, -12, 12}));
  ASSERT_EQ(surface.cells.size(), 2u);
  // Left edge 21 + 1 = pel 22: byte 2, shifted right by 6; the glyph's top
  // row goes to cell row 10 - 10 = 0, so the cell starts at the pointer line.
  const auto& cell = surface.cells[0];
  EXPECT_EQ(cell.left_byte, 2);
  EXPECT_EQ(cell.top, 40);
  EXPECT_EQ(cell.width_bytes, 3u);
  EXPECT_EQ(cell.rows, (std::vector<std::uint8_t>{0x03, 0xC0, 0x3C, 0x02, 0x04, 0x60, 0x03, 0xFF, 0xFC}));
  // On a page: the first character inverts, the second restores.
  Bitmap page = test::test_bitmap(64, 60);
  const Bitmap before = page;
  std::vector<std::uint8_t> font(1 + 256, 0);
  font[0] = 1;
  BitmapDrawing drawing(page, font);
  drawing.xor_cell(cell.left_byte, cell.top, cell.width_bytes, cell.rows);
  EXPECT_NE(page.bytes, before.bytes);
  const auto& again = surface.cells[1];
  drawing.xor_cell(again.left_byte, again.top, again.width_bytes, again.rows);
  EXPECT_EQ(page.bytes, before.bytes);
}

TEST(SoftFontTest, RefusedFontsDamagedDefinitionsAndTheConverter) {
  auto bad = soft_font();
  bad[1] = '(';
  test::RecordingSurface s1;
  EXPECT_TRUE(type_with(bad, s1).result.refused_header());
  test::RecordingSurface s2;
  EXPECT_TRUE(type_with(soft_font(0), s2).result.refused_header());  // a cell with no height
  auto cut = soft_font();
  cut.resize(20);
  test::RecordingSurface s3;
  EXPECT_TRUE(type_with(cut, s3).result.refused_header());
  // A definition cut short: the character is not drawn and does not move.
  auto short_def = soft_font();
  short_def.resize(short_def.size() - 3);
  test::RecordingSurface s4;
  s4.keys = {'A', 'Z'};
  EXPECT_TRUE(type_with(short_def, s4).result.is_complete());
  EXPECT_EQ(s4.moves, (std::vector<int>{0, 12}));
  EXPECT_EQ(s4.cells.size(), 1u);
  // Nobody types in the converter.
  Bitmap page = test::test_bitmap(16, 16);
  std::vector<std::uint8_t> font(1 + 256, 0);
  font[0] = 1;
  BitmapDrawing drawing(page, font);
  DecodedPicture d = type_with(soft_font(), drawing);
  EXPECT_EQ(d.result.status, ReadStatus::EndedEarly);
  EXPECT_NE(d.result.detail.find("keyboard"), std::string::npos);
}

}  // namespace
}  // namespace veldra::formats
