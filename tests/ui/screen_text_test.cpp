// Characters drawn into display memory: the eight attributes, vertical
// scales, bank addressing, text runs and fields, notice boxes, and nothing
// at all while a macro plays.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/rig.h"

namespace veldra {
namespace {

using platform::Adapter;
using test_support::Rig;
using test_support::RigSetup;

// Slot for the test font. Slot 3 stays empty in a fresh rig until load_test_font fills it.
constexpr int kTestFont = 3;

// A four-row font in slot 3: 'A' and 'B' have distinct rows, every other
// glyph is blank.
void load_test_font(Rig& rig, int height = 4, std::vector<std::uint8_t> a = {0xF0, 0x0F, 0xAA, 0x81},
                    std::vector<std::uint8_t> b = {0xFF, 0x00, 0x3C, 0x66}) {
  // A font record is one height byte, then 256 glyphs of height bytes each, with glyph c starting
  // at 1 + c*height. At height 4, 'A' (65) takes bytes 261 to 264.
  std::vector<std::uint8_t> record(1 + 256 * static_cast<std::size_t>(height), 0);
  record[0] = static_cast<std::uint8_t>(height);
  for (int row = 0; row < height; ++row) {
    record[1 + 'A' * static_cast<std::size_t>(height) + static_cast<std::size_t>(row)] = a[static_cast<std::size_t>(row)];
    record[1 + 'B' * static_cast<std::size_t>(height) + static_cast<std::size_t>(row)] = b[static_cast<std::size_t>(row)];
  }
  // A refused record fails the calling test; otherwise the font is made current so that the draw
  // calls use it.
  ASSERT_TRUE(rig.fonts.load(kTestFont, record));
  rig.text.set_current_font(kTestFont);
}

// Mixes line and byte column with XOR so that neighbouring bytes differ, which exposes any pel
// written outside the expected window.
std::uint8_t background(int line, int column) { return static_cast<std::uint8_t>(0x5A ^ (line * 0x11) ^ (column * 0x27)); }

// Gives pel x within its byte, with the leftmost pel in the high bit: x = 21 is bit 2 of byte 2.
bool bit(std::uint8_t byte, int x) { return (byte >> (7 - x % 8)) & 1; }

// What one pel of the 16-pel window becomes: g is the glyph pel (inside
// the character's cell), s the pel that was on the screen.
bool combine(int attribute, bool in_cell, bool g, bool s) {
  switch (attribute) {
    case 0: return in_cell ? g : s;
    case 1: return in_cell ? !g : true;
    case 2: return in_cell ? (s || g) : s;
    case 3: return in_cell ? (s || !g) : true;
    case 4: return in_cell ? (s && g) : false;
    case 5: return in_cell ? (s && !g) : false;
    case 6: return in_cell ? (s != g) : s;
    // Attribute 7 is the XOR of the screen with the inverted glyph.
    default: return in_cell ? (s != !g) : s;
  }
}

struct AttributeCase {
  int attribute;
  int x;
};

class Attributes : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(Attributes, CombineTheGlyphWithTheScreenInsideTheSixteenPelWindow) {
  const AttributeCase c = GetParam();
  Rig rig({.adapter = Adapter::Vga, .mode = 0x11});
  load_test_font(rig);
  rig.fill_screen(background);
  rig.text.set_attribute(static_cast<std::uint16_t>(c.attribute));
  rig.text.x = c.x;
  rig.text.y = 40;
  const std::uint8_t glyph[4] = {0xF0, 0x0F, 0xAA, 0x81};

  rig.text.draw_char('A');

  // The window starts at the byte that holds x and spans 16 pels. For x = 21 it covers 16 to 31
  // and the cell 21 to 28, so pels 16 to 20 and 29 to 31 follow the out-of-cell rule. For x = 16
  // the cell fills the first byte and the whole second byte is out of cell.
  const int window = c.x / 8 * 8;
  for (int line = 36; line < 48; ++line) {
    for (int x = 0; x < 640; ++x) {
      const bool s = bit(background(line, x / 8), x);
      bool expected = s;
      if (line >= 40 && line < 44 && x >= window && x < window + 16) {
        const bool in_cell = x >= c.x && x < c.x + 8;
        const bool g = in_cell && bit(glyph[line - 40], x - c.x);
        expected = combine(c.attribute, in_cell, g, s);
      }
      // ASSERT stops at the first wrong pel instead of reporting thousands of them.
      ASSERT_EQ(bit(rig.screen_byte(line, x / 8), x), expected) << "line " << line << " pel " << x;
    }
  }
  EXPECT_EQ(rig.text.x, c.x) << "drawing a character does not move the text position";
}

std::vector<AttributeCase> attribute_cases() {
  std::vector<AttributeCase> cases;
  // Three positions: on the byte grid, off it, and at 631, where the window ends at pel 639, the
  // last of the line. With eight attributes each, that makes 24 cases.
  for (int x : {16, 21, 631})
    for (int a = 0; a < 8; ++a) cases.push_back({a, x});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AllAttributes, Attributes, ::testing::ValuesIn(attribute_cases()),
                         [](const auto& param_info) {
                           return "Attribute" + std::to_string(param_info.param.attribute) + "X" +
                                  std::to_string(param_info.param.x);
                         });

TEST(ScreenText, TheEightPelsAfterAnAlignedStringFollowTheAttribute) {
  enum Effect { Set, Cleared, Unchanged };
  // For each attribute, what happens to the byte after the string; this matches the out-of-cell
  // rule in combine.
  const Effect effect[8] = {Unchanged, Set, Unchanged, Set, Cleared, Cleared, Unchanged, Unchanged};
  for (int attribute = 0; attribute < 8; ++attribute) {
    Rig rig({.adapter = Adapter::Vga, .mode = 0x11});
    load_test_font(rig);
    rig.fill_screen([](int, int) { return 0x5A; });
    rig.text.set_attribute(static_cast<std::uint16_t>(attribute));
    rig.text.x = 16;
    rig.text.y = 100;
    rig.text.draw_run("ABA");
    // Three 8-pel characters drawn from 16 leave x at 40. Byte 5 holds pels 40 to 47, the second
    // half of the last character's window.
    EXPECT_EQ(rig.text.x, 40);
    const std::uint8_t want = effect[attribute] == Set ? 0xFF : effect[attribute] == Cleared ? 0x00 : 0x5A;
    for (int line = 100; line < 104; ++line)
      EXPECT_EQ(rig.screen_byte(line, 5), want) << "attribute " << attribute << " line " << line;
    // The byte before the string is never touched.
    EXPECT_EQ(rig.screen_byte(100, 1), 0x5A) << "attribute " << attribute;
  }
}

TEST(ScreenText, AttributeZeroOffTheByteGridChangesOnlyTheCharactersPels) {
  Rig rig({.adapter = Adapter::Vga, .mode = 0x11});
  load_test_font(rig);
  rig.fill_screen([](int, int) { return 0xFF; });
  rig.text.set_attribute(0);
  rig.text.x = 83;  // pels 83..90
  rig.text.y = 10;
  rig.text.draw_char(' ');
  for (int line = 10; line < 14; ++line) {
    // The space glyph is blank and attribute 0 copies it, so cell pels 83 to 90 become 0, while 80
    // to 82 (0xE0) and 91 to 95 (0x1F) stay set.
    EXPECT_EQ(rig.screen_byte(line, 10), 0xE0) << line;  // pels 80..82 kept
    EXPECT_EQ(rig.screen_byte(line, 11), 0x1F) << line;  // pels 91..95 kept
  }
}

struct ScaleCase {
  int scale;
  std::vector<std::uint8_t> rows;
};

class Scales : public ::testing::TestWithParam<ScaleCase> {};

// The glyph has five rows. Scale n draws each row n times. Scale 0 combines rows in pairs: 0x80
// with 0x01 gives 0x81, 0x40 with 0x02 gives 0x42, and the odd fifth row is dropped.
TEST_P(Scales, DrawTheirNumberOfRows) {
  const ScaleCase c = GetParam();
  Rig rig({.adapter = Adapter::Vga, .mode = 0x11});
  load_test_font(rig, 5, {0x80, 0x01, 0x40, 0x02, 0xFF}, {0, 0, 0, 0, 0});
  rig.text.vertical_scale = c.scale;
  rig.text.x = 24;
  rig.text.y = 50;
  rig.text.draw_char('A');
  for (std::size_t i = 0; i < c.rows.size(); ++i)
    EXPECT_EQ(rig.screen_byte(50 + static_cast<int>(i), 3), c.rows[i]) << "row " << i;
  // The line just past the expected rows and the line above the glyph must both stay 0.
  EXPECT_EQ(rig.screen_byte(50 + static_cast<int>(c.rows.size()), 3), 0) << "one row too many";
  EXPECT_EQ(rig.screen_byte(49, 3), 0);
}

INSTANTIATE_TEST_SUITE_P(
    AllScales, Scales,
    ::testing::Values(ScaleCase{0, {0x81, 0x42}}, ScaleCase{1, {0x80, 0x01, 0x40, 0x02, 0xFF}},
                      ScaleCase{2, {0x80, 0x80, 0x01, 0x01, 0x40, 0x40, 0x02, 0x02, 0xFF, 0xFF}},
                      ScaleCase{4, {0x80, 0x80, 0x80, 0x80, 0x01, 0x01, 0x01, 0x01, 0x40, 0x40,
                                    0x40, 0x40, 0x02, 0x02, 0x02, 0x02, 0xFF, 0xFF, 0xFF, 0xFF}}),
    [](const auto& param_info) { return "Scale" + std::to_string(param_info.param.scale); });

struct BankCase {
  Adapter adapter;
  std::uint8_t mode;
  std::uint16_t segment;
  int bytes_per_line;
  int banks;
};

class BankedText : public ::testing::TestWithParam<BankCase> {};

TEST_P(BankedText, RowsGoToTheBankOfTheirScreenLine) {
  const BankCase c = GetParam();
  Rig rig({.adapter = c.adapter, .mode = c.mode});
  load_test_font(rig);
  rig.text.x = 8;
  rig.text.y = 3;
  rig.text.draw_char('B');
  const std::uint8_t rows[4] = {0xFF, 0x00, 0x3C, 0x66};
  for (int i = 0; i < 4; ++i) {
    const int line = 3 + i;
    const int offset = (line % c.banks) * 8192 + (line / c.banks) * c.bytes_per_line + 1;
    EXPECT_EQ(rig.video.read(c.segment, static_cast<std::uint16_t>(offset)), rows[i]) << "line " << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, BankedText,
                         ::testing::Values(BankCase{Adapter::Cga, 0x06, 0xB800, 80, 2},
                                           BankCase{Adapter::Hercules, 0x43, 0xB000, 90, 4},
                                           BankCase{Adapter::Vga, 0x12, 0xA000, 80, 1}));

TEST(ScreenText, RunsHandleReturnsLineFeedsAndTilde) {
  Rig rig({.mode = 0x12});
  rig.text.left_margin = 16;
  rig.text.x = 40;
  rig.text.y = 20;
  // After "AB", the return and line feed put "C" at the left margin 16, one 14-pel text line
  // lower, at 34.
  rig.text.draw_run("AB\r\nC~D");
  EXPECT_EQ(rig.read_cells(40, 20, 2), "AB");
  EXPECT_EQ(rig.read_cells(16, 34, 1), "C");
  // "~" is 28 blanks.
  EXPECT_EQ(rig.read_cells(24, 34, 29), std::string(28, ' ') + "D");
  // C ends at 24, the 28 blanks run from 24 to 248, D is drawn at 248, and x ends at 256 = 16 +
  // 30*8.
  EXPECT_EQ(rig.text.x, 16 + 30 * 8);

  // A zero byte ends a run.
  rig.text.x = 0;
  rig.text.y = 60;
  // The Z after the zero byte is never drawn.
  rig.text.draw_run(std::string("XY\0Z", 4));
  EXPECT_EQ(rig.read_cells(0, 60, 3), "XY ");
}

TEST(ScreenText, FieldsArePaddedWithBlanks) {
  Rig rig({.mode = 0x12});
  rig.fill_screen([](int, int) { return 0xFF; });
  rig.text.x = 8;
  rig.text.y = 30;
  rig.text.draw_field("HELLO", 8);
  EXPECT_EQ(rig.read_cells(8, 30, 8), "HELLO   ");
  rig.text.x = 8;
  // Only the first 3 characters are drawn. The fourth cell still holds the L of HELLO, and x
  // advances by just 3 cells, to 32.
  rig.text.draw_field("TOO LONG TEXT", 3);
  EXPECT_EQ(rig.read_cells(8, 30, 4), "TOOL");
  EXPECT_EQ(rig.text.x, 32);
}

TEST(ScreenText, InvertingCellsTwiceRestoresThemAndTheAttribute) {
  Rig rig({.mode = 0x12});
  rig.text.x = 0;
  rig.text.y = 0;
  rig.text.draw_run("MENU");
  rig.text.set_attribute(5);
  rig.text.x = 0;
  // invert_cells(3) changes only M, E and N and leaves the attribute at 5; U stays as drawn.
  rig.text.invert_cells(3);
  EXPECT_EQ(rig.text.attribute(), 5);
  EXPECT_TRUE(rig.cell_inverted(0, 0, 'M'));
  EXPECT_TRUE(rig.cell_inverted(16, 0, 'N'));
  EXPECT_EQ(rig.read_cells(24, 0, 1), "U");
  rig.text.x = 0;
  rig.text.invert_cells(3);
  EXPECT_EQ(rig.read_cells(0, 0, 4), "MENU");
}

TEST(ScreenText, EmptyFontSlotsCannotBeSelected) {
  Rig rig({.mode = 0x12});
  ASSERT_TRUE(rig.text.select_font(2));
  // Slots 3 and 4 are empty, so selecting them fails and changes neither the current nor the
  // default font.
  EXPECT_FALSE(rig.text.select_font(3));
  EXPECT_FALSE(rig.text.select_font(4));
  EXPECT_EQ(rig.text.current_font(), 2);
  EXPECT_EQ(rig.text.default_font(), 2);
  load_test_font(rig);
  // A successful select also makes that slot the default font.
  EXPECT_TRUE(rig.text.select_font(3));
  EXPECT_EQ(rig.text.default_font(), 3);
}

TEST(ScreenText, NothingIsDrawnWhileAMacroPlays) {
  Rig rig({.mode = 0x12});
  // While the macro from play() runs, every drawing call leaves display memory byte for byte as it
  // was.
  rig.keys.play("abc");
  const std::vector<std::uint8_t> before = rig.screen_bytes();
  rig.text.x = 64;
  rig.text.y = 48;
  rig.text.draw_char('X');
  rig.text.draw_run("Hello");
  rig.text.draw_field("Field", 10);
  rig.text.invert_cells(4);
  rig.text.draw_notice_box("A notice\nPRESS ANY KEY");
  EXPECT_EQ(rig.screen_bytes(), before);

  // Once the macro stops, drawing reaches the screen again.
  rig.keys.stop_macro();
  rig.text.x = 0;
  rig.text.y = 48;
  rig.text.draw_char('X');
  EXPECT_EQ(rig.read_cells(0, 48, 1), "X");
}

TEST(NoticeBox, IsFourCellsWiderThanItsLongestLine) {
  const std::string forty(40, 'x');
  // The width is the longest line plus 4 cells, wherever that line sits: 40 characters give 44 and
  // "one" gives 7.
  EXPECT_EQ(ui::ScreenText::notice_box_cells(forty + "\nshort"), 44);
  EXPECT_EQ(ui::ScreenText::notice_box_cells("a\n" + forty + "\nb"), 44);
  EXPECT_EQ(ui::ScreenText::notice_box_cells("one"), 7);
}

TEST(NoticeBox, DrawsADoubleFrameAroundTheLines) {
  Rig rig({.mode = 0x12});
  const std::string forty = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";
  rig.text.x = 48;
  rig.text.y = 60;
  rig.text.draw_notice_box(forty + "\nShort line");
  const int h = 14;
  // Top and bottom are two corners around 42 fill cells, 44 cells in all, as notice_box_cells
  // gives for a 40-character line. The 45th cell read must stay blank.
  const std::string top = "\xC9" + std::string(42, '\xCD') + "\xBB";
  const std::string bottom = "\xC8" + std::string(42, '\xCD') + "\xBC";
  EXPECT_EQ(rig.read_cells(48, 60, 45), top + " ");
  EXPECT_EQ(rig.read_cells(48, 60 + h, 45), "\xBA " + forty + " \xBA ");
  // The shorter line is padded with blanks to the 40-character width of the longest.
  EXPECT_EQ(rig.read_cells(48, 60 + 2 * h, 45), "\xBA Short line" + std::string(31, ' ') + "\xBA ");
  EXPECT_EQ(rig.read_cells(48, 60 + 3 * h, 45), bottom + " ");
  EXPECT_EQ(rig.read_cells(48, 60 + 4 * h, 1), " ");
  // Drawing the box leaves left_margin at the box's x.
  EXPECT_EQ(rig.text.left_margin, 48);
}

}  // namespace
}  // namespace veldra
