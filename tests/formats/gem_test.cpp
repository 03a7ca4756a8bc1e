/*
 * Checks the GEM IMG reader and writer. gem_file builds one-plane files by hand, and the fixtures
 * come from pbmtogem, a hand-built four-plane file and gemtopnm output. The page holds every GEM
 * bit inverted, so pictures are compared either with inverted PBM bytes or with ASSERT_NE on each
 * pel. The cases cover each packet kind, the two layouts the planes setting picks, hostile headers
 * and cut data, and a writer round trip that needs replication records. When netpbm is installed,
 * files written here are also read back by gemtopbm.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include <unistd.h>

#include "formats/families/gem.h"
#include "raster_fixtures.h"

namespace veldra::formats {
namespace {

using namespace rasters_test;

// A one-plane GEM file: header words, then the packets.
std::vector<std::uint8_t> gem_file(std::uint16_t pels, std::uint16_t lines, std::vector<std::uint8_t> packets,
                                   std::uint16_t pattern_length = 2, std::uint16_t planes = 1) {
  // Eight big-endian header words. The first must be 1 (HostileFiles gets a refusal by changing
  // it). The second is the header length in words, so packets start at byte 16. Then come planes,
  // pattern length, two words left at 85, width in pels and lines.
  const std::uint16_t words[8] = {1, 8, planes, pattern_length, 85, 85, pels, lines};
  std::vector<std::uint8_t> file;
  for (std::uint16_t w : words) {
    file.push_back(static_cast<std::uint8_t>(w >> 8));
    file.push_back(static_cast<std::uint8_t>(w));
  }
  file.insert(file.end(), packets.begin(), packets.end());
  return file;
}

TEST(GemTest, PbmtogemFileReadsAsItsSourceInverted) {
  // pbmtogem writes pattern length 1 and replication records for the blank
  // and the barred lines: taking two pattern bytes, or placing a repeated
  // line once, breaks every line after the first of them.
  std::vector<std::uint8_t> file = test::read_fixture("formats/gem/pbmtogem.img");
  Bitmap source = pbm_fixture("formats/gem/source.pbm");
  DecodedPicture got = decode(FormatId::GemImg, file);
  EXPECT_TRUE(got.result.is_complete()) << got.result.detail;
  EXPECT_EQ(got.info.size.width_bytes, 8u);
  EXPECT_EQ(got.info.size.pels(), 64u);
  ASSERT_EQ(got.bitmap.height, 48u);
  EXPECT_EQ(got.bitmap.bytes, inverted(source.bytes));
}

TEST(GemTest, WidthInPelsThatIsNotWholeBytes) {
  Bitmap source = pbm_fixture("formats/gem/odd.pbm");
  DecodedPicture got = decode(FormatId::GemImg, test::read_fixture("formats/gem/odd.img"));
  EXPECT_TRUE(got.result.is_complete());
  EXPECT_EQ(got.info.size.width_bytes, 8u);
  EXPECT_EQ(got.info.size.width_pels, 61u);
  ASSERT_EQ(got.bitmap.height, source.height);
  // 61 pels round up to 8 bytes; only those 61 are compared, since the pad pels in the last byte
  // are not part of the picture.
  for (std::uint32_t y = 0; y < source.height; ++y) {
    for (std::uint32_t x = 0; x < 61; ++x) ASSERT_NE(got.bitmap.pel(x, y), source.pel(x, y)) << x << "," << y;
  }
}

TEST(GemTest, FourPlanesSideBySideOrAsLines) {
  // The hand-built file has a nine-word header; its extra word is passed over.
  std::vector<std::uint8_t> file = test::read_fixture("formats/gem/planes4.img");
  Bitmap planes = pbm_fixture("formats/gem/planes4.pbm");

  // Planes setting 1 lays the four 4-byte planes of each line side by side, 16 bytes wide; setting
  // 4 gives each plane its own 4-byte line, 64 lines in all, and reports the planes along with a
  // palette.
  DecodedPicture side = decode(FormatId::GemImg, file, ReadSettings{1});
  EXPECT_TRUE(side.result.is_complete()) << side.result.detail;
  EXPECT_EQ(side.info.size.width_bytes, 16u);
  EXPECT_EQ(side.info.size.height, 16u);
  EXPECT_FALSE(side.info.planes.has_value());
  EXPECT_TRUE(side.info.ega_palette.empty());
  EXPECT_EQ(side.bitmap.bytes, inverted(planes.bytes));

  DecodedPicture lines = decode(FormatId::GemImg, file, ReadSettings{4});
  EXPECT_TRUE(lines.result.is_complete());
  EXPECT_EQ(lines.info.size.width_bytes, 4u);
  EXPECT_EQ(lines.info.size.height, 64u);
  EXPECT_EQ(lines.info.planes, 4);
  const std::vector<std::uint8_t> greys = {0x00, 0x07, 0x38, 0x3F, 0x00, 0x07, 0x38, 0x3F,
                                           0x00, 0x07, 0x38, 0x3F, 0x00, 0x07, 0x38, 0x3F};
  EXPECT_EQ(lines.info.ega_palette, greys);
  // Four 4-byte plane lines in a row are the same byte sequence as one 16-byte line, so both
  // layouts must hold identical bytes.
  EXPECT_EQ(lines.bitmap.bytes, side.bitmap.bytes);
}

TEST(GemTest, FourPlanesAgreeWithGemtopnm) {
  // gemtopnm shows each combination of plane bits as one colour: the colour
  // of every pel must follow from the planes our reader gives.
  DecodedPicture got = decode(FormatId::GemImg, test::read_fixture("formats/gem/planes4.img"), ReadSettings{1});
  std::vector<std::uint8_t> ppm = test::read_fixture("formats/gem/planes4.ppm");
  const std::string head = "P6\n32 16\n3\n";
  // 11 bytes: P6, 32 by 16 pels and a maxval of 3, each ending in a newline.
  ASSERT_EQ(std::string(ppm.begin(), ppm.begin() + 11), head);
  std::map<int, std::vector<std::uint8_t>> colour_of;
  for (std::uint32_t y = 0; y < 16; ++y) {
    for (std::uint32_t x = 0; x < 32; ++x) {
      int index = 0;
      // Plane p of pel x sits 32p pels to the right in the side-by-side layout; a clear page bit
      // is a GEM 1 and gives bit p of the index.
      for (std::uint32_t p = 0; p < 4; ++p) index |= (got.bitmap.pel(32 * p + x, y) ? 0 : 1) << p;  // GEM 1 = set
      const std::uint8_t* rgb = &ppm[head.size() + 3 * (32 * y + x)];
      std::vector<std::uint8_t> colour(rgb, rgb + 3);
      // emplace keeps the first colour seen for each index, so every later pel with that index
      // must show the same colour.
      auto [it, fresh] = colour_of.emplace(index, colour);
      ASSERT_EQ(it->second, colour) << "pel " << x << "," << y;
    }
  }
  EXPECT_GE(colour_of.size(), 12u);
  // Different colour bits (planes 0 to 2) give different colours.
  for (auto& [a, ca] : colour_of) {
    for (auto& [b, cb] : colour_of) {
      // Plane 3 is left out, so indexes that differ only there may share a colour.
      if ((a & 7) != (b & 7)) {
        EXPECT_NE(ca, cb) << a << " " << b;
      }
    }
  }
}

TEST(GemTest, PacketsOfEveryKind) {
  struct Case {
    const char* what;
    std::uint16_t pels, lines, pattern_length;
    std::vector<std::uint8_t> packets;
    std::vector<std::uint8_t> page;  // as the page holds it (inverted)
  };
  // As the cases read: a byte with low bits n is a run of n bytes, set when the high bit is on
  // (0x02 gives page FF FF, 0x82 gives 00 00). 0x80 n is a bit string of n bytes. 00 n is n
  // repeats of the pattern, which is one byte long for pattern length 1 and two for 0 or 2. 00 00
  // FF c repeats the following line c times, with 0 still standing once.
  const Case cases[] = {
      {"solid runs", 32, 1, 2, {0x02, 0x82}, {0xFF, 0xFF, 0x00, 0x00}},
      {"bit string", 16, 1, 2, {0x80, 0x02, 0x0F, 0x3C}, {0xF0, 0xC3}},
      {"two-byte pattern", 48, 1, 2, {0x00, 0x03, 0x12, 0x34}, {0xED, 0xCB, 0xED, 0xCB, 0xED, 0xCB}},
      {"one-byte pattern", 48, 1, 1, {0x00, 0x06, 0x12}, {0xED, 0xED, 0xED, 0xED, 0xED, 0xED}},
      {"no pattern length: two", 32, 1, 0, {0x00, 0x02, 0x12, 0x34}, {0xED, 0xCB, 0xED, 0xCB}},
      {"replication repeats the next line", 8, 4, 2,
       {0x00, 0x00, 0xFF, 0x03, 0x80, 0x01, 0x0F, 0x80, 0x01, 0x55}, {0xF0, 0xF0, 0xF0, 0xAA}},
      {"replication of 0 stands once", 8, 2, 1, {0x00, 0x00, 0xFF, 0x00, 0x01, 0x81}, {0xFF, 0x00}},
      {"replication past the picture", 8, 2, 2, {0x00, 0x00, 0xFF, 0x09, 0x81}, {0x00, 0x00}},
      {"empty pattern run", 8, 1, 1, {0x00, 0x00, 0x77, 0x81}, {0x00}},
      {"runs past the row are cut", 16, 2, 2, {0x85, 0x80, 0x03, 0x01, 0x02, 0x03, 0x02}, {0x00, 0x00, 0xFE, 0xFD}},
      {"pattern past the row", 24, 2, 2, {0x00, 0x05, 0xAB, 0xCD, 0x03}, {0x54, 0x32, 0x54, 0xFF, 0xFF, 0xFF}},
  };
  // Past the end of a row, the rest of a run, string or pattern is dropped rather than carried on.
  // In the 24-pel case the ten pattern bytes fill only three (AB CD AB), and the 0x03 run then
  // clears the whole second row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedPicture got = decode(FormatId::GemImg, gem_file(c.pels, c.lines, c.packets, c.pattern_length));
    EXPECT_TRUE(got.result.is_complete()) << got.result.detail;
    EXPECT_EQ(got.bitmap.bytes, c.page);
  }
}

TEST(GemTest, HostileFiles) {
  // Not GEM, no planes, too many planes: refused.
  auto bad = gem_file(8, 1, {0x81});
  // Low byte of the first word: version 2 instead of 1.
  bad[1] = 2;
  EXPECT_TRUE(decode(FormatId::GemImg, bad).result.refused_header());
  EXPECT_TRUE(decode(FormatId::GemImg, gem_file(8, 1, {0x81}, 2, 0)).result.refused_header());
  EXPECT_TRUE(decode(FormatId::GemImg, gem_file(8, 1, {0x81}, 2, 1000)).result.refused_header());

  // 65535 x 65535 over a few bytes: what arrived, and no more.
  DecodedPicture huge = decode(FormatId::GemImg, gem_file(65535, 65535, {0x00, 0x00, 0xFF, 0xFF, 0x04}));
  // The replication record's line is a clear run of 4 bytes, then the data ends; that line never
  // completes, so none of its 255 repeats may appear.
  EXPECT_EQ(huge.result.status, ReadStatus::EndedEarly);
  EXPECT_EQ(huge.bitmap.height, 1u);  // 4 bytes of the first line, then the data end
  // 65535 pels round up to 8192 bytes; the page holds one such line, not the 65535 lines, about
  // 537 million bytes, that the header claims.
  EXPECT_EQ(huge.bitmap.bytes.size(), 8192u);
  EXPECT_EQ(huge.bitmap.bytes[3], 0xFF);
  EXPECT_EQ(huge.bitmap.bytes[4], 0x00);

  // Cut inside a bit string and inside a pattern: the line so far stays.
  for (auto packets : {std::vector<std::uint8_t>{0x81, 0x80, 0x05, 0x00}, std::vector<std::uint8_t>{0x00, 0x02, 0x11}}) {
    // The first list cuts a 5-byte bit string after one byte, the second a pattern after one of
    // its two bytes; a part line may or may not be kept, hence at most one line.
    DecodedPicture cut = decode(FormatId::GemImg, gem_file(48, 3, packets));
    EXPECT_EQ(cut.result.status, ReadStatus::EndedEarly);
    EXPECT_LE(cut.bitmap.height, 1u);
  }
  // A header longer than the file.
  auto long_header = gem_file(8, 1, {});
  // Low byte of the header-length word: 200 words, far beyond the 16 bytes present.
  long_header[3] = 200;
  EXPECT_TRUE(decode(FormatId::GemImg, long_header).result.refused_header());
}

TEST(GemTest, WriterRoundTripWithReplicationAndPatterns) {
  Bitmap b = scrambled(11, 600, 7);
  // Long stretches of equal lines (over 255), solid and patterned lines.
  for (std::uint32_t y = 10; y < 400; ++y) std::memcpy(b.line(y), b.line(9), 11);
  // The lines above, 9 through 399, are equal, 391 of them, more than one count byte of at most
  // 255 can cover; these alternate solid lines so that no two neighbours are equal.
  for (std::uint32_t y = 400; y < 420; ++y) std::memset(b.line(y), y % 2 ? 0xFF : 0x00, 11);
  for (std::uint32_t y = 420; y < 430; ++y) {
    // A two-byte pattern runs across each line, C3 then 5A.
    for (std::uint32_t x = 0; x < 11; ++x) b.line(y)[x] = x % 2 ? 0x5A : 0xC3;
  }
  std::vector<std::uint8_t> file = encode(FormatId::GemImg, b);
  EXPECT_LT(file.size(), b.bytes.size());
  bool replication = false;
  // Searches past the 16-byte header for 00 00 FF, the start of a replication record.
  for (std::size_t i = 16; i + 2 < file.size(); ++i) replication |= file[i] == 0 && file[i + 1] == 0 && file[i + 2] == 0xFF;
  EXPECT_TRUE(replication);
  DecodedPicture back = decode(FormatId::GemImg, file);
  EXPECT_TRUE(back.result.is_complete()) << back.result.detail;
  EXPECT_EQ(back.info.size.pels(), 88u);
  EXPECT_EQ(back.bitmap.bytes, b.bytes);
}

// netpbm reads our files as the picture we wrote (where netpbm is installed).
TEST(GemTest, WriterFilesReadByGemtopbm) {
  const std::filesystem::path tool = "/usr/bin/gemtopbm";
  if (!std::filesystem::exists(tool)) GTEST_SKIP() << "netpbm's gemtopbm is not installed";
  Bitmap b = scrambled(9, 70, 3);
  // 67 of the 72 pels that 9 bytes hold; the last 5 are padding and must not count as picture.
  b.width_pels = 67;
  for (std::uint32_t y = 20; y < 50; ++y) std::memcpy(b.line(y), b.line(19), 9);
  for (std::uint32_t y = 50; y < 60; ++y) std::memset(b.line(y), 0xA5, 9);
  std::vector<std::uint8_t> file = encode(FormatId::GemImg, b);
  // The process id keeps concurrent runs from sharing a directory.
  auto dir = std::filesystem::temp_directory_path() / ("veldra_gem_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The scope closes the stream, so the file is flushed before the tool reads it.
    std::ofstream out(dir / "w.img", std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  std::string command = tool.string() + " " + (dir / "w.img").string() + " > " + (dir / "w.pbm").string() + " 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(dir / "w.pbm", std::ios::binary);
  Bitmap pbm = parse_pbm({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  // Removed before the ASSERTs below, which return early on failure and would otherwise leave the
  // directory behind.
  std::filesystem::remove_all(dir);
  ASSERT_EQ(pbm.width_pels, 67u);
  ASSERT_EQ(pbm.height, 70u);
  for (std::uint32_t y = 0; y < 70; ++y) {
    // Every pel must come back inverted, the same relation the reader tests find between pages and
    // PBM sources.
    for (std::uint32_t x = 0; x < 67; ++x) ASSERT_NE(pbm.pel(x, y), b.pel(x, y)) << x << "," << y;
  }
}

}  // namespace
}  // namespace veldra::formats
