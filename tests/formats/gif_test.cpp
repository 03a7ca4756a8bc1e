/*
 * Checks the GIF reader, which spreads each colour index over as many page lines as the index has
 * bits: bit k of picture row y goes on page line y*bits+k. Files from several other programs are
 * compared pel by pel with their PPM sources, through the colour table. make_gif and codes build
 * small GIF87a files around hand-made LZW code streams to reach the decoder's edge cases. Further
 * tests cover EGA palette values, when the planes count is reported, malformed and truncated
 * files, and interlaced row order. The table row gives a reader but no writer.
 */
#include "formats/families/gif.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "../support/fixtures.h"
#include "formats/frame/bitmap.h"
#include "formats/table/format_table.h"
#include "lzw_codes.h"

namespace veldra::formats {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Ppm {
  std::uint32_t width = 0, height = 0;
  std::vector<Rgb> pels;
};

Ppm read_ppm(const std::string& fixture) {
  Bytes bytes = test::read_fixture(fixture);
  std::string text(bytes.begin(), bytes.end());
  std::istringstream in(text);
  std::string magic;
  int maxval = 0;
  Ppm ppm;
  in >> magic >> ppm.width >> ppm.height >> maxval;
  EXPECT_EQ(magic, "P6");
  EXPECT_EQ(maxval, 255);
  // After maxval the stream stands on the single whitespace byte before the binary data; +1 steps
  // over it.
  std::size_t start = static_cast<std::size_t>(in.tellg()) + 1;
  for (std::size_t i = 0; i < std::size_t{ppm.width} * ppm.height; ++i) {
    // at() on the last byte of the pel throws on a short fixture instead of reading past the end;
    // the pointer then steps back two.
    const std::uint8_t* p = &bytes.at(start + 3 * i + 2) - 2;
    ppm.pels.push_back(Rgb{p[0], p[1], p[2]});
  }
  return ppm;
}

DecodedPicture decode(const Bytes& bytes, int planes_setting = 1) {
  auto reader = make_gif_reader();
  MemorySource source(bytes);
  FixedAnswers answers;
  ReadSettings settings;
  settings.planes = planes_setting;
  return decode_to_bitmap(*reader, kGifHeaderLength, source, answers, settings);
}

// The colour index of pel x of picture row y: bit k from page line y*b + k.
unsigned index_at(const Bitmap& bitmap, int bits, std::uint32_t x, std::uint32_t y) {
  unsigned index = 0;
  for (int k = 0; k < bits; ++k) index |= unsigned{bitmap.pel(x, y * bits + k)} << k;
  return index;
}

// A GIF87a around hand-made image data: a global table of 2^bits grey
// entries, one image, the code stream cut into sub-blocks of up to 255.
Bytes make_gif(std::uint16_t width, std::uint16_t height, int bits, int code_size, const Bytes& data,
               bool end_blocks = true) {
  // Width and height are little-endian; the flags byte 0x80 | (bits - 1) announces a global table
  // of 2^bits entries; background index and aspect are 0.
  Bytes f = {'G', 'I', 'F', '8', '7', 'a', static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
             static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8),
             static_cast<std::uint8_t>(0x80 | (bits - 1)), 0, 0};
  // Greys spread evenly: bits 1 gives 0 and 255, bits 2 gives 0, 85, 170 and 255.
  for (int i = 0; i < (1 << bits); ++i) f.insert(f.end(), 3, static_cast<std::uint8_t>(i * 255 / ((1 << bits) - 1)));
  // The image descriptor starts at offset 13 + 3 * 2^bits: separator 0x2C, position 0,0, the same
  // size, flags 0 (no local table, not interlaced), then the LZW minimum code size.
  f.insert(f.end(), {0x2C, 0, 0, 0, 0, static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
                     static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8), 0,
                     static_cast<std::uint8_t>(code_size)});
  // Each sub-block is a length byte and up to 255 data bytes, so 600 bytes would go as 255, 255
  // and 90.
  for (std::size_t at = 0; at < data.size(); at += 255) {
    std::size_t n = std::min<std::size_t>(255, data.size() - at);
    f.push_back(static_cast<std::uint8_t>(n));
    f.insert(f.end(), data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  if (end_blocks) f.insert(f.end(), {0, 0x3B});
  return f;
}

Bytes codes(int code_size, std::initializer_list<unsigned> list) {
  test::LzwCodeWriter w(code_size);
  for (unsigned c : list) w.code(c);
  return w.finish();
}

TEST(GifTest, RowRegistered) {
  const FormatRow* row = find_format(FormatId::Gif);
  ASSERT_NE(row, nullptr);
  // The default extension is upper case and the name lower case; the 13 header bytes are the
  // 6-byte signature plus the 7-byte screen descriptor.
  EXPECT_EQ(row->extension, "GIF");
  EXPECT_EQ(row->name, "gif");
  EXPECT_EQ(row->header_length, 13u);
  EXPECT_NE(row->make_reader, nullptr);
  EXPECT_EQ(row->make_writer, nullptr);
}

TEST(GifTest, FilesFromOtherProgramsGiveTheirPicturesAsPlanes) {
  struct Case {
    const char* gif;
    const char* source;
    int bits;
  };
  const Case cases[] = {
      {"im_2.gif", "two.ppm", 1},            // ImageMagick, 2 colours
      {"im_6.gif", "six.ppm", 3},            // 6 colours in a table of 8
      {"im_16.gif", "sixteen.ppm", 4},
      {"im_16_interlaced.gif", "sixteen.ppm", 4},
      {"im_6_89a.gif", "six.ppm", 3},        // graphic control and comment first
      {"pbm_2.gif", "two.ppm", 1},           // netpbm ppmtogif
      {"pbm_6_interlaced.gif", "six.ppm", 3},
      {"pbm_16_89a.gif", "sixteen.ppm", 4},  // comment, graphic control (transparency)
      {"pil_6.gif", "six.ppm", 3},           // Pillow
      {"pil_16_interlaced.gif", "sixteen.ppm", 4},
      {"pil_192.gif", "many.ppm", 8},        // eight page lines a row
      {"gb_local_interlaced.gif", "six.ppm", 3},  // giflib: extensions, local table, interlaced
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gif);
    Ppm ppm = read_ppm(std::string("formats/gif/") + c.source);
    DecodedPicture d = decode(test::read_fixture(std::string("formats/gif/") + c.gif));
    ASSERT_TRUE(d.result.is_complete()) << d.result.detail;
    EXPECT_EQ(d.info.bits_per_pel, c.bits);
    EXPECT_EQ(d.info.size.width_pels, ppm.width);
    EXPECT_EQ(d.info.size.width_bytes, (ppm.width + 7) / 8);
    // Each picture row takes bits page lines, so 16 colours (4 bits) make the page four times as
    // tall as the picture.
    EXPECT_EQ(d.info.size.height, ppm.height * static_cast<std::uint32_t>(c.bits));
    ASSERT_EQ(d.bitmap.height, ppm.height * static_cast<std::uint32_t>(c.bits));
    ASSERT_EQ(d.info.colours.size(), std::size_t{1} << c.bits);
    // The EGA palette covers at most the first 16 colours: pil_192 has 256 table entries but only
    // 16 palette values.
    ASSERT_EQ(d.info.ega_palette.size(), std::min<std::size_t>(16, d.info.colours.size()));
    for (std::size_t i = 0; i < d.info.ega_palette.size(); ++i)
      EXPECT_EQ(d.info.ega_palette[i], ega_palette_value(d.info.colours[i]));
    EXPECT_FALSE(d.info.planes.has_value());  // the PLANES setting is 1
    int wrong = 0;
    for (std::uint32_t y = 0; y < ppm.height; ++y) {
      for (std::uint32_t x = 0; x < ppm.width; ++x) {
        unsigned index = index_at(d.bitmap, c.bits, x, y);
        // Pels are compared as colours through the table; wrong++ < 5 reports at most five bad
        // pels while still counting all of them.
        if (!(d.info.colours.at(index) == ppm.pels[std::size_t{y} * ppm.width + x]) && wrong++ < 5)
          ADD_FAILURE() << "pel " << x << "," << y << " index " << index;
      }
      // Pels right of the picture in its last byte stay clear.
      for (std::uint32_t x = ppm.width; x < d.bitmap.width_bytes * 8; ++x) {
        for (int k = 0; k < c.bits; ++k) EXPECT_FALSE(d.bitmap.pel(x, y * c.bits + k));
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(GifTest, KnownPaletteGivesTheEgaValues) {
  // The local table of the gifbuild file: the first six EGA colours, then two others.
  DecodedPicture d = decode(test::read_fixture("formats/gif/gb_local_interlaced.gif"));
  ASSERT_TRUE(d.result.is_complete());
  // 170 has top bits 10, which give the primary bit only: blue 0x01,
  // green 0x02, red 0x04.
  const std::vector<std::uint8_t> want = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05};
  ASSERT_EQ(d.info.ega_palette.size(), 8u);
  EXPECT_EQ(std::vector<std::uint8_t>(d.info.ega_palette.begin(), d.info.ega_palette.begin() + 6), want);
  EXPECT_EQ(d.info.colours[7], (Rgb{4, 5, 6}));
}

TEST(GifTest, PlanesSettingReportedForColourPictures) {
  Bytes sixteen = test::read_fixture("formats/gif/im_16.gif");
  Bytes two = test::read_fixture("formats/gif/im_2.gif");
  // Only these three combinations are pinned: 16 colours with setting 4 reports 4, setting 1
  // reports nothing, and 2 colours reports nothing even with setting 4.
  EXPECT_EQ(decode(sixteen, 4).info.planes, 4);
  EXPECT_FALSE(decode(sixteen, 1).info.planes.has_value());
  EXPECT_FALSE(decode(two, 4).info.planes.has_value());
}

TEST(GifTest, CodeOfTheEntryBeingDefined) {
  // 1, then 6 (the next free code) = 1 1.
  DecodedPicture d = decode(make_gif(3, 1, 1, 2, codes(2, {4, 1, 6, 5})));
  ASSERT_TRUE(d.result.is_complete()) << d.result.detail;
  // Code size 2 gives roots 0-3, clear 4 and end 5; three pels of index 1 set the top three bits,
  // giving 0xE0.
  EXPECT_EQ(d.bitmap.bytes, (Bytes{0xE0}));
}

TEST(GifTest, StreamWithoutLeadingClearAndIndexesBeyondThePalette) {
  // Two colours, code size 2: index 3 carries bit 0 (only b bits count),
  // index 2 none.
  DecodedPicture d = decode(make_gif(4, 1, 1, 2, codes(2, {3, 2, 3, 1, 5})));
  ASSERT_TRUE(d.result.is_complete()) << d.result.detail;
  // Indexes 3, 2, 3, 1 give pels 1, 0, 1, 1, so the high nibble is 1011, 0xB0; no clear code comes
  // before the first colour.
  EXPECT_EQ(d.bitmap.bytes, (Bytes{0xB0}));
}

TEST(GifTest, MorePelsThanThePictureHolds) {
  // Eight colours for a 2 by 2 picture: the rows take 1 0 and 1 1 (0x80, 0xC0), the last four are
  // dropped, and the read still completes.
  DecodedPicture d = decode(make_gif(2, 2, 1, 2, codes(2, {4, 1, 0, 1, 1, 0, 1, 1, 1, 5})));
  ASSERT_TRUE(d.result.is_complete()) << d.result.detail;
  EXPECT_EQ(d.bitmap.bytes, (Bytes{0x80, 0xC0}));
}

TEST(GifTest, FullTableWithoutClearGoesOnWithoutNewEntries) {
  // Code size 2 (roots 0-3): single colours until the table holds 4096
  // entries and 200 more, then the last entry made, then the end code.
  test::LzwCodeWriter w(2);
  w.code(4);
  Bytes want;
  // Codes 6 to 4095 make 4090 entries, one for each code after the first, so 4091 colours fill the
  // table and the 200 after them add nothing.
  const unsigned count = (4096 - 6) + 1 + 200;
  for (unsigned i = 0; i < count; ++i) {
    // Colours stay within 0 to 2, so each code is a root.
    unsigned c = (i + i / 5) % 3;
    w.code(c);
    want.push_back(static_cast<std::uint8_t>(c));
  }
  ASSERT_EQ(w.next, 4096u);
  // Entry 4095 was made by the 4091st code, from the 4090th colour and the first of the 4091st:
  // want[4089] and want[4090].
  w.code(4095);  // made from the 4090th and 4091st colours
  want.push_back(want[4089]);
  want.push_back(want[4090]);
  w.code(5);
  const auto width = static_cast<std::uint16_t>(want.size());
  // 4293 pels in one row of 2 bits, hence two page lines.
  DecodedPicture d = decode(make_gif(width, 1, 2, 2, w.finish()));
  ASSERT_TRUE(d.result.is_complete()) << d.result.detail;
  ASSERT_EQ(d.bitmap.height, 2u);
  for (std::uint32_t x = 0; x < width; ++x) ASSERT_EQ(index_at(d.bitmap, 2, x, 0), want[x]) << x;
}

TEST(GifTest, MalformedImages) {
  struct Case {
    const char* what;
    Bytes file;
    ReadStatus status;
    std::uint32_t lines;  // page lines that arrive
  };
  Bytes good = make_gif(2, 3, 1, 2, codes(2, {4, 1, 0, 1, 1, 0, 1, 5}));
  // 13 header bytes and a 2-entry table of 6 bytes, then the trailer with no image.
  Bytes trailer_only = Bytes(good.begin(), good.begin() + 13 + 6);
  trailer_only.push_back(0x3B);
  Bytes unknown_block = Bytes(good.begin(), good.begin() + 13 + 6);
  unknown_block.push_back(0x99);
  Bytes bad_extension = Bytes(good.begin(), good.begin() + 13 + 6);
  // A comment extension whose sub-block claims 10 bytes but holds only one.
  bad_extension.insert(bad_extension.end(), {0x21, 0xFE, 10, 'x'});
  Bytes not_gif = good;
  not_gif[1] = 'X';
  // Offsets in good are 13 header, 6 table and 10 descriptor bytes, with the code size at 29, the
  // block length at 30 and data from 31. The cuts at 15, 23, 29, 32 and 33 therefore fall in the
  // table, in the descriptor, before the code size, and after one and two data bytes. With code
  // size 3, 8 is clear, 9 is end and 10 the next free code, so 13 comes after one full row.
  const Case cases[] = {
      {"a good one", good, ReadStatus::Complete, 3},
      {"code size 9", make_gif(2, 3, 1, 9, codes(8, {256, 1, 257})), ReadStatus::HeaderRefused, 0},
      {"code size 13", make_gif(2, 3, 1, 13, {0xFF, 0xFF}), ReadStatus::HeaderRefused, 0},
      {"code size 0", make_gif(2, 3, 1, 0, {0x00}), ReadStatus::HeaderRefused, 0},
      {"code beyond the next free one", make_gif(2, 3, 1, 3, codes(3, {8, 1, 0, 13, 1, 9})), ReadStatus::EndedEarly, 1},
      {"string code right after a clear", make_gif(2, 3, 1, 2, codes(2, {4, 6, 5})), ReadStatus::EndedEarly, 0},
      {"data cut after one byte", Bytes(good.begin(), good.begin() + 32), ReadStatus::EndedEarly, 0},
      {"data cut after two bytes", Bytes(good.begin(), good.begin() + 33), ReadStatus::EndedEarly, 2},
      {"data ends with no end code", make_gif(2, 3, 1, 2, codes(2, {4, 1, 0, 1, 1})), ReadStatus::EndedEarly, 2},
      {"cut in the colour table", Bytes(good.begin(), good.begin() + 15), ReadStatus::HeaderRefused, 0},
      {"cut in the image descriptor", Bytes(good.begin(), good.begin() + 23), ReadStatus::HeaderRefused, 0},
      {"cut before the code size", Bytes(good.begin(), good.begin() + 29), ReadStatus::HeaderRefused, 0},
      {"only a trailer", trailer_only, ReadStatus::HeaderRefused, 0},
      {"an unknown block", unknown_block, ReadStatus::HeaderRefused, 0},
      {"cut in an extension", bad_extension, ReadStatus::HeaderRefused, 0},
      {"not GIF", not_gif, ReadStatus::HeaderRefused, 0},
      {"zero width", make_gif(0, 3, 1, 2, codes(2, {4, 1, 5})), ReadStatus::Complete, 0},
      {"zero height", make_gif(5, 0, 1, 2, codes(2, {4, 1, 5})), ReadStatus::Complete, 0},
      {"huge size, tiny body", make_gif(65535, 65535, 4, 4, codes(4, {16, 1, 2, 18, 17})), ReadStatus::EndedEarly, 0},
      {"no data at all", make_gif(8, 8, 1, 2, {}), ReadStatus::EndedEarly, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedPicture d = decode(c.file);
    EXPECT_EQ(d.result.status, c.status) << d.result.detail;
    EXPECT_EQ(d.bitmap.height, c.lines);
    // No case, even 65535 by 65535, may produce more than 64 KiB of page.
    EXPECT_LE(d.bitmap.bytes.size(), 65536u);
  }
}

TEST(GifTest, TruncatedFileKeepsTheRowsDecoded) {
  Bytes whole = test::read_fixture("formats/gif/im_16.gif");
  Ppm ppm = read_ppm("formats/gif/sixteen.ppm");
  DecodedPicture full = decode(whole);
  ASSERT_TRUE(full.result.is_complete());
  Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * 2 / 3));
  DecodedPicture d = decode(cut);
  EXPECT_EQ(d.result.status, ReadStatus::EndedEarly);
  ASSERT_GT(d.bitmap.height, 4u);
  ASSERT_LT(d.bitmap.height, ppm.height * 4);
  EXPECT_EQ(d.bitmap.height % 4, 0u);  // whole rows only
  // What did arrive must equal the start of the full decode.
  EXPECT_TRUE(std::equal(d.bitmap.bytes.begin(), d.bitmap.bytes.end(), full.bitmap.bytes.begin()));
}

TEST(GifTest, InterlacedRowsAreTakenInDisplayOrder) {
  // Nine rows of one pel, stored in interlaced order: rows 0, 8 | 4 | 2, 6 |
  // 1, 3, 5, 7. The stored colours are the display row numbers' low bit.
  Bytes data = codes(2, {4, 0, 0, 0, 0, 0, 1, 1, 1, 1, 5});
  // Stored order 0,8,4,2,6,1,3,5,7 -> colours 0,0,0,0,0,1,1,1,1: odd rows lit.
  Bytes f = make_gif(1, 9, 1, 2, data);
  // Byte 9 of the descriptor, after the separator, position and size, is its flags byte; 0x40 sets
  // interlace.
  f[13 + 6 + 9] = 0x40;  // interlace flag in the image descriptor
  DecodedPicture d = decode(f);
  ASSERT_TRUE(d.result.is_complete()) << d.result.detail;
  ASSERT_EQ(d.bitmap.height, 9u);
  for (std::uint32_t y = 0; y < 9; ++y) EXPECT_EQ(d.bitmap.pel(0, y), y % 2 == 1) << y;
}

}  // namespace
}  // namespace veldra::formats
