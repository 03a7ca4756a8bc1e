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
  file[1] = 3;  // no such resolution
  EXPECT_TRUE(decode(FormatId::Degas, file).result.refused_header());
  file[1] = 0;
  file[0] = 0x80;  // compressed, but the packets give too little
  file[34] = 0x80;
  file.resize(40);
  EXPECT_TRUE(decode(FormatId::Degas, file).result.refused_header());
  file[0] = 0;
  file.resize(34 + 16000);  // half a screen
  EXPECT_TRUE(decode(FormatId::Degas, file).result.refused_header());
  file.resize(33);
  EXPECT_TRUE(decode(FormatId::Degas, file).result.refused_header());
}

// The compressed form of a screen as DEGAS Elite writes it: each plane of
// each screen line on its own (all of line 0's plane 0, then its plane 1,
// ...), PackBits over the whole, here with runs for repeats of three or more.
std::vector<std::uint8_t> compressed(const std::vector<std::uint8_t>& picture, int planes) {
  std::vector<std::uint8_t> file(picture.begin(), picture.begin() + 34);
  file[0] |= 0x80;
  const std::size_t plane_bytes = 160 / static_cast<std::size_t>(planes);
  std::vector<std::uint8_t> lines;
  for (std::size_t y = 0; y < 200; ++y)
    for (int k = 0; k < planes; ++k)
      for (std::size_t i = 0; i < plane_bytes; ++i)
        lines.push_back(picture[34 + y * 160 + (i / 2) * 2 * static_cast<std::size_t>(planes) + 2 * static_cast<std::size_t>(k) + (i & 1)]);
  for (std::size_t at = 0; at < lines.size();) {
    std::size_t run = 1;
    while (at + run < lines.size() && run < 128 && lines[at + run] == lines[at]) ++run;
    if (run >= 3) {
      file.push_back(static_cast<std::uint8_t>(257 - run));
      file.push_back(lines[at]);
      at += run;
      continue;
    }
    std::size_t n = 1;
    while (at + n < lines.size() && n < 128 &&
           !(at + n + 2 < lines.size() && lines[at + n] == lines[at + n + 1] && lines[at + n] == lines[at + n + 2]))
      ++n;
    file.push_back(static_cast<std::uint8_t>(n - 1));
    file.insert(file.end(), lines.begin() + static_cast<std::ptrdiff_t>(at), lines.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  }
  return file;
}

TEST(DegasTest, CompressedScreensReadAsTheirUncompressedForm) {
  const auto pi1 = test::read_fixture("formats/degas/ppmtopi1.pi1");
  std::vector<std::uint8_t> pi2 = pi1;
  pi2[1] = 1;  // the same screen words read at medium resolution
  std::vector<std::uint8_t> pi3 = pi1;
  pi3[1] = 2;
  const struct {
    const char* name;
    const std::vector<std::uint8_t>& plain;
    int planes;
  } cases[] = {{"PC1", pi1, 4}, {"PC2", pi2, 2}, {"PC3", pi3, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto packed = compressed(c.plain, c.planes);
    ASSERT_LT(packed.size(), c.plain.size());
    const DecodedPicture want = decode(FormatId::Degas, c.plain);
    const DecodedPicture got = decode(FormatId::Degas, packed);
    ASSERT_TRUE(want.result.is_complete());
    ASSERT_TRUE(got.result.is_complete()) << got.result.detail;
    EXPECT_EQ(got.bitmap.bytes, want.bitmap.bytes);
    EXPECT_EQ(got.info.colours, want.info.colours);
  }
}

TEST(DegasTest, HighResolutionIsOnePlanePrintedBlack) {
  std::vector<std::uint8_t> file(34 + 32000, 0);
  file[1] = 2;
  file[34] = 0x80;            // the first pel of the screen printed
  file[34 + 32000 - 1] = 0x01;  // and the last
  const DecodedPicture got = decode(FormatId::Degas, file);
  ASSERT_TRUE(got.result.is_complete());
  EXPECT_EQ(got.bitmap.width_bytes, 80u);
  EXPECT_EQ(got.bitmap.height, 400u);
  EXPECT_EQ(got.bitmap.bytes[0], 0x7F);  // a set bit is white on the page
  EXPECT_EQ(got.bitmap.bytes[1], 0xFF);
  EXPECT_EQ(got.bitmap.bytes.back(), 0xFE);
}

TEST(DegasTest, AsDrawnWithColoursTheScreenHasItsOwnResolution) {
  const auto pi1 = test::read_fixture("formats/degas/ppmtopi1.pi1");
  ReadSettings settings;
  settings.size = ReadSize::AsDrawn;
  settings.planes = 4;
  const DecodedPicture drawn = decode(FormatId::Degas, pi1, settings);
  const DecodedPicture page = decode(FormatId::Degas, pi1);
  ASSERT_TRUE(drawn.result.is_complete());
  EXPECT_EQ(drawn.bitmap.size().pels(), 320u);
  EXPECT_EQ(drawn.bitmap.height, 800u);  // 200 lines of 4 planes
  EXPECT_EQ(drawn.info.planes, 4);
  for (int y = 0; y < 200; y += 7)
    for (int x = 0; x < 320; x += 3) {
      int index = 0;
      for (int k = 0; k < 4; ++k) index |= drawn.bitmap.pel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(4 * y + k)) << k;
      ASSERT_EQ(index, packed_index(page.bitmap, 4, x, y)) << x << "," << y;
    }
  // Read as stored (the FILE leaves), the planes setting changes nothing.
  settings.size = ReadSize::AsStored;
  EXPECT_EQ(decode(FormatId::Degas, pi1, settings).bitmap.bytes, page.bitmap.bytes);
}

}  // namespace
}  // namespace veldra::formats
