// The converter reads the formats that draw onto a page of its own, with
// the built-in typing font, and refuses the ones that need the program.

#include <gtest/gtest.h>

#include <string>

#include "convert/converter.h"
#include "../support/fixtures.h"

extern const unsigned char veldra_data_font0[];

namespace veldra::convert {
namespace {

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

TEST(ConverterDrawingTest, TextIsDrawnWithTheBuiltInFont) {
  ReadOptions options;
  options.from = "text";
  std::string error;
  auto picture = read_picture(bytes_of("H!\r\n"), "note.txt", options, error);
  ASSERT_TRUE(picture) << error;
  EXPECT_TRUE(picture->complete) << picture->problem;
  EXPECT_EQ(picture->bitmap.width_bytes, 128u);
  const int h = veldra_data_font0[0];
  ASSERT_GT(h, 0);
  for (int r = 0; r < h; ++r) {
    EXPECT_EQ(picture->bitmap.line(static_cast<std::uint32_t>(r))[0], veldra_data_font0[1 + 'H' * h + r]);
    EXPECT_EQ(picture->bitmap.line(static_cast<std::uint32_t>(r))[1], veldra_data_font0[1 + '!' * h + r]);
  }
}

TEST(ConverterDrawingTest, SlidesAndLotusPicturesAreDrawn) {
  std::string error;
  auto slide = read_picture(test::read_fixture("formats/vectors/shapes.sld"), "shapes.sld", {}, error);
  ASSERT_TRUE(slide) << error;
  EXPECT_EQ(slide->format, "sld");
  EXPECT_TRUE(slide->bitmap.pel(100, 479 - 20));
  EXPECT_TRUE(slide->bitmap.pel(600, 479 - 440));
  auto lotus = read_picture(test::read_fixture("formats/vectors/frame.pic"), "frame.pic", {}, error);
  ASSERT_TRUE(lotus) << error;
  EXPECT_EQ(lotus->bitmap.height, 1025u);
  EXPECT_TRUE(lotus->bitmap.pel(500, 1024));   // the bottom edge, Y = 0
  EXPECT_TRUE(lotus->bitmap.pel(1023, 1023));  // the right edge
  EXPECT_TRUE(lotus->bitmap.pel(500, 1));      // the top edge, Y = 2310
  EXPECT_TRUE(lotus->bitmap.pel(0, 500));      // the left edge
}

TEST(ConverterDrawingTest, SoftFontsAndFontFilesAreRefusedWithAReason) {
  std::string error;
  ReadOptions sfp;
  sfp.from = "sfp";
  EXPECT_FALSE(read_picture(bytes_of("\x1b)s26W"), "x.sfp", sfp, error));
  EXPECT_NE(error.find("cannot type"), std::string::npos) << error;
  ReadOptions font;
  font.from = "vlzfont";
  EXPECT_FALSE(read_picture(bytes_of("VDX\x00\x01 "), "x.vlz", font, error));
  EXPECT_NE(error.find("font slot"), std::string::npos) << error;
}

}  // namespace
}  // namespace veldra::convert
