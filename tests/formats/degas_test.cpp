#include <gtest/gtest.h>

#include <vector>

#include "formats/families/degas.h"
#include "raster_fixtures.h"

namespace veldra::formats {
namespace {

using namespace rasters_test;

// The colour index of screen pel (x, y) as the reader packs it: each screen
// line of 160 bytes fills two page lines of 80.
int packed_index(const Bitmap& page, int bits, int x, int y) {
  const int per_byte = 8 / bits;
  const int line_pels = 640 / bits;  // pels of one page line
  const std::uint8_t byte = page.line(static_cast<std::uint32_t>(2 * y + x / line_pels))[(x % line_pels) / per_byte];
  const int shift = 8 - bits * (1 + x % per_byte);
  return (byte >> shift) & ((1 << bits) - 1);
}

TEST(DegasTest, PpmtopiOneLowResolutionReadsWholeScreen) {
  // The colours follow the formula in tools/fixtures/degas.py; ppmtopi1 chose
  // the palette order, read here from the file's palette words (0x0RGB).
  std::vector<std::uint8_t> file = test::read_fixture("formats/degas/ppmtopi1.pi1");
  auto colour_number = [](int x, int y) { return ((x / 16) + 3 * (y / 10) + ((x * y) >> 7)) & 15; };
  int index_of[16];
  for (int i = 0; i < 16; ++i) {
    const int word = ((i & 3) * 2) << 8 | (((i >> 2) & 3) * 2) << 4 | (7 - (i & 3));
    index_of[i] = -1;
    for (int p = 0; p < 16; ++p) {
      if (be16(&file[2 + 2 * p]) == word) index_of[i] = p;
    }
    ASSERT_GE(index_of[i], 0) << i;
  }
  DecodedPicture got = decode(FormatId::Degas, file);
  EXPECT_TRUE(got.result.is_complete()) << got.result.detail;
  EXPECT_EQ(got.info.size.width_bytes, 80u);
  ASSERT_EQ(got.bitmap.height, 400u);
  EXPECT_EQ(got.info.bits_per_pel, 4);
  ASSERT_EQ(got.info.colours.size(), 16u);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      ASSERT_EQ(packed_index(got.bitmap, 4, x, y), index_of[colour_number(x, y)]) << x << "," << y;
    }
  }
  // The 16th palette word lies past the 32-byte header row.
  const int last = index_of[15];
  EXPECT_EQ(last, 15);
  EXPECT_EQ(got.info.colours[static_cast<std::size_t>(last)], (Rgb{218, 218, 145}));
}

TEST(DegasTest, MediumResolutionTwoPlanes) {
  // Plane words chosen per screen line and group; pel x takes bit 15 - x % 16
  // of the group's words, plane 1 the high bit of its index.
  std::vector<std::uint8_t> file(34 + 32000, 0);
  file[1] = 1;
  auto plane_word = [](int y, int g, int p) {
    return static_cast<std::uint16_t>((y * 40503u + g * 977u + p * 0x9E37u) ^ (y << p));
  };
  for (int y = 0; y < 200; ++y) {
    for (int g = 0; g < 40; ++g) {
      for (int p = 0; p < 2; ++p) {
        std::uint16_t w = plane_word(y, g, p);
        std::size_t at = 34 + 160 * static_cast<std::size_t>(y) + 4 * static_cast<std::size_t>(g) + 2 * p;
        file[at] = static_cast<std::uint8_t>(w >> 8);
        file[at + 1] = static_cast<std::uint8_t>(w);
      }
    }
  }
  DecodedPicture got = decode(FormatId::Degas, file);
  EXPECT_TRUE(got.result.is_complete());
  ASSERT_EQ(got.bitmap.height, 400u);
  EXPECT_EQ(got.info.bits_per_pel, 2);
  EXPECT_EQ(got.info.colours.size(), 4u);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      const int bit = 15 - x % 16;
      const int want = ((plane_word(y, x / 16, 1) >> bit) & 1) << 1 | ((plane_word(y, x / 16, 0) >> bit) & 1);
      ASSERT_EQ(packed_index(got.bitmap, 2, x, y), want) << x << "," << y;
    }
  }
}

TEST(DegasTest, RefusedHeaders) {
  std::vector<std::uint8_t> file(34 + 32000, 0);
  file[1] = 2;  // high resolution, as pbmtopi3 writes it
  EXPECT_TRUE(decode(FormatId::Degas, file).result.refused_header());
  file[1] = 0;
  file.resize(34 + 16000);  // half a screen
  EXPECT_TRUE(decode(FormatId::Degas, file).result.refused_header());
  file.resize(33);
  EXPECT_TRUE(decode(FormatId::Degas, file).result.refused_header());
}

}  // namespace
}  // namespace veldra::formats
