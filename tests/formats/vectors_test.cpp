#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formats/families/lotus.h"
#include "formats/frame/bitmap_drawing.h"
#include "formats/table/format_table.h"
#include "picture_files.h"
#include "recording_surface.h"

namespace veldra::formats {
namespace {

using test::read_fixture;
using Line = test::RecordingSurface::Line;

ReadSettings window(std::uint32_t left_byte, std::uint32_t top, std::uint32_t width_bytes, std::uint32_t height) {
  ReadSettings s;
  s.window.left_byte = left_byte;
  s.window.top_line = top;
  s.window.width_bytes = width_bytes;
  s.window.height_lines = height;
  return s;
}

DecodedPicture draw(FormatId id, const std::vector<std::uint8_t>& file, core::DrawingSurface& surface,
                    const ReadSettings& settings) {
  const FormatRow* row = find_format(id);
  auto reader = row->make_reader();
  FixedAnswers answers;
  MemorySource source(file);
  return decode_to_bitmap(*reader, row->header_length, source, answers, settings, &surface);
}

TEST(LotusPicTest, PointsLandInTheWindow) {
  // A 1024-pel-wide page, 2000 lines: the square region is 1024 lines.
  const ReadSettings page = window(0, 0, 128, 2000);
  EXPECT_EQ(lotus_point(page, 3199, 0), (core::PagePoint{1023, 1024}));
  EXPECT_EQ(lotus_point(page, 0, 2310), (core::PagePoint{0, 1}));
  EXPECT_EQ(lotus_point(page, 1600, 1155), (core::PagePoint{512, 1024 - 1155 * 1024 / 2311}));
  // A window shorter than it is wide: h is its height; it starts at its corner.
  EXPECT_EQ(lotus_point(window(4, 10, 64, 300), 3199, 0), (core::PagePoint{32 + 511, 310}));
}

TEST(LotusPicTest, FrameDrawnWithoutTextOrColour) {
  // tools/fixtures/vectors.py: move, the bottom edge, colour, text, ignored
  // commands, a polyline of two points, one of one, then count 0.
  test::RecordingSurface surface;
  const ReadSettings page = window(0, 0, 128, 2000);
  DecodedPicture d = draw(FormatId::LotusPic, read_fixture("formats/vectors/frame.pic"), surface, page);
  ASSERT_TRUE(d.result.is_complete()) << d.result.detail;
  const core::PagePoint bl{0, 1024}, br{1023, 1024}, tr{1023, 1}, tl{0, 1};
  EXPECT_EQ(surface.lines, (std::vector<Line>{{bl, br}, {br, tr}, {tr, tl}, {tl, bl}}));
  EXPECT_TRUE(surface.glyphs.empty());
}

TEST(LotusPicTest, StartsAtTheDefaultPointAndStopsOnDamage) {
  std::vector<std::uint8_t> head = read_fixture("formats/vectors/frame.pic");
  head.resize(kLotusHeaderLength);
  const ReadSettings page = window(0, 0, 128, 2000);
  auto with = [&](std::vector<std::uint8_t> body) {
    std::vector<std::uint8_t> f = head;
    f.insert(f.end(), body.begin(), body.end());
    return f;
  };
  // A line before any move starts at (0, 768); 0x60 ends the picture.
  test::RecordingSurface s1;
  EXPECT_TRUE(draw(FormatId::LotusPic, with({0xA2, 0x0C, 0x80, 0x00, 0x00, 0x60, 0xA2, 0, 0, 0, 0}), s1, page)
                  .result.is_complete());
  EXPECT_EQ(s1.lines, (std::vector<Line>{{lotus_point(page, 0, 768), lotus_point(page, 3200, 0)}}));
  // A polyline cut short, a text without its end, a file without an end.
  for (const auto& body : {std::vector<std::uint8_t>{0x30, 200, 0, 1, 0, 2, 0},
                           std::vector<std::uint8_t>{0xA8, 1, 'a', 'b'}, std::vector<std::uint8_t>{0xA0, 0, 1, 0, 1}}) {
    test::RecordingSurface s;
    EXPECT_EQ(draw(FormatId::LotusPic, with(body), s, page).result.status, ReadStatus::EndedEarly);
    EXPECT_LE(s.lines.size(), 1u);
  }
  // A wrong header byte refuses the file.
  auto bad = with({0x60});
  bad[16] = 0x07;
  test::RecordingSurface s2;
  EXPECT_TRUE(draw(FormatId::LotusPic, bad, s2, page).result.refused_header());
}

TEST(SlideTest, RecordsOfEveryKind) {
  // tools/fixtures/vectors.py: high X 639, high Y 479; into a window from
  // byte 1, line 7.
  test::RecordingSurface surface;
  DecodedPicture d = draw(FormatId::Slide, read_fixture("formats/vectors/shapes.sld"), surface, window(1, 7, 100, 900));
  ASSERT_TRUE(d.result.is_complete()) << d.result.detail;
  EXPECT_EQ(d.info.size.width_bytes, 79u);  // 639 / 8
  EXPECT_EQ(d.info.size.height, 479u);
  auto at = [](int x, int y) { return core::PagePoint{8 + x, 7 + 479 - y}; };
  EXPECT_EQ(surface.lines, (std::vector<Line>{
                               {at(10, 20), at(100, 20)},
                               {at(15, 25), at(30, 25)},
                               // common endpoint dx = -1, dy = 2 from the last point (15, 25)
                               {at(14, 27), at(15, 25)},
                               {at(639, 479), at(600, 440)},
                           }));
}

TEST(SlideTest, DamagedSlides) {
  std::vector<std::uint8_t> file = read_fixture("formats/vectors/shapes.sld");
  const ReadSettings page = window(0, 0, 128, 1000);
  // Cut inside the first vector: nothing drawn, ended early.
  std::vector<std::uint8_t> cut(file.begin(), file.begin() + 35);
  test::RecordingSurface s1;
  EXPECT_EQ(draw(FormatId::Slide, cut, s1, page).result.status, ReadStatus::EndedEarly);
  EXPECT_TRUE(s1.lines.empty());
  // An older header (level 1) with its three extra bytes missing is refused.
  std::vector<std::uint8_t> old(file.begin(), file.begin() + 32);
  old[18] = 1;
  test::RecordingSurface s2;
  EXPECT_TRUE(draw(FormatId::Slide, old, s2, page).result.refused_header());
  // A bad signature is refused.
  file[3] = 'x';
  test::RecordingSurface s3;
  EXPECT_TRUE(draw(FormatId::Slide, file, s3, page).result.refused_header());
}

TEST(SlideTest, DrawnIntoABitmapWithThePageWalk) {
  // The converter's surface: each line one pel wide, its from point not laid.
  Bitmap page;
  page.width_bytes = 128;
  page.height = 600;
  page.bytes.assign(128u * 600u, 0);
  std::vector<std::uint8_t> font(1 + 256 * 8, 0);
  font[0] = 8;
  BitmapDrawing surface(page, font);
  draw(FormatId::Slide, read_fixture("formats/vectors/shapes.sld"), surface, window(0, 0, 128, 600));
  EXPECT_EQ(surface.lines_drawn(), 4u);
  const std::uint32_t y20 = 479 - 20;
  EXPECT_FALSE(page.pel(10, y20));  // from
  EXPECT_TRUE(page.pel(11, y20));
  EXPECT_TRUE(page.pel(100, y20));  // to
  EXPECT_FALSE(page.pel(101, y20));
  EXPECT_TRUE(page.pel(600, 479 - 440));  // the corner line: its to point laid,
  EXPECT_TRUE(page.pel(639, 1));  // (the walk steps across, then up: its last dot is beside the from point)
  EXPECT_FALSE(page.pel(639, 0));  // its from point not
}

TEST(PostScriptTest, HexImagesFromOtherPrograms) {
  // netpbm's pnmtops (a set bit is white in PostScript, as on the page) and
  // a hand-made file with comments, CR LF and rows broken up.
  struct Case {
    const char* file;
    const char* source;
  };
  for (const Case& c : {Case{"pnmtops.ps", "source.pbm"}, Case{"pnmtops_narrow.ps", "narrow.pbm"},
                        Case{"handmade.ps", "source.pbm"}}) {
    SCOPED_TRACE(c.file);
    test::Pnm source = test::parse_pnm(read_fixture(std::string("formats/vectors/") + c.source));
    DecodedPicture d = test::decode_as(FormatId::PostScript, read_fixture(std::string("formats/vectors/") + c.file));
    ASSERT_TRUE(d.result.is_complete()) << d.result.detail;
    EXPECT_EQ(d.info.size.pels(), source.width);
    EXPECT_EQ(d.info.size.width_bytes, (source.width + 7) / 8);
    EXPECT_EQ(d.bitmap.height, source.height);
    EXPECT_EQ(test::differing_pels(d.bitmap, 0, 0, source), 0u);
  }
}

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

TEST(PostScriptTest, HeadersThatAreRefusedAndBodiesThatEnd) {
  for (const char* text : {
           "%!\nscale 64 48\n",                  // no image
           "%!\n% scale 64 48\nimage\nFF\n",     // scale only in a comment
           "%!\nscale 10000 48\nimage\nFF\n",    // a width of five digits
           "%!\nscale image\n",                  // no size
           "%?\nscale 8 1\nimage\nFF\n",         // not PostScript
           "%!",                                 // nothing after the first bytes
       }) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(test::decode_as(FormatId::PostScript, bytes_of(text)).result.refused_header());
  }
  // "image" more than ten lines after "scale" is not found.
  std::string far = "%!\nscale 16 2\n";
  for (int i = 0; i < 12; ++i) far += "x\n";
  EXPECT_TRUE(test::decode_as(FormatId::PostScript, bytes_of(far + "image\nFFFF\n")).result.refused_header());
  // A body shorter than the picture ends early with what it had; an odd
  // digit at the end is dropped.
  DecodedPicture d = test::decode_as(FormatId::PostScript, bytes_of("%!\nscale 16 3\nimage\nA5 5A\n0F F"));
  EXPECT_EQ(d.result.status, ReadStatus::EndedEarly);
  ASSERT_EQ(d.bitmap.height, 2u);
  EXPECT_EQ(d.bitmap.bytes, (std::vector<std::uint8_t>{0xA5, 0x5A, 0x0F, 0x00}));
  // A huge declared size over a tiny body costs only what arrives.
  DecodedPicture huge = test::decode_as(FormatId::PostScript, bytes_of("%!\nscale 9999 9999\nimage\nFFFF"));
  EXPECT_EQ(huge.result.status, ReadStatus::EndedEarly);
  EXPECT_LE(huge.bitmap.bytes.size(), 1250u);
}

}  // namespace
}  // namespace veldra::formats
