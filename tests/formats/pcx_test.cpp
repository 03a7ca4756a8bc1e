/*
 * Checks the PCX and DCX readers and the PCX writer against pictures whose content is known from
 * elsewhere. Fixtures written by other programs are decoded through decode_as and compared pel by
 * pel with netpbm pictures read by parse_pnm. pcx_header builds 128-byte headers by hand, so
 * single fields can be varied to test refusal, runs that cross rows, and inversion chosen from the
 * palette. PageAnswer stands in for the user when a DCX file holds several pages and counts how
 * often it is asked. Written files are read back, and also read through pcxtoppm when that program
 * is installed.
 */
#include <gtest/gtest.h>

#include <array>

#include "formats/families/pcx.h"
#include "formats/frame/bitmap.h"
#include "picture_files.h"

namespace veldra::formats {
namespace {

using test::decode_as;
using test::parse_pnm;
using test::read_fixture;

// Answers the page question with a fixed string, where nullopt plays the part of Esc, and refuses
// to load past a bad header. asked records every page question, so tests can require exactly one
// question or none.
class PageAnswer final : public Questions {
 public:
  explicit PageAnswer(std::optional<std::string> page) : m_page(std::move(page)) {}
  bool load_despite_bad_header() override { return false; }
  std::optional<std::string> page_number() override {
    ++asked;
    return m_page;
  }
  int asked = 0;

 private:
  std::optional<std::string> m_page;
};

TEST(PcxTest, OneBitFilesOfOtherProgramsShowTheirPicture) {
  // Pillow writes version 2 with a palette of zeros; netpbm version 5 with
  // black, white; ImageMagick version 5 with white, black (and its bits the
  // other way round, so that it is inverted to show the same picture).
  struct Case {
    const char* file;
    const char* source;
    std::uint32_t pels;
  };
  for (const Case& c : {Case{"pillow_v2.pcx", "source.pbm", 64}, Case{"netpbm_v5.pcx", "source.pbm", 64},
                        Case{"magick_white_black.pcx", "source.pbm", 64},
                        Case{"netpbm_narrow.pcx", "narrow.pbm", 61}}) {
    SCOPED_TRACE(c.file);
    test::Pnm source = parse_pnm(read_fixture(std::string("formats/pcx/") + c.source));
    DecodedPicture d = decode_as(FormatId::Pcx, read_fixture(std::string("formats/pcx/") + c.file));
    ASSERT_TRUE(d.result.is_complete()) << d.result.detail;
    // All four fixtures use 8 bytes a line; the narrow one declares only 61 of those 64 pels.
    EXPECT_EQ(d.info.size.width_bytes, 8u);
    EXPECT_EQ(d.info.size.pels(), c.pels);
    EXPECT_EQ(d.info.size.height, 48u);
    // A one-bit picture reports no plane count.
    EXPECT_FALSE(d.info.planes.has_value());
    EXPECT_EQ(test::differing_pels(d.bitmap, 0, 0, source), 0u);
  }
}

// Colour index of pel x in row y of a planar picture whose planes lie at
// `plane_at(p)` (line, byte offset).
template <typename PlaneAt>
int colour_index(const Bitmap& b, std::uint32_t x, PlaneAt plane_at) {
  // Builds the index from bit x of each plane, with plane p giving bit p and pel 0 in the top bit
  // of its byte: for x = 10 it reads byte offset + 1 and shifts by 7 - 2 = 5.
  int index = 0;
  for (int p = 0; p < 4; ++p) {
    auto [line, offset] = plane_at(p);
    index |= ((b.line(line)[offset + x / 8] >> (7 - x % 8)) & 1) << p;
  }
  return index;
}

TEST(PcxTest, SixteenColoursWithPlanesOneAndFour) {
  test::Pnm source = parse_pnm(read_fixture("formats/pcx/colour16.ppm"));
  std::vector<std::uint8_t> file = read_fixture("formats/pcx/netpbm_16.pcx");
  // Bytes per line of one plane, read little-endian at header offset 66, the same field pcx_header
  // writes.
  const std::uint32_t line_bytes = le16(&file[66]);

  // PLANES 1: the four planes side by side in one page line.
  ReadSettings one;
  one.planes = 1;
  FixedAnswers answers;
  DecodedPicture side = decode_as(FormatId::Pcx, file, answers, one);
  ASSERT_TRUE(side.result.is_complete());
  // Four planes laid side by side make the page line four times the stored line.
  EXPECT_EQ(side.info.size.width_bytes, 4 * line_bytes);
  EXPECT_EQ(side.info.size.height, 16u);
  EXPECT_FALSE(side.info.planes.has_value());
  ASSERT_EQ(side.info.colours.size(), 16u);

  // PLANES 4: four page lines per row, the palette reported.
  ReadSettings four;
  four.planes = 4;
  DecodedPicture stacked = decode_as(FormatId::Pcx, file, answers, four);
  ASSERT_TRUE(stacked.result.is_complete());
  EXPECT_EQ(stacked.info.size.width_bytes, line_bytes);
  EXPECT_EQ(stacked.info.size.pels(), 32u);
  // Sixteen rows of four planes each become 64 page lines.
  EXPECT_EQ(stacked.info.size.height, 64u);
  EXPECT_EQ(stacked.info.planes, 4);
  EXPECT_EQ(stacked.info.bits_per_pel, 4);
  ASSERT_EQ(stacked.info.colours.size(), 16u);
  ASSERT_EQ(stacked.info.ega_palette.size(), 16u);
  // Each EGA palette entry must be the value derived from the colour at the same index.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(stacked.info.ega_palette[i], ega_palette_value(stacked.info.colours[i]));

  for (std::uint32_t y = 0; y < 16; ++y) {
    for (std::uint32_t x = 0; x < 32; ++x) {
      int a = colour_index(side.bitmap, x, [&](int p) { return std::pair{y, p * line_bytes}; });
      int b = colour_index(stacked.bitmap, x, [&](int p) { return std::pair{4 * y + p, 0u}; });
      ASSERT_EQ(a, b);
      ASSERT_EQ(stacked.info.colours[b], source.rgb(x, y)) << x << "," << y;
    }
  }
}

// Fills the PCX fields: 0x0A marker, version 5, encoding 1 (runs) and the bits per pel. xmax and
// ymax are set with xmin and ymin left at zero, so the picture is xmax + 1 pels by ymax + 1 lines.
// The plane count goes at 65 and the bytes per plane line at 66.
std::vector<std::uint8_t> pcx_header(std::uint8_t bits, std::uint8_t planes, std::uint16_t line_bytes,
                                     std::uint16_t xmax, std::uint16_t ymax) {
  std::vector<std::uint8_t> h(128, 0);
  h[0] = 0x0A;
  h[1] = 5;
  h[2] = 1;
  h[3] = bits;
  put_le16(&h[8], xmax);
  put_le16(&h[10], ymax);
  h[65] = planes;
  put_le16(&h[66], line_bytes);
  // Palette entry 0 (bytes 16 to 18) stays black and entry 1 becomes white, an order that leaves
  // the bits as stored.
  h[19] = h[20] = h[21] = 0xFF;
  return h;
}

TEST(PcxTest, HeadersItDoesNotTake) {
  std::vector<std::uint8_t> body(64, 0x11);
  struct Case {
    const char* why;
    std::vector<std::uint8_t> header;
  };
  std::vector<Case> cases = {
      {"eight bits", pcx_header(8, 1, 16, 15, 3)},
      {"true colour", pcx_header(8, 3, 16, 15, 3)},
      {"two bits", pcx_header(2, 1, 4, 15, 3)},
      {"four bits", pcx_header(4, 1, 8, 15, 3)},
      {"no bytes per line", pcx_header(1, 1, 0, 15, 3)},
      {"bottom above top", [] {
         auto h = pcx_header(1, 1, 2, 15, 3);
         // Offset 6 is the top line, set to 9, below the bottom at 3.
         put_le16(&h[6], 9);
         return h;
       }()},
      {"not ZSoft", [] {
         auto h = pcx_header(1, 1, 2, 15, 3);
         h[0] = 0x0B;
         return h;
       }()},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Each header gets a 64-byte body, so the refusal comes from the header and not from missing
    // data.
    c.header.insert(c.header.end(), body.begin(), body.end());
    EXPECT_TRUE(decode_as(FormatId::Pcx, c.header).result.refused_header());
  }
}

TEST(PcxTest, RunsCrossRowsButNeverThePictureEnd) {
  // 2 bytes a line, 3 lines: one run of 5, then a run of 63 that would go far
  // past the picture.
  auto file = pcx_header(1, 1, 2, 15, 2);
  for (std::uint8_t b : {0xC5, 0x0F, 0xFF, 0xAA}) file.push_back(b);
  DecodedPicture d = decode_as(FormatId::Pcx, file);
  ASSERT_TRUE(d.result.is_complete());
  EXPECT_EQ(d.bitmap.bytes, (std::vector<std::uint8_t>{0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0xAA}));

  // A width the bytes per line cannot hold is read as the lines store it.
  auto narrow = pcx_header(1, 1, 1, 639, 1);
  // 640 pels would need 80 bytes, but each line stores 1, so two lines of one byte are read and
  // 0x56 is left over; bytes below 0xC0 are taken as they are.
  for (std::uint8_t b : {0x12, 0x34, 0x56}) narrow.push_back(b);
  DecodedPicture n = decode_as(FormatId::Pcx, narrow);
  EXPECT_TRUE(n.result.is_complete());
  EXPECT_EQ(n.info.size.width_bytes, 1u);
  EXPECT_EQ(n.info.size.pels(), 8u);
  EXPECT_EQ(n.bitmap.bytes, (std::vector<std::uint8_t>{0x12, 0x34}));

  // A huge picture over a few bytes: what came, and no more memory.
  auto huge = pcx_header(1, 4, 0xFFFF, 0xFFFF, 0xFFFF);
  // Ten runs of 63 give 630 bytes against a declared 65,535 bytes a line. The read ends early, and
  // the bitmap holds a single line of that width, not the declared picture.
  for (int i = 0; i < 10; ++i) huge.push_back(0xFF), huge.push_back(0x77);
  ReadSettings four;
  four.planes = 4;
  FixedAnswers answers;
  DecodedPicture h = decode_as(FormatId::Pcx, huge, answers, four);
  EXPECT_EQ(h.result.status, ReadStatus::EndedEarly);
  EXPECT_EQ(h.bitmap.height, 1u);
  EXPECT_EQ(h.bitmap.bytes.size(), 0xFFFFu);

  // Cut off inside a run.
  auto cut = pcx_header(1, 1, 2, 15, 2);
  // A run count with no byte after it to repeat.
  cut.push_back(0xC3);
  EXPECT_EQ(decode_as(FormatId::Pcx, cut).result.status, ReadStatus::EndedEarly);
}

// In these cases the stored run of two 0x3C is inverted to 0xC3 when palette entry 0 is lighter
// than entry 1; equal entries or a darker first entry leave the bits as stored.
TEST(PcxTest, PaletteOrderDecidesTheInversion) {
  struct Case {
    std::array<std::uint8_t, 6> entries;
    std::uint8_t shown;
  };
  for (const Case& c : {Case{{0, 0, 0, 255, 255, 255}, 0x3C}, Case{{0, 0, 0, 0, 0, 0}, 0x3C},
                        Case{{255, 255, 255, 0, 0, 0}, 0xC3}, Case{{200, 200, 200, 10, 10, 10}, 0xC3},
                        Case{{0, 0, 170, 255, 255, 85}, 0x3C}}) {
    // One line of 16 pels, 2 bytes, filled by the run 0xC2 0x3C.
    auto file = pcx_header(1, 1, 2, 15, 0);
    // Palette entries 0 and 1 start at header offset 16.
    std::copy(c.entries.begin(), c.entries.end(), file.begin() + 16);
    file.push_back(0xC2);
    file.push_back(0x3C);
    DecodedPicture d = decode_as(FormatId::Pcx, file);
    ASSERT_EQ(d.bitmap.bytes.size(), 2u);
    EXPECT_EQ(d.bitmap.bytes[0], c.shown);
  }
}

TEST(DcxTest, OnePageIsReadWithoutAQuestion) {
  // ImageMagick's table is 4,100 bytes long; the page lies after it.
  test::Pnm source = parse_pnm(read_fixture("formats/pcx/source.pbm"));
  // The answer is ready, but a one-page file must not ask for it.
  PageAnswer answer(std::string("1"));
  DecodedPicture d = decode_as(FormatId::Dcx, read_fixture("formats/pcx/magick_one.dcx"), answer);
  ASSERT_TRUE(d.result.is_complete()) << d.result.detail;
  EXPECT_EQ(answer.asked, 0);
  EXPECT_EQ(test::differing_pels(d.bitmap, 0, 0, source), 0u);
}

TEST(DcxTest, TwoPagesAskForThePage) {
  std::vector<std::uint8_t> file = read_fixture("formats/pcx/magick_two.dcx");
  struct Case {
    std::optional<std::string> typed;
    const char* source;  // nullptr: refused
  };
  // Leading digits give the page, so "2x" and "002" both mean page 2. Zero, numbers past the two
  // pages, an empty answer and Esc are refused, each after exactly one question.
  for (const Case& c : {Case{"1", "source.pbm"}, Case{"2", "page2.pbm"}, Case{"2x", "page2.pbm"},
                        Case{"002", "page2.pbm"}, Case{"0", nullptr}, Case{"3", nullptr}, Case{"", nullptr},
                        Case{"64", nullptr}, Case{"999", nullptr}, Case{std::nullopt, nullptr}}) {
    SCOPED_TRACE(c.typed.value_or("Esc"));
    PageAnswer answer(c.typed);
    DecodedPicture d = decode_as(FormatId::Dcx, file, answer);
    EXPECT_EQ(answer.asked, 1);
    if (!c.source) {
      EXPECT_TRUE(d.result.refused_header());
      continue;
    }
    ASSERT_TRUE(d.result.is_complete()) << d.result.detail;
    test::Pnm source = parse_pnm(read_fixture(std::string("formats/pcx/") + c.source));
    EXPECT_EQ(d.info.size.pels(), source.width);
    EXPECT_EQ(test::differing_pels(d.bitmap, 0, 0, source), 0u);
  }
}

TEST(DcxTest, TablesThatLie) {
  // Page 1 past the end of the file; no page at all; a page header cut short.
  std::vector<std::uint8_t> file(300, 0);
  // The first table entry, at offset 4, points to 100000, past the 300-byte file.
  put_le32(&file[4], 100000);
  EXPECT_TRUE(decode_as(FormatId::Dcx, file).result.refused_header());
  // A table of zeros names no page at all.
  std::vector<std::uint8_t> empty(256, 0);
  EXPECT_TRUE(decode_as(FormatId::Dcx, empty).result.refused_header());
  // A page at 250 leaves 50 bytes, fewer than a 128-byte PCX header.
  put_le32(&file[4], 250);
  EXPECT_TRUE(decode_as(FormatId::Dcx, file).result.refused_header());
}

TEST(PcxTest, WrittenPicturesReadBackAndThroughNetpbm) {
  for (std::uint32_t width : {64u, 61u, 17u}) {
    SCOPED_TRACE(width);
    Bitmap picture = test::test_bitmap(width, 40);
    auto bytes = encode_bitmap(*make_pcx_writer(), picture);
    ASSERT_TRUE(bytes);
    // Written files are version 5 with an even number of bytes per line, checked at widths of 8
    // bytes (64 and 61 pels) and 3 bytes (17 pels).
    EXPECT_EQ((*bytes)[1], 5);
    EXPECT_EQ(le16(&(*bytes)[66]) % 2, 0);
    DecodedPicture d = decode_as(FormatId::Pcx, *bytes);
    ASSERT_TRUE(d.result.is_complete());
    EXPECT_EQ(d.info.size.pels(), width);
    for (std::uint32_t y = 0; y < 40; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) ASSERT_EQ(d.bitmap.pel(x, y), picture.pel(x, y));
    }
    // The netpbm check runs only where pcxtoppm is installed at this path; otherwise the round
    // trip alone is tested.
    if (!test::have_program("/usr/bin/pcxtoppm")) continue;
    auto shown = test::run_other_program("pcxtoppm", *bytes, ".pcx");
    ASSERT_FALSE(shown.empty());
    test::Pnm ppm = parse_pnm(shown);
    ASSERT_EQ(ppm.width, width);
    ASSERT_EQ(ppm.height, 40u);
    for (std::uint32_t y = 0; y < 40; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        // A lit pel of the bitmap must come out white in pcxtoppm's picture.
        Rgb want = picture.pel(x, y) ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
        ASSERT_EQ(ppm.rgb(x, y), want) << x << "," << y;
      }
    }
  }
  // A bitmap with no size is not written.
  EXPECT_FALSE(encode_bitmap(*make_pcx_writer(), Bitmap{}).has_value());
}

}  // namespace
}  // namespace veldra::formats
