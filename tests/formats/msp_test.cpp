#include <gtest/gtest.h>

#include <cstring>

#include "formats/families/msp.h"
#include "formats/frame/bitmap.h"
#include "picture_files.h"

namespace veldra::formats {
namespace {

using test::decode_as;
using test::parse_pnm;
using test::read_fixture;

TEST(MspTest, VersionsOneAndTwoShowTheirPicture) {
  // Pillow wrote the version 1 files; the version 2 file is built by
  // tools/fixtures/msp.py and read back by Pillow there.
  struct Case {
    const char* file;
    const char* source;
    std::uint32_t width_bytes;
  };
  for (const Case& c : {Case{"pillow_v1.msp", "source.pbm", 8}, Case{"pillow_narrow.msp", "narrow.pbm", 8},
                        Case{"lins_v2.msp", "v2_source.pbm", 9}}) {
    SCOPED_TRACE(c.file);
    test::Pnm source = parse_pnm(read_fixture(std::string("formats/msp/") + c.source));
    DecodedPicture d = decode_as(FormatId::Msp, read_fixture(std::string("formats/msp/") + c.file));
    ASSERT_TRUE(d.result.is_complete()) << d.result.detail;
    EXPECT_EQ(d.info.size.width_bytes, c.width_bytes);
    EXPECT_EQ(d.info.size.pels(), source.width);
    EXPECT_EQ(d.bitmap.height, source.height);
    EXPECT_EQ(test::differing_pels(d.bitmap, 0, 0, source), 0u);
  }
}

std::vector<std::uint8_t> v2_file(std::uint16_t width, std::uint16_t height, const std::vector<std::uint16_t>& map,
                                  const std::vector<std::uint8_t>& rows) {
  std::vector<std::uint8_t> f(32, 0);
  std::memcpy(f.data(), "LinS", 4);
  put_le16(&f[4], width);
  put_le16(&f[6], height);
  for (std::uint16_t m : map) f.push_back(static_cast<std::uint8_t>(m)), f.push_back(static_cast<std::uint8_t>(m >> 8));
  f.insert(f.end(), rows.begin(), rows.end());
  return f;
}

TEST(MspTest, VersionTwoRowsThatLie) {
  // Row 0: a run of 200 bytes into a row of 2 and a literal past it; row 1
  // empty (white); row 2: a literal that claims more bytes than its row has.
  auto f = v2_file(16, 3, {5, 0, 3}, {0, 200, 0x5A, 3, 0x11, 2, 0x22, 0x33, 0x44});
  DecodedPicture d = decode_as(FormatId::Msp, f);
  EXPECT_TRUE(d.result.is_complete());
  EXPECT_EQ(d.bitmap.bytes, (std::vector<std::uint8_t>{0x5A, 0x5A, 0xFF, 0xFF, 0x22, 0x33}));
  // The map ends early; rows end early.
  EXPECT_EQ(decode_as(FormatId::Msp, v2_file(16, 3, {4}, {})).result.status, ReadStatus::EndedEarly);
  DecodedPicture shortrow = decode_as(FormatId::Msp, v2_file(16, 2, {2, 9}, {1, 0x0F, 1}));
  EXPECT_EQ(shortrow.result.status, ReadStatus::EndedEarly);
  EXPECT_EQ(shortrow.bitmap.bytes[0], 0x0F);
  // 65535 x 65535 over a few bytes.
  DecodedPicture huge = decode_as(FormatId::Msp, v2_file(0xFFFF, 0xFFFF, {0, 0}, {}));
  EXPECT_EQ(huge.result.status, ReadStatus::EndedEarly);
  EXPECT_EQ(huge.bitmap.bytes.size(), 0u);
}

TEST(MspTest, VersionOneSizesThatLie) {
  std::vector<std::uint8_t> f(32, 0);
  std::memcpy(f.data(), "DanM", 4);
  put_le16(&f[4], 0xFFFF);
  put_le16(&f[6], 0xFFFF);
  f.insert(f.end(), 10000, 0xAB);
  DecodedPicture d = decode_as(FormatId::Msp, f);
  EXPECT_EQ(d.result.status, ReadStatus::EndedEarly);
  EXPECT_EQ(d.info.size.width_bytes, 8192u);
  EXPECT_EQ(d.bitmap.height, 2u);
  // No size at all.
  put_le16(&f[4], 0);
  EXPECT_TRUE(decode_as(FormatId::Msp, f).result.refused_header());
}

TEST(MspTest, WrittenPicturesReadBackAndThroughPillow) {
  for (std::uint32_t width : {64u, 100u}) {
    SCOPED_TRACE(width);
    Bitmap picture = test::test_bitmap(width, 30);
    auto bytes = encode_bitmap(*make_msp_writer(), picture);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 4), "DanM");
    EXPECT_EQ(bytes->size(), 32 + 30 * ((width + 7) / 8));
    std::uint16_t sum = 0;
    for (int i = 0; i < 16; ++i) sum ^= le16(&(*bytes)[2 * i]);
    EXPECT_EQ(sum, 0);
    DecodedPicture d = decode_as(FormatId::Msp, *bytes);
    ASSERT_TRUE(d.result.is_complete());
    EXPECT_EQ(d.bitmap.bytes, picture.bytes);
    if (!test::have_program("/usr/bin/python3")) continue;
    // Pillow shows it as a PBM: black where the page is dark.
    auto pbm = test::run_other_program(
        "/usr/bin/python3 -c 'import sys; from PIL import Image; "
        "Image.open(sys.argv[1]).save(sys.stdout.buffer, \"PPM\")'",
        *bytes, ".msp");
    if (pbm.empty()) continue;  // no Pillow
    test::Pnm shown = parse_pnm(pbm);
    ASSERT_EQ(shown.width, width);
    EXPECT_EQ(test::differing_pels(picture, 0, 0, shown), 0u);
  }
}

}  // namespace
}  // namespace veldra::formats
