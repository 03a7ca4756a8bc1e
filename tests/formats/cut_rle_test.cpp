#include <gtest/gtest.h>

#include "formats/families/cut.h"
#include "formats/families/rle.h"
#include "formats/frame/bitmap.h"
#include "picture_files.h"

namespace veldra::formats {
namespace {

using test::decode_as;
using test::parse_pnm;
using test::read_fixture;

TEST(CutTest, HandBuiltPictureAsImageMagickShowsIt) {
  // 61 pels wide: 8 bytes a row, the last three pels kept. White pels are 1
  // or (every fifth row) 7; both are set bits.
  test::Pnm source = parse_pnm(read_fixture("formats/cut/source.pbm"));
  DecodedPicture d = decode_as(FormatId::Cut, read_fixture("formats/cut/halo.cut"));
  ASSERT_TRUE(d.result.is_complete()) << d.result.detail;
  EXPECT_EQ(d.info.size.width_bytes, 8u);
  EXPECT_EQ(d.info.size.pels(), 61u);
  EXPECT_EQ(d.bitmap.height, 48u);
  EXPECT_EQ(test::differing_pels(d.bitmap, 0, 0, source), 0u);
}

TEST(CutTest, MalformedFiles) {
  DecodedPicture cut = decode_as(FormatId::Cut, read_fixture("formats/cut/truncated.cut"));
  EXPECT_EQ(cut.result.status, ReadStatus::EndedEarly);
  EXPECT_LT(cut.bitmap.height, 48u);

  // Runs of 127 pels and literals past a 16-pel row stay in the row.
  DecodedPicture past = decode_as(FormatId::Cut, read_fixture("formats/cut/runs_past_row.cut"));
  ASSERT_TRUE(past.result.is_complete());
  EXPECT_EQ(past.bitmap.bytes, std::vector<std::uint8_t>(6, 0xFF));

  DecodedPicture huge = decode_as(FormatId::Cut, read_fixture("formats/cut/huge.cut"));
  EXPECT_EQ(huge.result.status, ReadStatus::EndedEarly);
  EXPECT_LE(huge.bitmap.height, 4u);  // the rows the 40 bytes hold, no more

  std::vector<std::uint8_t> zero = {0, 0, 10, 0, 0, 0, 2, 0, 0x81, 1};
  EXPECT_TRUE(decode_as(FormatId::Cut, zero).result.refused_header());
  // A row count past the file, and a packet cut off by the end of the file.
  std::vector<std::uint8_t> lying = {16, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0x85, 1};
  DecodedPicture l = decode_as(FormatId::Cut, lying);
  EXPECT_EQ(l.result.status, ReadStatus::EndedEarly);
  ASSERT_EQ(l.bitmap.height, 1u);
  EXPECT_EQ(l.bitmap.line(0)[0], 0xF8);
}

TEST(RleTest, MediumPictureWithLeadingEmptyRun) {
  // The stream starts with 0x20, a run of no pels in colour 0, so the first
  // real run is in colour 1; an ESC "G" "H" in the middle is passed over.
  test::Pnm source = parse_pnm(read_fixture("formats/rle/medium.pbm"));
  std::vector<std::uint8_t> file = read_fixture("formats/rle/medium.rle");
  ASSERT_EQ(file[3], 0x20);
  DecodedPicture d = decode_as(FormatId::Rle, file);
  ASSERT_TRUE(d.result.is_complete()) << d.result.detail;
  EXPECT_EQ(d.info.size.width_bytes, 16u);
  EXPECT_EQ(d.info.size.height, 96u);
  EXPECT_EQ(test::differing_pels(d.bitmap, 0, 0, source, true), 0u);
}

TEST(RleTest, CarriageReturnEndsThePicture) {
  test::Pnm source = parse_pnm(read_fixture("formats/rle/high.pbm"));
  DecodedPicture d = decode_as(FormatId::Rle, read_fixture("formats/rle/high_cr.rle"));
  EXPECT_EQ(d.result.status, ReadStatus::EndedEarly);
  EXPECT_EQ(d.info.size.width_bytes, 32u);
  EXPECT_EQ(d.info.size.height, 192u);
  ASSERT_EQ(d.bitmap.height, 96u);
  source.height = 96;
  EXPECT_EQ(test::differing_pels(d.bitmap, 0, 0, source, true), 0u);
}

TEST(RleTest, RunsPackedAcrossBytesAndBadHeaders) {
  // Runs of 3, 6 and 9 pels: 000 111111 000000000 then an incomplete byte
  // that is not stored.
  std::vector<std::uint8_t> file = {0x1B, 'G', 'M', 0x23, 0x26, 0x29, 0x21, 0x1B, 'G', 'N'};
  DecodedPicture d = decode_as(FormatId::Rle, file);
  EXPECT_EQ(d.result.status, ReadStatus::EndedEarly);
  ASSERT_EQ(d.bitmap.height, 1u);
  EXPECT_EQ(d.bitmap.line(0)[0], 0x1F);
  EXPECT_EQ(d.bitmap.line(0)[1], 0x80);
  EXPECT_EQ(d.bitmap.line(0)[2], 0x00);

  for (auto bad : {std::vector<std::uint8_t>{0x1B, 'G', 'X', 0x30}, std::vector<std::uint8_t>{0x1B, 'H', 'H', 0x30},
                   std::vector<std::uint8_t>{'G', 'G', 'M', 0x30}}) {
    EXPECT_TRUE(decode_as(FormatId::Rle, bad).result.refused_header());
  }
  DecodedPicture cut = decode_as(FormatId::Rle, read_fixture("formats/rle/truncated.rle"));
  EXPECT_EQ(cut.result.status, ReadStatus::EndedEarly);
  DecodedPicture over = decode_as(FormatId::Rle, read_fixture("formats/rle/overlong.rle"));
  EXPECT_TRUE(over.result.is_complete());
  EXPECT_EQ(over.bitmap.bytes.size(), 16u * 96u);
}

}  // namespace
}  // namespace veldra::formats
