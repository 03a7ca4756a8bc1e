#include <gtest/gtest.h>

#include <string>

#include "formats/families/text.h"
#include "formats/families/vlz_font.h"
#include "formats/table/format_table.h"
#include "picture_files.h"
#include "recording_surface.h"

namespace veldra::formats {
namespace {

using Glyph = test::RecordingSurface::Glyph;

ReadSettings window(std::uint32_t left_byte, std::uint32_t top, std::uint32_t width_bytes, std::uint32_t height) {
  ReadSettings s;
  s.window.left_byte = left_byte;
  s.window.top_line = top;
  s.window.width_bytes = width_bytes;
  s.window.height_lines = height;
  return s;
}

DecodedPicture draw_text(const std::string& text, test::RecordingSurface& surface, const ReadSettings& settings) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  FixedAnswers answers;
  auto reader = make_text_reader();
  MemorySource source(bytes);
  return decode_to_bitmap(*reader, 0, source, answers, settings, &surface);
}

TEST(TextFileTest, LinesAndTheirEnds) {
  // Window from byte 2 (pel 16) and line 5, 10 bytes wide, 100 lines high;
  // the typing font is 14 rows high.
  struct Case {
    const char* name;
    std::string text;
    std::vector<Glyph> glyphs;
  };
  const std::vector<Case> cases = {
      // DOS lines: the carriage return moves down, the line feed back left.
      {"cr lf", "AB\r\nC\r\n", {{16, 5, 'A'}, {24, 5, 'B'}, {16, 19, 'C'}}},
      // Line feeds alone write every line over the first.
      {"lf only", "AB\nC\n", {{16, 5, 'A'}, {24, 5, 'B'}, {16, 5, 'C'}}},
      // Ctrl-Z ends the text.
      {"ctrl z", "AB\x1a" "CD", {{16, 5, 'A'}, {24, 5, 'B'}}},
      // The escape byte and other control characters are glyphs.
      {"escape", "\x1b[1m\x01", {{16, 5, 27}, {24, 5, '['}, {32, 5, '1'}, {40, 5, 'm'}, {48, 5, 1}}},
      // A line longer than the window is cut; the next source line starts
      // a new text line (its carriage return still moved down).
      {"long line",
       "0123456789abc\r\nX",
       {{16, 5, '0'}, {24, 5, '1'}, {32, 5, '2'}, {40, 5, '3'}, {48, 5, '4'}, {56, 5, '5'}, {64, 5, '6'},
        {72, 5, '7'}, {80, 5, '8'}, {88, 5, '9'}, {16, 19, 'X'}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::RecordingSurface surface;
    DecodedPicture d = draw_text(c.text, surface, window(2, 5, 10, 100));
    ASSERT_TRUE(d.result.is_complete()) << d.result.detail;
    EXPECT_EQ(d.info.size.width_bytes, 10u);
    EXPECT_EQ(d.info.size.height, 100u);
    EXPECT_EQ(surface.glyphs, c.glyphs);
    EXPECT_EQ(surface.scale_resets, 1);
  }
}

TEST(TextFileTest, TextLinesAllowedByTheWindowHeight) {
  // 30 lines of a 14-row font: three text lines (rounded up), so the
  // fourth source line is not drawn.
  test::RecordingSurface surface;
  draw_text("A\r\nB\r\nC\r\nD\r\n", surface, window(0, 0, 4, 30));
  EXPECT_EQ(surface.glyphs, (std::vector<Glyph>{{0, 0, 'A'}, {0, 14, 'B'}, {0, 28, 'C'}}));
  // Carriage returns alone move below the window: those glyphs are left out.
  test::RecordingSurface below;
  draw_text("A\r\r\rB\n", below, window(0, 0, 8, 30));
  EXPECT_EQ(below.glyphs, (std::vector<Glyph>{{0, 0, 'A'}}));
}

TEST(TextFileTest, EmptyFileIsRefusedAndNothingToDrawOnEndsEarly) {
  test::RecordingSurface surface;
  EXPECT_TRUE(draw_text("", surface, window(0, 0, 8, 8)).result.refused_header());
  std::vector<std::uint8_t> bytes = {'A'};
  EXPECT_EQ(test::decode_as(FormatId::Text, bytes).result.status, ReadStatus::EndedEarly);
}

std::vector<std::uint8_t> font_file(std::uint16_t length, std::uint8_t type = 0x20, std::uint16_t version = 0x0100,
                                    std::size_t data = SIZE_MAX, std::uint8_t height = 8) {
  std::vector<std::uint8_t> f = {'V', 'D', 'X', 0, 0, type, 0, 0, 0, 0};
  put_le16(&f[3], version);
  put_le16(&f[6], length);
  const std::size_t n = data == SIZE_MAX ? length : data;
  for (std::size_t i = 0; i < n; ++i) f.push_back(static_cast<std::uint8_t>(i == 0 ? height : i * 7));
  return f;
}

DecodedPicture load_font(const std::vector<std::uint8_t>& file, test::RecordingSurface& surface, int slot) {
  ReadSettings settings;
  settings.variant = slot;
  FixedAnswers answers;
  auto reader = make_vlz_font_reader();
  MemorySource source(file);
  return decode_to_bitmap(*reader, kVlzFontHeaderLength, source, answers, settings, &surface);
}

TEST(VlzFontTest, FontOfHeightEightLoadsIntoSlotThree) {
  test::RecordingSurface surface;
  const auto file = font_file(2049);
  DecodedPicture d = load_font(file, surface, 3);
  ASSERT_TRUE(d.result.is_complete()) << d.result.detail;
  EXPECT_EQ(surface.loaded_slot, 3);
  EXPECT_EQ(surface.loaded, std::vector<std::uint8_t>(file.begin() + 10, file.end()));
}

TEST(VlzFontTest, HeadersThatAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    int slot;
  };
  std::vector<Case> cases = {
      {"length 3586", font_file(3586), 1},
      {"length above 32767", font_file(0x8000, 0x20, 0x0100, 10), 1},
      {"picture type", font_file(2049, 0x10), 1},
      {"version 0x0202", font_file(2049, 0x20, 0x0202), 1},
      {"slot 0", font_file(2049), 0},
      {"slot 5", font_file(2049), 5},
  };
  auto bad_signature = font_file(2049);
  bad_signature[2] = 'Z';
  cases.push_back({"signature", bad_signature, 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::RecordingSurface surface;
    EXPECT_TRUE(load_font(c.file, surface, c.slot).result.refused_header());
    EXPECT_EQ(surface.loaded_slot, 0);
  }
  // The longest font (height 14) is taken.
  test::RecordingSurface surface;
  EXPECT_TRUE(load_font(font_file(3585, 0x20, 0x0201, SIZE_MAX, 14), surface, 4).result.is_complete());
  EXPECT_EQ(surface.loaded.size(), 3585u);
}

TEST(VlzFontTest, ShortDataAndHeightsTheSlotCannotHold) {
  // A short file loads what it has (the rest of the slot stays).
  test::RecordingSurface surface;
  DecodedPicture d = load_font(font_file(2049, 0x20, 0x0100, 100), surface, 2);
  EXPECT_EQ(d.result.status, ReadStatus::EndedEarly);
  EXPECT_EQ(surface.loaded.size(), 100u);
  // Heights 0 and above 14 would reach past the slot: nothing is loaded.
  for (std::uint8_t h : {std::uint8_t{0}, std::uint8_t{15}, std::uint8_t{255}}) {
    test::RecordingSurface s;
    EXPECT_EQ(load_font(font_file(2049, 0x20, 0x0100, SIZE_MAX, h), s, 1).result.status, ReadStatus::EndedEarly);
    EXPECT_EQ(s.loaded_slot, 0);
  }
}

}  // namespace
}  // namespace veldra::formats
