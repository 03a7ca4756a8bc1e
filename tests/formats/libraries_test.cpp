#include <gtest/gtest.h>

#include <vector>

#include "raster_fixtures.h"

namespace veldra::formats {
namespace {

using namespace rasters_test;

TEST(LibrariesTest, PrintShopGraphicsSevenAcross) {
  // Nine graphics: a band of seven, then two and five clear places.
  Bitmap want = pbm_fixture("formats/libraries/nine.pbm");
  DecodedPicture got = decode(FormatId::PrintShop, test::read_fixture("formats/libraries/nine.dat"));
  EXPECT_TRUE(got.result.is_complete()) << got.result.detail;
  EXPECT_EQ(got.info.size.width_bytes, 77u);
  EXPECT_EQ(got.info.size.height, 6000u);
  ASSERT_EQ(got.bitmap.height, 104u);
  EXPECT_EQ(got.bitmap.bytes, want.bytes);
}

TEST(LibrariesTest, PrintShopBandsAndEnds) {
  // 14 graphics: two full bands, 104 lines.
  DecodedPicture got = decode(FormatId::PrintShop, std::vector<std::uint8_t>(14 * 572, 0x81));
  EXPECT_TRUE(got.result.is_complete());
  EXPECT_EQ(got.bitmap.height, 104u);

  // A graphic cut short: what came, the rest clear, and the end reported.
  std::vector<std::uint8_t> cut(572 + 100, 0xFF);
  got = decode(FormatId::PrintShop, cut);
  EXPECT_EQ(got.result.status, ReadStatus::EndedEarly);
  ASSERT_EQ(got.bitmap.height, 52u);
  EXPECT_EQ(got.bitmap.line(0)[0], 0xFF);     // graphic 0
  EXPECT_EQ(got.bitmap.line(8)[21], 0xFF);    // graphic 1, row 8: its bytes 88..98
  EXPECT_EQ(got.bitmap.line(9)[11], 0xFF);    // graphic 1, row 9: byte 99, the last
  EXPECT_EQ(got.bitmap.line(9)[12], 0x00);    // past the end
  EXPECT_EQ(got.bitmap.line(0)[22], 0x00);    // graphic 2: none

  // More graphics than 6000 lines hold: the picture stops there.
  got = decode(FormatId::PrintShop, std::vector<std::uint8_t>(120 * 7 * 572, 0x0F));
  EXPECT_TRUE(got.result.is_complete());
  EXPECT_EQ(got.bitmap.height, 6000u);

  got = decode(FormatId::PrintShop, {});
  EXPECT_TRUE(got.result.is_complete());
  EXPECT_EQ(got.bitmap.height, 0u);
}

TEST(LibrariesTest, NewsMasterGraphicsStacked) {
  Bitmap want = pbm_fixture("formats/libraries/three.pbm");
  DecodedPicture got = decode(FormatId::NewsMaster, test::read_fixture("formats/libraries/three.shp"));
  EXPECT_TRUE(got.result.is_complete()) << got.result.detail;
  EXPECT_EQ(got.info.size.width_bytes, 80u);
  ASSERT_EQ(got.bitmap.height, 82u);
  EXPECT_EQ(got.bitmap.bytes, want.bytes);
}

TEST(LibrariesTest, NewsMasterCountsThatLie) {
  // Two graphics of 40 and 30 rows: 70 lines.
  std::vector<std::uint8_t> two = {0, 40, 16, 0};
  two.insert(two.end(), 80, 0x11);
  two.push_back(0);
  two.insert(two.end(), {0, 30, 8, 0});
  two.insert(two.end(), 30, 0x22);
  DecodedPicture got = decode(FormatId::NewsMaster, two);
  EXPECT_TRUE(got.result.is_complete());
  ASSERT_EQ(got.bitmap.height, 70u);
  EXPECT_EQ(got.bitmap.line(69)[0], 0x22);
  EXPECT_EQ(got.bitmap.line(69)[1], 0x00);

  // 200 rows declared, three and a half given.
  std::vector<std::uint8_t> lying = {0, 200, 255, 0};
  lying.insert(lying.end(), 3 * 32 + 16, 0xAB);
  got = decode(FormatId::NewsMaster, lying);
  EXPECT_EQ(got.result.status, ReadStatus::EndedEarly);
  ASSERT_EQ(got.bitmap.height, 4u);
  EXPECT_EQ(got.bitmap.line(3)[15], 0xAB);
  EXPECT_EQ(got.bitmap.line(3)[16], 0x00);

  // A graphic header cut short.
  got = decode(FormatId::NewsMaster, {0, 1, 8, 0, 0xF0, 0, 0, 5});
  EXPECT_EQ(got.result.status, ReadStatus::EndedEarly);
  EXPECT_EQ(got.bitmap.height, 1u);

  // Graphics without end: the picture stops at 6000 lines.
  std::vector<std::uint8_t> many;
  for (int i = 0; i < 30; ++i) {
    many.insert(many.end(), {0, 255, 255, 0});
    many.insert(many.end(), 255 * 32, 0x3C);
    many.push_back(0);
  }
  got = decode(FormatId::NewsMaster, many);
  EXPECT_TRUE(got.result.is_complete());
  EXPECT_EQ(got.bitmap.height, 6000u);
}

}  // namespace
}  // namespace veldra::formats
