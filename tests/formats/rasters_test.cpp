/*
 * Checks a group of plain raster formats through their table rows. Names and extensions must lead
 * to rows with the right header length and writer. Hand-built files must decode to the same bytes
 * as netpbm's PBM of their lettering, and hand-built headers probe sizes that lie. decode and
 * encode from raster_fixtures run a row over bytes in memory, and pbm_fixture gives the expected
 * bitmap, whose 1 bits compare directly with the decoded ones.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "formats/families/fontasy.h"
#include "raster_fixtures.h"

namespace veldra::formats {
namespace {

using namespace rasters_test;

TEST(RastersTest, TableRowsAndNames) {
  struct Case {
    const char* name;
    FormatId id;
    std::size_t header_length;
    bool written;
  };
  // Several names reach one row: "raw" is Fontasy, "pi1" is Degas, "dat" is Print Shop, and both
  // "bsave" and "BAS" are Bsave.
  const Case cases[] = {
      {"pig", FormatId::Pig, 18, false},         {"efs", FormatId::EfsImg, 44, false},
      {"ras", FormatId::Ras, 0, false},          {"fontasy", FormatId::Fontasy, 4, true},
      {"raw", FormatId::Fontasy, 4, true},       {"gem", FormatId::GemImg, 16, true},
      {"degas", FormatId::Degas, 32, false},     {"pi1", FormatId::Degas, 32, false},
      {"art", FormatId::FirstPublisher, 8, false}, {"ca", FormatId::NewsroomCa, 32, false},
      {"shop", FormatId::PrintShop, 0, false},   {"dat", FormatId::PrintShop, 0, false},
      {"shp", FormatId::NewsMaster, 0, false},   {"bsave", FormatId::Bsave, 7, true},
      {"BAS", FormatId::Bsave, 7, true},
  };
  for (const Case& c : cases) {
    const FormatRow* row = find_format(c.name);
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_EQ(row->id, c.id) << c.name;
    EXPECT_EQ(row->header_length, c.header_length) << c.name;
    EXPECT_EQ(row->make_writer != nullptr, c.written) << c.name;
  }
  // The extension is padded with a blank to three characters.
  EXPECT_EQ(find_format(FormatId::NewsroomCa)->extension, "CA ");
}

// Each hand-built file holds the lettering netpbm drew, 13 bytes x 24 lines.
TEST(RastersTest, PlainRowFilesReadAsTheirPictures) {
  struct Case {
    FormatId id;
    const char* file;
    const char* picture;
    std::uint32_t pels;
  };
  const Case cases[] = {
      {FormatId::Pig, "text.pig", "text.pbm", 104},       {FormatId::EfsImg, "text.efs", "text.pbm", 104},
      {FormatId::FirstPublisher, "text.art", "text.pbm", 104}, {FormatId::NewsroomCa, "text.ca", "text.pbm", 104},
      {FormatId::Fontasy, "put100.raw", "put100.pbm", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Bitmap want = pbm_fixture(std::string("formats/rasters/") + c.picture);
    DecodedPicture got = decode(c.id, test::read_fixture(std::string("formats/rasters/") + c.file));
    EXPECT_TRUE(got.result.is_complete()) << got.result.detail;
    EXPECT_EQ(got.info.size.width_bytes, 13u);
    // The lettering fills 13 bytes, 104 pels; put100 declares 100 pels within the same 13 bytes.
    EXPECT_EQ(got.info.size.pels(), c.pels);
    EXPECT_EQ(got.info.size.height, 24u);
    EXPECT_EQ(got.bitmap.bytes, want.bytes);
  }
}

TEST(RastersTest, RasIsAlways640By184) {
  Bitmap text = pbm_fixture("formats/rasters/text.pbm");
  DecodedPicture got = decode(FormatId::Ras, test::read_fixture("formats/rasters/text.ras"));
  EXPECT_TRUE(got.result.is_complete());
  // 80 bytes a line is 640 pels. The 13 x 24 lettering lies at the top left, and every other byte
  // is 0.
  ASSERT_EQ(got.bitmap.height, 184u);
  ASSERT_EQ(got.bitmap.width_bytes, 80u);
  for (std::uint32_t y = 0; y < 184; ++y) {
    std::vector<std::uint8_t> want(80, 0);
    if (y < 24) std::memcpy(want.data(), text.line(y), 13);
    ASSERT_EQ(std::vector<std::uint8_t>(got.bitmap.line(y), got.bitmap.line(y) + 80), want) << y;
  }
  // A shorter file is still a 640 x 184 picture; the lines it lacks are not
  // delivered.
  std::vector<std::uint8_t> short_file(800, 0x5A);
  // 800 bytes are 10 whole lines of 80, so ten lines arrive while the reported size still says
  // 184.
  got = decode(FormatId::Ras, short_file);
  EXPECT_EQ(got.info.size.height, 184u);
  EXPECT_EQ(got.result.status, ReadStatus::EndedEarly);
  EXPECT_EQ(got.bitmap.height, 10u);
}

// Each character's low four bits are taken as a decimal digit, so the ':' worth 10 in the tens
// place adds 100 to the width.
TEST(RastersTest, PigDigitsCountByTheirLowFourBits) {
  // Blanks count as 0; ':' (0x3A) counts as 10.
  std::vector<std::uint8_t> file(18, ' ');
  std::memcpy(&file[6], "  :2", 4);   // 0, 0, 10, 2 -> 102
  std::memcpy(&file[10], "   3", 4);  // 0, 0, 0, 3, then the 5th digit below
  file[14] = '1';                      // -> 31
  DecodedPicture got = decode(FormatId::Pig, file);
  EXPECT_EQ(got.info.size.width_bytes, 102u);
  EXPECT_EQ(got.info.size.height, 31u);
}

TEST(RastersTest, NewsroomCaNeedsItsT) {
  std::vector<std::uint8_t> file = test::read_fixture("formats/rasters/text.ca");
  // Changing only the leading byte, from 'T' to 'S', is enough for the header to be refused.
  file[0] = 'S';
  EXPECT_TRUE(decode(FormatId::NewsroomCa, file).result.refused_header());
}

TEST(RastersTest, FontasyRangeSavedAndReadBackIsIdentical) {
  // A range 13 bytes wide is written with 104 pels and reads back the same.
  Bitmap range = scrambled(13, 10);
  std::vector<std::uint8_t> file = encode(FormatId::Fontasy, range);
  // Four header bytes, then 13 x 10 body bytes.
  ASSERT_EQ(file.size(), 4u + 130u);
  // scrambled leaves width_pels at 0, so the writer states 13 x 8 = 104 pels, followed by the
  // height 10, as little-endian words.
  EXPECT_EQ(le16(&file[0]), 104);
  EXPECT_EQ(le16(&file[2]), 10);
  DecodedPicture back = decode(FormatId::Fontasy, file);
  EXPECT_TRUE(back.result.is_complete());
  EXPECT_EQ(back.bitmap.bytes, range.bytes);
  EXPECT_EQ(back.info.size.width_bytes, 13u);

  // A picture that knows its width in pels keeps it.
  Bitmap put = pbm_fixture("formats/rasters/put100.pbm");
  file = encode(FormatId::Fontasy, put);
  EXPECT_EQ(file, test::read_fixture("formats/rasters/put100.raw"));
}

TEST(RastersTest, FontasyWriterRefusesSizesItsWordsCannotHold) {
  // 8192 x 8 = 65,536 pels, one more than a 16-bit word holds.
  Bitmap wide{8192, 0, 1, std::vector<std::uint8_t>(8192)};  // 65,536 pels
  auto writer = make_fontasy_writer();
  EXPECT_FALSE(encode_bitmap(*writer, wide).has_value());
}

// Sizes that lie, sizes of zero: nothing more is taken than the body holds.
TEST(RastersTest, HostileHeaders) {
  auto with_body = [](std::vector<std::uint8_t> header, std::size_t body) {
    header.insert(header.end(), body, 0xA5);
    return header;
  };
  // Every digit field reads as nines, declaring a huge PIG picture.
  std::vector<std::uint8_t> pig(18, '9');
  std::vector<std::uint8_t> efs(44, 0xFF);
  std::vector<std::uint8_t> art = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};  // right < left, bottom < top
  std::vector<std::uint8_t> ca(32, 0);
  ca[0] = 'T';
  ca[15] = 0x10;  // top 16 > bottom 0
  ca[19] = 0x20;  // left 32 > right 0
  // 0xFFFF pels by 0xFFFF lines in the two Fontasy words.
  std::vector<std::uint8_t> raw = {0xFF, 0xFF, 0xFF, 0xFF};
  struct Case {
    FormatId id;
    std::vector<std::uint8_t> file;
  };
  const Case cases[] = {
      {FormatId::Pig, with_body(pig, 100)},     {FormatId::EfsImg, with_body(efs, 100)},
      {FormatId::FirstPublisher, with_body(art, 100)}, {FormatId::NewsroomCa, with_body(ca, 100)},
      {FormatId::Fontasy, with_body(raw, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.id));
    DecodedPicture got = decode(c.id, c.file);
    // Each header declares more than the 100 body bytes, so every read ends early.
    EXPECT_EQ(got.result.status, ReadStatus::EndedEarly);
    EXPECT_GT(got.info.size.total_bytes(), 100u);
    // The bitmap stays within two lines of the declared width, whatever height the header claims.
    EXPECT_LE(got.bitmap.bytes.size(), std::size_t{got.info.size.width_bytes} * 2);
  }
  // Zero sizes: an empty picture, complete.
  std::vector<std::uint8_t> zero_raw = {0, 0, 0, 0, 1, 2, 3};
  // Zero pels by zero lines is a complete picture, and the three bytes after the header are not
  // taken.
  DecodedPicture got = decode(FormatId::Fontasy, zero_raw);
  EXPECT_TRUE(got.result.is_complete());
  EXPECT_TRUE(got.bitmap.bytes.empty());
  // A file shorter than its header is refused.
  EXPECT_TRUE(decode(FormatId::EfsImg, std::vector<std::uint8_t>(20, 0)).result.refused_header());
}

}  // namespace
}  // namespace veldra::formats
