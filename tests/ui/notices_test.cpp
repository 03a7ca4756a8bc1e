// Notices that wait for a key, the settings notice, and the line editor.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../support/rig.h"
#include "core/resume.h"

namespace veldra {
namespace {

using test_support::Rig;

// Each constant is a 16-bit key word; keys with no character, such as kDelete, kHome and kF1, have
// a zero low byte.
constexpr std::uint16_t kBackspace = 0x0E08, kDelete = 0x5300, kHome = 0x4700, kEnd = 0x4F00,
                        kLeft = 0x4B00, kRight = 0x4D00, kEnter = 0x1C0D, kEsc = 0x011B, kF1 = 0x3B00;

// Splits on newlines. getline yields no empty element for a trailing newline, so a four-line text
// gives four strings.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ------------------------------------------------------- settings notice

TEST(SettingsNotice, FourLinesWithTheValueAndTitleInFixedFields) {
  // settings_text takes the title first and the value second. The value fills a 28-character field
  // after "     TO: ", followed by 10 blanks: "Use Alt-Number to start" has 23 characters, so 5
  // blanks follow it, and 9 + 28 + 10 = 47. The title fills 38 characters plus 9 blanks; it is 31
  // long here, so 7 + 9 blanks follow.
  const auto lines = lines_of(ui::Notices::settings_text("         Macro string Activated", "Use Alt-Number to start"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "   The default setting has been changed        ");
  EXPECT_EQ(lines[1], "     TO: Use Alt-Number to start     " + std::string(10, ' '));
  EXPECT_EQ(lines[2], "         Macro string Activated" + std::string(7 + 9, ' '));
  EXPECT_EQ(lines[3], "         PRESS ANY KEY TO CONTINUE");
  // The first three lines are each 47 characters long; the last line is not padded.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lines[static_cast<std::size_t>(i)].size(), 47u) << i;
}

TEST(SettingsNotice, LongTextsAreCutToTheirFields) {
  const std::string value(40, 'v');
  const std::string title(50, 't');
  const auto lines = lines_of(ui::Notices::settings_text(title, value));
  ASSERT_EQ(lines.size(), 4u);
  // A 40-character value is cut to its 28-character field and a 50-character title to 38, so both
  // lines stay 47 long.
  EXPECT_EQ(lines[1], "     TO: " + std::string(28, 'v') + std::string(10, ' '));
  EXPECT_EQ(lines[2], std::string(38, 't') + std::string(9, ' '));
  // A zero byte ends the text.
  const auto cut = lines_of(ui::Notices::settings_text(std::string("AB\0CD", 5), std::string("12\0" "345", 6)));
  EXPECT_EQ(cut[1], "     TO: 12" + std::string(26 + 10, ' '));
  EXPECT_EQ(cut[2], "AB" + std::string(36 + 9, ' '));
}

// host.then queues a check that runs while the code waits for a key, before the typed "x" is
// delivered.
TEST(SettingsNotice, ShowsAtSixtyFourFortyEightThenBlipsAndLeavesTheLevel) {
  Rig rig({.mode = 0x12});
  bool seen = false;
  rig.host.then([&] {
    seen = true;
    // The box is on the screen while the key is awaited.
    EXPECT_EQ(rig.read_cells(64, 48, 1), "\xC9");
    EXPECT_EQ(rig.read_cells(64, 48 + 14, 51), "\xBA    The default setting has been changed         \xBA");
    EXPECT_EQ(rig.read_cells(64, 48 + 28, 18), "\xBA      TO: 2048   ");
    EXPECT_EQ(rig.read_cells(64, 48 + 42, 7), "\xBA Width");
    // No sound plays while the notice waits; the blip comes only after the key.
    EXPECT_TRUE(rig.speaker.sounds.empty());
  });
  rig.host.type("x");
  // settings() does not return. After the key it throws LeaveMenuLevel, so the caller drops out of
  // the current menu level.
  EXPECT_THROW(rig.notices.settings("Width", "2048"), core::LeaveMenuLevel);
  EXPECT_TRUE(seen);
  EXPECT_EQ(rig.speaker.names(), std::vector<std::string>{"blip"});
  // Drawing the notice box sets left_margin to the box's x, so 0 here shows the margin was
  // restored.
  EXPECT_EQ(rig.text.left_margin, 0);
  // The refresh took the box away again.
  EXPECT_EQ(rig.read_cells(64, 48, 1), " ");
}

// With AfterNotice::Return, show() returns normally instead of leaving the level, and
// NoticeSound::Silent plays no sound at all.
TEST(Notices, AnyKeyEndsANoticeAndTheRefreshRemovesIt) {
  Rig rig({.mode = 0x12});
  rig.host.key(0x3C00);  // F2: the key itself does not matter
  rig.notices.show("Unable to allocate EMS pages\n PRESS ANY KEY TO CONTINUE", 64, 32, ui::NoticeSound::Silent,
                   ui::AfterNotice::Return);
  EXPECT_TRUE(rig.speaker.sounds.empty());
  EXPECT_EQ(rig.read_cells(64, 32, 1), " ");
  EXPECT_EQ(rig.text.left_margin, 0);
  // script_done confirms that the notice consumed the F2.
  EXPECT_TRUE(rig.host.script_done());
}

// ---------------------------------------------------------- line editor

class LineEditor : public ::testing::Test {
 protected:
  static constexpr int kX = 112, kY = 200;
  Rig rig{{.mode = 0x12}};

  std::string field(int cells = 4) { return rig.read_cells(kX, kY, cells); }
  // The cursor is shown inverted over the character it stands on.
  bool cursor_at(int p) {
    const std::string text = rig.notices.input_text();
    const char under = p < static_cast<int>(text.size()) ? text[static_cast<std::size_t>(p)] : ' ';
    return rig.cell_inverted(kX + 8 * p, kY, under);
  }
};

TEST_F(LineEditor, TypesBacksUpAndEmptiesAField) {
  rig.notices.set_input("1");
  rig.host.then([&] {
    EXPECT_EQ(rig.read_cells(kX, kY, 1), "1");
    EXPECT_TRUE(cursor_at(1)) << "the cursor starts after the preset text";
    EXPECT_EQ(rig.read_cells(kX + 16, kY, 2), "  ");
  });
  rig.host.type("2").then([&] { EXPECT_EQ(rig.notices.input_text(), "12"); });
  rig.host.type("3").then([&] {
    EXPECT_EQ(rig.notices.input_text(), "123");
    EXPECT_EQ(rig.read_cells(kX, kY, 3), "123");
    EXPECT_TRUE(cursor_at(3));
  });
  rig.host.key(kBackspace).then([&] {
    EXPECT_EQ(rig.notices.input_text(), "12");
    EXPECT_EQ(rig.read_cells(kX, kY, 2), "12");
    EXPECT_TRUE(cursor_at(2));
  });
  // End empties the whole field and puts the cursor at 0, rather than moving it after the text.
  rig.host.key(kEnd).then([&] {
    EXPECT_EQ(rig.notices.input_text(), "");
    EXPECT_TRUE(cursor_at(0));
    EXPECT_EQ(rig.read_cells(kX + 8, kY, 3), "   ");
  });
  rig.host.key(kEnter);

  // edit_field keeps reading keys until one that ends it and returns that key; the last argument
  // is the field width in cells.
  const ui::KeyValue ended = rig.notices.edit_field(kX, kY, 4);
  EXPECT_EQ(ended.key, kEnter);
  EXPECT_TRUE(rig.speaker.sounds.empty());
  EXPECT_EQ(field(), "    ") << "the cursor is removed when the editor ends";
}

TEST_F(LineEditor, TypingIntoAFullFieldBlopsAndChangesNothing) {
  // "1234" fills all 4 cells, so the typed 5 is refused with one blop, and Enter then ends the
  // edit.
  rig.notices.set_input("1234");
  rig.host.type("5").key(kEnter);
  rig.notices.edit_field(kX, kY, 4);
  EXPECT_EQ(rig.notices.input_text(), "1234");
  EXPECT_EQ(field(), "1234");
  EXPECT_EQ(rig.speaker.names(), std::vector<std::string>{"blop"});
}

TEST_F(LineEditor, DeleteShiftsTheRestOfTheFieldLeft) {
  rig.notices.set_input("abcd");
  // Home puts the cursor at 0. Delete removes the character under it and the rest shifts left,
  // leaving a blank in the last cell.
  rig.host.key(kHome).key(kDelete).then([&] {
    EXPECT_EQ(rig.notices.input_text(), "bcd");
    EXPECT_TRUE(cursor_at(0));
    EXPECT_EQ(rig.read_cells(kX + 8, kY, 3), "cd ");
  });
  // Right moves the cursor to 1, over the c of "bcd", and Delete removes it, which gives "bd".
  rig.host.key(kRight).key(kDelete).key(kEnter);
  rig.notices.edit_field(kX, kY, 4);
  EXPECT_EQ(rig.notices.input_text(), "bd");
  EXPECT_EQ(field(), "bd  ");
}

TEST_F(LineEditor, TypingOverwritesAtTheCursor) {
  rig.notices.set_input("abcd");
  // Typing replaces characters at the cursor instead of inserting them: from position 1, X and Y
  // overwrite b and c.
  rig.host.key(kHome).key(kRight).type("XY").key(kEnter);
  rig.notices.edit_field(kX, kY, 4);
  EXPECT_EQ(rig.notices.input_text(), "aXYd");
}

TEST_F(LineEditor, TheTextEndsAtTheFirstBlank) {
  // Only the characters before the first blank count as text, so "ab cd" is edited as "ab" with
  // the cursor at 2, and typing x gives "abx".
  rig.notices.set_input("ab cd");
  rig.host.then([&] {
    EXPECT_EQ(rig.read_cells(kX, kY, 2), "ab");
    EXPECT_TRUE(cursor_at(2));
    EXPECT_EQ(rig.read_cells(kX + 24, kY, 5), "     ");
  });
  rig.host.type("x").key(kEnter);
  rig.notices.edit_field(kX, kY, 8);
  EXPECT_EQ(rig.notices.input_text(), "abx");
}

TEST_F(LineEditor, CursorKeysBlopAtTheEnds) {
  rig.notices.set_input("ab");
  rig.host.key(kRight);  // already after the text
  // Each move that cannot happen blops once: Right at the end of the text, then Left and Backspace
  // at position 0, three blops in all. None of them changes the text.
  rig.host.key(kHome).key(kLeft).key(kBackspace).key(kEnter);
  rig.notices.edit_field(kX, kY, 4);
  EXPECT_EQ(rig.speaker.names(), (std::vector<std::string>{"blop", "blop", "blop"}));
  EXPECT_EQ(rig.notices.input_text(), "ab");
}

TEST_F(LineEditor, EscEnterAndF1EndItAndTheAttributeComesBack) {
  // Each ending key is returned as it was pressed. The attribute set before the call, 3, is still
  // in place afterwards, and the preset text is unchanged.
  for (std::uint16_t key : {kEsc, kEnter, kF1}) {
    rig.notices.set_input("name");
    rig.text.set_attribute(3);
    rig.host.key(key);
    const ui::KeyValue ended = rig.notices.edit_field(kX, kY, 8);
    EXPECT_EQ(ended.key, key);
    EXPECT_EQ(rig.notices.input_text(), "name");
    EXPECT_EQ(rig.text.attribute(), 3);
  }
}

TEST_F(LineEditor, TypedLettersAndDigitsAreSpokenWhenTalkIsOn) {
  // Talk is on when the kTalkOff byte is zero. The letter is spoken by its capital and the digit
  // by itself; "!" is typed but says nothing.
  rig.config.set_byte(core::ConfigRecord::kTalkOff, 0);
  rig.notices.set_input("");
  rig.host.type("a!7").key(kEnter);
  rig.notices.edit_field(kX, kY, 8);
  EXPECT_EQ(rig.notices.input_text(), "a!7");
  EXPECT_EQ(rig.speaker.names(), (std::vector<std::string>{"say A", "say 7"}));
}

TEST_F(LineEditor, TheMouseMovesTheCursorOneCellPerEightReports) {
  rig.keys.set_mouse_present(true);
  // The cursor starts after "abcd", at 4. Seven reports of -3 leave it there, so "z" is refused
  // with a blop; the eighth report moves it one cell left to 3, and "z" overwrites d.
  for (int moves : {7, 8}) {
    rig.speaker.clear();
    rig.notices.set_input("abcd");
    for (int i = 0; i < moves; ++i) rig.host.mouse_move(-3, 0);
    rig.host.type("z").key(kEnter);
    rig.notices.edit_field(kX, kY, 4);
    if (moves == 7) {
      EXPECT_EQ(rig.notices.input_text(), "abcd");
      EXPECT_EQ(rig.speaker.count("blop"), 1);
    } else {
      EXPECT_EQ(rig.notices.input_text(), "abcz");
      EXPECT_EQ(rig.speaker.count("blop"), 0);
    }
  }
}

TEST_F(LineEditor, AFunctionKeyEndsTheTextWhereItIsTyped) {
  rig.notices.set_input("abcd");
  // Home then Right put the cursor at 1; F2 there cuts the text to what lies before the cursor, so
  // "abcd" becomes "a".
  rig.host.key(kHome).key(kRight).key(0x3C00).key(kEnter);  // F2
  rig.notices.edit_field(kX, kY, 4);
  EXPECT_EQ(rig.notices.input_text(), "a");
}

}  // namespace
}  // namespace veldra

namespace veldra {
namespace {

// The prompt starts with "1" as its text, so typing 2 gives "12". F1 calls the help function
// passed in, then the prompt starts again from "1", so the 5 typed next gives "15".
TEST(PageNumberPrompt, StartsAtOneAndComesBackAfterHelp) {
  test_support::Rig rig;
  int helps = 0;
  rig.host.type("2")
      .then([&] {
        EXPECT_EQ(rig.read_cells(16, 15 + 14, 12), "Enter Page: ");
        EXPECT_EQ(rig.notices.input_text(), "12");
      })
      .key(0x3B00)  // F1: help, then the prompt again from "1"
      .then([&] { EXPECT_EQ(helps, 1); })
      .type("5")
      .key(0x1C0D);
  // The result is checked by its key_class against ui::kEnter, not by the raw key word.
  const ui::KeyValue key = rig.notices.page_number_prompt([&] { ++helps; });
  EXPECT_EQ(key.key_class, ui::kEnter);
  EXPECT_EQ(rig.notices.input_text(), "15");
}

}  // namespace
}  // namespace veldra
