// The menu engine on a small tree of its own: arrows with wrap-around,
// first letters, the mouse marker, submenus, leaves, the not-installed
// notice and what is drawn.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/rig.h"
#include "core/breakpoints.h"
#include "core/resume.h"
#include "ui/menu.h"

namespace veldra {
namespace {

using test_support::Rig;
using test_support::RigSetup;

// These are raw key words the scripts feed the menu; F10 aborts to view.
constexpr std::uint16_t kLeft = 0x4B00, kRight = 0x4D00, kEnter = 0x1C0D, kEsc = 0x011B, kF10 = 0x4400;
// The marker line (13) crosses the bar's 14-row cells; compare above it.
constexpr int kAboveMarker = 13;
// This text is 47 characters long, hence the padding of 60 - 47 spaces in the description checks.
constexpr const char* kMissingText = "Feature not yet installed - I am working on it!";

// leaf builds a childless node; passing installed = false marks it as not installed.
ui::MenuNode leaf(std::string id, std::string_view description, bool installed = true) {
  ui::MenuNode node;
  node.id = std::move(id);
  node.description = description;
  node.installed = installed;
  return node;
}

// ALPHA BETA GAMMA BRAVO ZULU; GAMMA holds ONE and TWO (TWO has no
// handler), ZULU has no node at all.
struct TestTree {
  ui::MenuNode alpha = leaf("ALPHA", "The first leaf");
  ui::MenuNode beta = leaf("BETA", "The second leaf");
  ui::MenuNode one = leaf("GAMMA/ONE", "One of gamma");
  ui::MenuNode two = leaf("GAMMA/TWO", "Two of gamma, never written", false);
  // THREE is installed but gets no handler from the fixture.
  ui::MenuNode three = leaf("GAMMA/THREE", "Three of gamma, without a handler");
  ui::MenuNode gamma;
  ui::MenuNode bravo = leaf("BRAVO", "Bravo, also a B");
  ui::MenuNode root;

  // Labels sit in 8-character columns, so each item is 64 pels wide. The children follow the label
  // order. Because they point into this same object, a TestTree must not be copied or moved.
  TestTree() {
    gamma.id = "GAMMA";
    gamma.labels = "ONE     TWO     THREE";
    gamma.description = "A submenu";
    gamma.children = {&one, &two, &three};
    root.labels = "ALPHA   BETA    GAMMA   BRAVO   ZULU";
    // The nullptr leaves ZULU as an item with no node.
    root.children = {&alpha, &beta, &gamma, &bravo, nullptr};
  }
};

// Members initialize in declaration order. rig must come before breakpoints and engine, because
// both are built from its parts.
class Menu : public ::testing::Test {
 protected:
  // Only these four ids get handlers. Each handler records its id and then calls on_leaf, so a
  // test can check state while a leaf runs.
  explicit Menu(const RigSetup& setup = {.mode = 0x12}) : rig(setup) {
    for (const char* id : {"ALPHA", "BETA", "GAMMA/ONE", "BRAVO"})
      engine.set_handler(id, [this, id] {
        chosen.push_back(id);
        if (on_leaf) on_leaf();
      });
  }

  // Runs the root level until Esc leaves it (every script here ends so).
  void run() {
    // run appends Esc after whatever the test queued, so the root level always ends. script_done
    // then confirms every queued event was consumed.
    rig.host.key(kEsc);
    engine.run_level(tree.root, 0);
    EXPECT_TRUE(rig.host.script_done());
  }
  // read_cells takes a pel x, a pel y and a cell count, with 8 pels per cell.
  std::string bar() { return rig.read_cells(0, 0, 40); }
  std::string description() { return rig.read_cells(0, 16, 60); }

  Rig rig;
  TestTree tree;
  core::Breakpoints breakpoints{rig.config};
  ui::MenuEngine engine{rig.text, rig.keys, rig.sound, rig.notices, rig.view,
                        rig.video, rig.screen, rig.host, breakpoints};
  std::vector<std::string> chosen;
  std::function<void()> on_leaf;
};

TEST_F(Menu, DrawsTheBarTheHighlightTheMarkerAndTheDescription) {
  rig.host.then([&] {
    // The bar past the highlight is plain text, read from pel 64 on.
    EXPECT_EQ(rig.read_cells(64, 0, 40 - 8), "BETA    GAMMA   BRAVO   ZULU    ");
    for (int cell = 0; cell < 7; ++cell)
      EXPECT_TRUE(rig.cell_inverted(8 * cell, 0, "ALPHA  "[cell], 0, kAboveMarker)) << "cell " << cell;
    EXPECT_EQ(rig.read_cells(56, 0, 1), " ") << "the eighth cell is not highlighted";
    // The description line shows the highlighted item's text, padded to 60 cells.
    EXPECT_EQ(description(), "The first leaf" + std::string(46, ' '));
    // The marker: 40 pels of screen line 13 under the item.
    for (int column = 0; column < 80; ++column)
      EXPECT_EQ(rig.screen_byte(13, column), column < 5 ? 0xFF : 0x00) << "byte " << column;
  });
  run();
}

// Left from ALPHA wraps to ZULU at marker 256. ZULU has no node, so its description is the missing
// text.
TEST_F(Menu, ArrowsWrapAroundTheLevel) {
  rig.host.key(kLeft).then([&] {
    EXPECT_EQ(engine.marker(), 4 * 64);
    EXPECT_TRUE(rig.cell_inverted(4 * 64, 0, 'Z', 0, kAboveMarker));
    EXPECT_EQ(rig.read_cells(0, 0, 1), "A") << "the old highlight is gone";
    EXPECT_EQ(description(), kMissingText + std::string(60 - 47, ' '));
  });
  rig.host.key(kRight).then([&] { EXPECT_EQ(engine.marker(), 0); });
  // From ALPHA, two Lefts give 0 to 4 to 3, so Enter chooses BRAVO.
  rig.host.key(kLeft).key(kLeft).key(kEnter);
  run();
  EXPECT_EQ(chosen, std::vector<std::string>{"BRAVO"});
}

// Five Rights go round all five items and land on ALPHA again.
TEST_F(Menu, RightFromTheLastItemGoesToTheFirst) {
  for (int i = 0; i < 5; ++i) rig.host.key(kRight);
  rig.host.key(kEnter);
  run();
  EXPECT_EQ(chosen, std::vector<std::string>{"ALPHA"});
}

TEST_F(Menu, AFirstLetterChoosesTheFirstMatchingItemAtOnce) {
  // Clearing kTalkOff turns speech on, which makes the "say B" sounds audible to the speaker log.
  rig.config.set_byte(core::ConfigRecord::kTalkOff, 0);
  on_leaf = [&] { EXPECT_EQ(engine.marker(), 64); };
  // 'b' chooses BETA, the first item starting with B, ahead of BRAVO, and runs it at once. An
  // upper-case 'B' does the same.
  rig.host.type("b").then([&] {
    EXPECT_EQ(chosen, std::vector<std::string>{"BETA"});
    // The level is shown again with the leaf highlighted.
    EXPECT_TRUE(rig.cell_inverted(64, 0, 'B', 0, kAboveMarker));
  });
  rig.host.type("B");
  run();
  EXPECT_EQ(chosen, (std::vector<std::string>{"BETA", "BETA"}));
  EXPECT_EQ(rig.speaker.names(), (std::vector<std::string>{"say B", "say B"}));
}

TEST_F(Menu, KeysThatMeanNothingAreIgnoredSilently) {
  rig.config.set_byte(core::ConfigRecord::kTalkOff, 0);
  // None of these is an item letter, Left, Right or Enter, so the marker stays at 0 and no sound
  // plays.
  rig.host.type("x9/.").key(0x4800).key(0x5000).key(0x4700).key(0x4F00).key(0x4900).key(0x5100).key(0x4300);
  rig.host.then([&] { EXPECT_EQ(engine.marker(), 0); }).key(kEnter);
  run();
  EXPECT_EQ(chosen, std::vector<std::string>{"ALPHA"});
  EXPECT_TRUE(rig.speaker.sounds.empty());
}

TEST_F(Menu, ASubmenuClimbsBackToItsItem) {
  // 'g' opens GAMMA in place of the bar, with ONE highlighted at marker 0.
  rig.host.type("g").then([&] {
    EXPECT_TRUE(rig.cell_inverted(0, 0, 'O', 0, kAboveMarker));
    EXPECT_EQ(rig.read_cells(64, 0, 13), "TWO     THREE");
    EXPECT_EQ(engine.marker(), 0);
  });
  // ONE runs without leaving the submenu. Esc then climbs back to the root with GAMMA at 128.
  rig.host.type("o").key(kEsc).then([&] {
    EXPECT_EQ(rig.read_cells(0, 0, 5), "ALPHA");
    EXPECT_EQ(engine.marker(), 2 * 64) << "GAMMA is highlighted again";
    EXPECT_TRUE(rig.cell_inverted(128, 0, 'G', 0, kAboveMarker));
  });
  run();
  EXPECT_EQ(chosen, std::vector<std::string>{"GAMMA/ONE"});
}

TEST_F(Menu, ItemsWithoutAHandlerShowTheNoticeAndLeaveTheirLevel) {
  // This glyph of font 0 is the one the notice box draws at its corner.
  const std::uint8_t* corner = rig.fonts.glyph(0, 0xC9);
  std::size_t sounds = 0;
  // TWO is not installed; THREE is a leaf nobody handles.
  for (const bool by_letter : {true, false}) {
    rig.host.type("g");
    if (by_letter)
      rig.host.type("t");
    else
      rig.host.key(kRight).key(kRight).key(kEnter);
    rig.host.then([&] {
      // Three sounds have been added since the previous round.
      EXPECT_EQ(rig.speaker.names().size(), sounds + 3);
      for (std::size_t i = sounds; i < rig.speaker.sounds.size(); ++i)
        EXPECT_EQ(rig.speaker.sounds[i].name, (i - sounds) % 2 == 0 ? "blip" : "blop");
      sounds = rig.speaker.sounds.size();
      // The box's corner at pel (100, 64): the upper half of its cell
      // lies in the low nibble of byte 12.
      for (int row = 0; row < 14; ++row)
        EXPECT_EQ(rig.screen_byte(64 + row, 12) & 0x0F, corner[row] >> 4) << "row " << row;
    });
    rig.host.type(" ").then([&] {
      // Back on the root level with GAMMA highlighted.
      EXPECT_EQ(engine.marker(), 2 * 64);
      EXPECT_EQ(rig.read_cells(0, 0, 5), "ALPHA");
    });
  }
  run();
  // Two rounds of three sounds each make six.
  EXPECT_EQ(sounds, 6u);
  EXPECT_TRUE(chosen.empty());
}

TEST_F(Menu, TheNoticeTextIsTheNotInstalledMessage) {
  // The notice box is drawn from text.x and text.y. Its text rows are 14 pels apart and 42 cells
  // wide, borders included.
  rig.text.x = 96;
  rig.text.y = 64;
  rig.text.draw_notice_box(ui::MenuEngine::kNotInstalledText);
  EXPECT_EQ(rig.read_cells(96, 64 + 14, 42), "\xBA VELDRA is an evolving program. As such \xBA");
  EXPECT_EQ(rig.read_cells(96, 64 + 10 * 14, 42), "\xBA      PRESS ANY KEY TO CONTINUE         \xBA");
}

TEST_F(Menu, AnItemWithNoNodeShowsTheNoticeOnTheRootLevelToo) {
  // ZULU has no node, so Enter shows the notice. The second Enter closes it and also leaves the
  // root level, which is why run, with its extra Esc, is not used.
  rig.host.key(kLeft).key(kEnter).key(kEnter);  // the notice's key
  engine.run_level(tree.root, 0);               // left by the notice
  EXPECT_EQ(rig.speaker.names(), (std::vector<std::string>{"blip", "blop", "blip"}));
  EXPECT_TRUE(chosen.empty());
}

// F10 throws AbortToView straight out of run_level.
TEST_F(Menu, F10AbortsToView) {
  rig.host.key(kF10);
  EXPECT_THROW(engine.run_level(tree.root, 0), core::AbortToView);
}

TEST_F(Menu, ALeafThatLeavesItsLevelClimbsOneLevel) {
  // LeaveMenuLevel from a handler ends the submenu. The root is drawn again with GAMMA at 128, and
  // leaf_running is cleared.
  engine.set_handler("GAMMA/ONE", [this] {
    chosen.push_back("GAMMA/ONE");
    throw core::LeaveMenuLevel{};
  });
  rig.host.type("go").then([&] {
    EXPECT_EQ(rig.read_cells(0, 0, 5), "ALPHA") << "the root level is shown";
    EXPECT_EQ(engine.marker(), 128);
    EXPECT_FALSE(engine.leaf_running());
  });
  run();
  EXPECT_EQ(chosen, std::vector<std::string>{"GAMMA/ONE"});
}

TEST_F(Menu, AnAbandonedLeafShowsItsLevelAgain) {
  // AbandonLeaf redraws the current level with BETA still at 64, and clears leaf_running.
  engine.set_handler("BETA", [this] {
    EXPECT_TRUE(engine.leaf_running());
    throw core::AbandonLeaf{};
  });
  rig.host.type("b").then([&] {
    EXPECT_FALSE(engine.leaf_running());
    EXPECT_EQ(engine.marker(), 64);
  });
  run();
}

// Each small step of 3 moves the marker 4 pels, so 15 steps reach 60 and the sixteenth reaches 64,
// which is BETA. The marker covers pels 60 to 99: the low nibble of byte 7, bytes 8 to 11, and the
// high nibble of byte 12.
TEST_F(Menu, SixteenMouseStepsMoveTheHighlightByOneItem) {
  rig.keys.set_mouse_present(true);
  for (int i = 0; i < 15; ++i) rig.host.mouse_move(3, 0);
  rig.host.then([&] {
    EXPECT_EQ(engine.marker(), 60);
    EXPECT_TRUE(rig.cell_inverted(0, 0, 'A', 0, kAboveMarker)) << "the highlight has not moved yet";
    // The marker shows the way: pels 60 to 99 of line 13.
    EXPECT_EQ(rig.screen_byte(13, 7), 0x0F);
    EXPECT_EQ(rig.screen_byte(13, 8), 0xFF);
    EXPECT_EQ(rig.screen_byte(13, 12), 0xF0);
    EXPECT_EQ(rig.screen_byte(13, 0), 0x00);
  });
  rig.host.mouse_move(3, 0).then([&] {
    EXPECT_EQ(engine.marker(), 64);
    EXPECT_TRUE(rig.cell_inverted(64, 0, 'B', 0, kAboveMarker));
  });
  // Vertical movement and the right button do nothing here.
  rig.host.mouse_move(0, 20).mouse_button(1);
  rig.host.mouse_button(0);  // the left button chooses
  run();
  EXPECT_EQ(chosen, std::vector<std::string>{"BETA"});
}

// Sixteen steps left from 0 wrap to 256, the last item. The middle button ends the level by
// itself, so run's extra Esc would be left unconsumed.
TEST_F(Menu, MouseStepsLeftFromTheFirstItemReachTheLast) {
  rig.keys.set_mouse_present(true);
  for (int i = 0; i < 16; ++i) rig.host.mouse_move(-3, 0);
  rig.host.then([&] { EXPECT_EQ(engine.marker(), 4 * 64); });
  rig.host.mouse_button(2);  // the middle button is Esc
  engine.run_level(tree.root, 0);
  EXPECT_TRUE(rig.host.script_done());
}

// The menu draws in font 0 even though font 2 was current when it started. Esc leaves the default
// font in place.
TEST_F(Menu, EscRestoresTheDefaultFont) {
  rig.text.set_current_font(2);
  rig.host.then([&] { EXPECT_EQ(rig.text.current_font(), 0); });
  run();
  EXPECT_EQ(rig.text.current_font(), rig.text.default_font());
}

TEST_F(Menu, NothingIsDrawnWhileAMacroDrivesTheMenu) {
  const std::vector<std::uint8_t> blank = rig.screen_bytes();
  // g opens GAMMA, o runs ONE, and '~' is Enter on the still-highlighted ONE. While the macro
  // plays, the screen stays blank inside both leaves.
  on_leaf = [&] { EXPECT_EQ(rig.screen_bytes(), blank); };
  // GAMMA, ONE by its letter, then ONE again with Enter.
  rig.keys.play("go~");
  rig.host.then([&] {
    // The macro is used up: the level is drawn again.
    EXPECT_TRUE(rig.cell_inverted(0, 0, 'O', 0, kAboveMarker));
    EXPECT_EQ(rig.read_cells(64, 0, 3), "TWO");
  });
  // This Esc closes the submenu, and run's own Esc closes the root level.
  rig.host.key(kEsc);
  run();
  EXPECT_EQ(chosen, (std::vector<std::string>{"GAMMA/ONE", "GAMMA/ONE"}));
}

class LowResolutionMenu : public Menu {
 protected:
  // This fixture repeats the menu setup for the CGA adapter and its own mode.
  LowResolutionMenu() : Menu({.adapter = platform::Adapter::Cga, .mode = 0x06}) {}
};

TEST_F(LowResolutionMenu, UsesTheSmallFontAndTheMarkerLineOfBankZero) {
  rig.host.then([&] {
    EXPECT_EQ(rig.text.current_font(), 1);
    EXPECT_EQ(rig.read_cells(64, 0, 4, 1), "BETA");
    EXPECT_EQ(rig.screen_byte(12, 0), 0xFF);
    EXPECT_EQ(rig.screen_byte(12, 5), 0x00);
  });
  run();
  EXPECT_EQ(rig.text.current_font(), 0);
}

}  // namespace
}  // namespace veldra
