/*
 * Tests the ILBM reader in two ways. Fixtures made by ppmtoilbm are compared pel by pel with their
 * PBM and PPM sources. Files built by ilbm() probe ByteRun1 runs, chunk order, colour maps,
 * inversion and damaged headers. The PLANES setting chooses the layout: 4 keeps each plane as its
 * own line, and 1 lays the planes side by side in one wide row.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "formats/families/iff.h"
#include "formats/table/format_table.h"
#include "picture_files.h"

namespace veldra::formats {
namespace {

using test::read_fixture;

// A ReadSettings with only planes changed from its defaults.
ReadSettings planes_setting(int planes) {
  ReadSettings s;
  s.planes = planes;
  return s;
}

TEST(IffTest, OnePlaneFromNetpbm) {
  // ppmtoilbm, packed (ByteRun1) and stored; 61 pels wide rows are padded
  // to 8 bytes in the file. Colour 0 is black: a set bit is white.
  struct Case {
    const char* file;
    const char* source;
  };
  for (const Case& c : {Case{"one_plane.iff", "source.pbm"}, Case{"one_plane_raw.iff", "source.pbm"},
                        Case{"one_plane_narrow.iff", "narrow.pbm"}}) {
    SCOPED_TRACE(c.file);
    test::Pnm source = test::parse_pnm(read_fixture(std::string("formats/iff/") + c.source));
    DecodedPicture d = test::decode_as(FormatId::Iff, read_fixture(std::string("formats/iff/") + c.file));
    ASSERT_TRUE(d.result.is_complete()) << d.result.detail;
    EXPECT_EQ(d.info.size.width_bytes, (source.width + 7) / 8);
    EXPECT_EQ(d.info.size.pels(), source.width);
    EXPECT_EQ(d.bitmap.height, source.height);
    EXPECT_EQ(d.info.bits_per_pel, 1);
    // A one-plane picture gets a two-entry palette: black, then white.
    EXPECT_EQ(d.info.ega_palette, (std::vector<std::uint8_t>{0x00, 0x3F}));
    EXPECT_EQ(test::differing_pels(d.bitmap, 0, 0, source), 0u);
  }
}

TEST(IffTest, ThreePlanesFromNetpbmAsLinesAndSideBySide) {
  // ppmtoilbm over six colours: packed, stored, with a CAMG chunk before
  // the colour map, and with a mask plane.
  test::Pnm source = test::parse_pnm(read_fixture("formats/iff/colours.ppm"));
  for (const char* file : {"three_planes.iff", "three_planes_raw.iff", "three_planes_camg.iff", "three_planes_mask.iff"}) {
    for (int setting : {4, 1}) {
      SCOPED_TRACE(std::string(file) + " PLANES " + std::to_string(setting));
      FixedAnswers answers;
      DecodedPicture d = test::decode_as(FormatId::Iff, read_fixture(std::string("formats/iff/") + file), answers,
                                         planes_setting(setting));
      ASSERT_TRUE(d.result.is_complete()) << d.result.detail;
      ASSERT_EQ(d.info.colours.size(), 6u);
      EXPECT_EQ(d.info.ega_palette.size(), 6u);
      const std::uint32_t row_bytes = (source.width + 7) / 8;
      // At PLANES 4 the bitmap has three lines per picture row, one per plane. At PLANES 1 each
      // row is three planes wide and info.planes is left unset.
      if (setting == 4) {
        EXPECT_EQ(d.info.planes, 3);
        EXPECT_EQ(d.info.bits_per_pel, 3);
        EXPECT_EQ(d.info.size.width_bytes, row_bytes);
        ASSERT_EQ(d.bitmap.height, source.height * 3);
      } else {
        EXPECT_FALSE(d.info.planes.has_value());
        EXPECT_EQ(d.info.size.width_bytes, row_bytes * 3);
        ASSERT_EQ(d.bitmap.height, source.height);
      }
      std::size_t wrong = 0;
      for (std::uint32_t y = 0; y < source.height; ++y)
        for (std::uint32_t x = 0; x < source.width; ++x) {
          unsigned index = 0;
          // Rebuilds each colour index with plane p as bit p. At PLANES 4 plane p of row y is line
          // y*3+p. At PLANES 1 it starts at pel p*row_bytes*8; for a 61-pel width row_bytes is 8,
          // so plane 2 starts at pel 128.
          for (unsigned p = 0; p < 3; ++p) {
            const bool bit = setting == 4 ? d.bitmap.pel(x, y * 3 + p) : d.bitmap.pel(p * row_bytes * 8 + x, y);
            index |= (bit ? 1u : 0u) << p;
          }
          // An index beyond the colour map counts as a wrong pel rather than being read out of
          // range.
          if (index >= d.info.colours.size() || !(d.info.colours[index] == source.rgb(x, y))) ++wrong;
        }
      EXPECT_EQ(wrong, 0u);
    }
  }
}

// One IFF chunk: its id, written as given, and its data.
struct Chunk {
  std::string id;
  std::vector<std::uint8_t> data;
};

// Builds a FORM ILBM file. The FORM length is left at zero, and the 20-byte BMHD holds big-endian
// width at 0, height at 2, planes at 8, masking at 9 and compression at 10. Each chunk is written
// with a 4-byte big-endian length and a pad byte after odd-length data, and the file is padded
// with zeroes to at least kIffHeaderLength bytes.
std::vector<std::uint8_t> ilbm(std::uint16_t width, std::uint16_t height, std::uint8_t planes, std::uint8_t masking,
                               std::uint8_t compression, const std::vector<Chunk>& chunks) {
  auto be32_bytes = [](std::uint32_t v) {
    return std::vector<std::uint8_t>{static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                                     static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  };
  std::vector<std::uint8_t> f = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'I', 'L', 'B', 'M', 'B', 'M', 'H', 'D', 0, 0, 0, 20};
  std::vector<std::uint8_t> bmhd(20, 0);
  bmhd[0] = static_cast<std::uint8_t>(width >> 8);
  bmhd[1] = static_cast<std::uint8_t>(width);
  bmhd[2] = static_cast<std::uint8_t>(height >> 8);
  bmhd[3] = static_cast<std::uint8_t>(height);
  bmhd[8] = planes;
  bmhd[9] = masking;
  bmhd[10] = compression;
  f.insert(f.end(), bmhd.begin(), bmhd.end());
  for (const Chunk& c : chunks) {
    f.insert(f.end(), c.id.begin(), c.id.end());
    auto n = be32_bytes(static_cast<std::uint32_t>(c.data.size()));
    f.insert(f.end(), n.begin(), n.end());
    f.insert(f.end(), c.data.begin(), c.data.end());
    if (c.data.size() & 1) f.push_back(0);
  }
  while (f.size() < kIffHeaderLength) f.push_back(0);
  return f;
}

TEST(IffTest, RunsPastTheRowAndChunksAnywhere) {
  // 16 pels, 1 plane, ByteRun1: row 0 a repeat of 17 bytes (cut to 2), row 1
  // a literal of 6 (2 taken, 4 passed over), row 2 a no-op code and a
  // literal. An odd-length chunk with its pad byte stands before BODY.
  const std::vector<std::uint8_t> body = {0xF0, 0xAA, 0x05, 0x12, 0x34, 9, 9, 9, 9, 0x80, 0x01, 0x56, 0x78};
  auto f = ilbm(16, 3, 1, 0, 1, {{"DPI ", {1, 2, 3}}, {"BODY", body}});
  DecodedPicture d = test::decode_as(FormatId::Iff, f);
  ASSERT_TRUE(d.result.is_complete()) << d.result.detail;
  EXPECT_EQ(d.bitmap.bytes, (std::vector<std::uint8_t>{0xAA, 0xAA, 0x12, 0x34, 0x56, 0x78}));
  // No CMAP chunk, so there is no palette.
  EXPECT_TRUE(d.info.ega_palette.empty());
}

TEST(IffTest, LongColourMapsAndInvertedOnePlanePictures) {
  // 32 colours: the palette takes 16, the colours 32 (three planes shown);
  // one plane whose colour 0 is white is inverted.
  std::vector<std::uint8_t> map;
  // 32 entries, with red rising by 8 per entry.
  for (int i = 0; i < 32; ++i) map.insert(map.end(), {static_cast<std::uint8_t>(i * 8), 0, 0});
  // An 8-pel row is padded to 2 bytes per plane, so 1,0 2,0 3,0 are the three planes. Only the
  // first byte of each is kept, giving 1, 2, 3.
  DecodedPicture d = test::decode_as(FormatId::Iff, ilbm(8, 1, 3, 0, 0, {{"CMAP", map}, {"BODY", {1, 0, 2, 0, 3, 0}}}));
  ASSERT_TRUE(d.result.is_complete()) << d.result.detail;
  EXPECT_EQ(d.info.ega_palette.size(), 16u);
  EXPECT_EQ(d.info.colours.size(), 32u);
  EXPECT_EQ(d.bitmap.bytes, (std::vector<std::uint8_t>{1, 2, 3}));
  // Colour 0 is white, so the plane byte 0x0F is inverted to 0xF0. The pad byte is dropped.
  DecodedPicture w = test::decode_as(FormatId::Iff, ilbm(8, 1, 1, 0, 0, {{"CMAP", {255, 255, 255, 0, 0, 0}},
                                                                         {"BODY", {0x0F, 0}}}));
  EXPECT_EQ(w.bitmap.bytes, (std::vector<std::uint8_t>{0xF0}));
}

TEST(IffTest, DamagedFiles) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
  };
  auto tagless = ilbm(16, 1, 1, 0, 0, {{"BODY", {1, 2}}});
  // Byte 8 is the first letter of the ILBM tag.
  tagless[8] = 'X';
  auto short_bmhd = ilbm(16, 1, 1, 0, 0, {{"BODY", {1, 2}}});
  // Byte 19 is the low byte of the BMHD length, so the length becomes 18 instead of 20.
  short_bmhd[19] = 18;
  // Each file here must be refused at its header. These include 0 and 24 planes and compression 2.
  const std::vector<Case> refused = {
      {"no ILBM", tagless},
      {"BMHD length", short_bmhd},
      {"no planes", ilbm(16, 1, 0, 0, 0, {{"BODY", {1, 2}}})},
      {"24 planes", ilbm(16, 1, 24, 0, 0, {{"BODY", {1, 2}}})},
      {"vertical delta", ilbm(16, 1, 1, 0, 2, {{"BODY", {1, 2}}})},
      {"no BODY", ilbm(16, 1, 1, 0, 0, {{"CMAP", {0, 0, 0, 255, 255, 255}}, {"CAMG", {0, 0, 0, 4}}})},
      {"a chunk longer than the file", ilbm(16, 1, 1, 0, 0, {{"ANNO", std::vector<std::uint8_t>(40, 'x')}})},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    auto file = c.file;
    if (std::string(c.name) == "a chunk longer than the file") file[43] = 0xFF;
    EXPECT_TRUE(test::decode_as(FormatId::Iff, file).result.refused_header());
  }
  // A body cut short, and a huge picture over a few bytes of body.
  DecodedPicture cut = test::decode_as(FormatId::Iff, ilbm(16, 4, 1, 0, 1, {{"BODY", {0x01, 0x11, 0x22, 0xFF}}}));
  EXPECT_EQ(cut.result.status, ReadStatus::EndedEarly);
  EXPECT_EQ(cut.bitmap.height, 1u);
  // Each row is 8192 bytes per plane. The two 0x81 runs give 128 zeroes each, 256 in all, and that
  // never fills one row, so no bytes are kept.
  DecodedPicture huge = test::decode_as(FormatId::Iff, ilbm(65535, 65535, 8, 1, 1, {{"BODY", {0x81, 0x00, 0x81, 0x00}}}));
  EXPECT_EQ(huge.result.status, ReadStatus::EndedEarly);
  EXPECT_TRUE(huge.bitmap.bytes.empty());
}

}  // namespace
}  // namespace veldra::formats
