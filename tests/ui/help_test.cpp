// The help screen opened with F1 (its tabs, the marker and the panels) and
// the banner shown at start-up.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../support/settings_rig.h"
#include "ui/help.h"

namespace veldra {
namespace {

using test_support::ProgramInside;
using test_support::ScratchDir;
using test_support::ScreenReader;

constexpr int kSmallFont = 1;  // 8 x 8
constexpr int kBinderX = 48;

enum Tab { kCurs, kRang, kMenu, kFile, kQuit, kKeys };
const char* const kTabNames[6] = {"CURS", "RANG", "MENU", "FILE", "QUIT", "KEYS"};
// Where each tab's letters run down the binder: first row, column.
const int kTabRow[6] = {3, 9, 15, 3, 9, 15};
const int kTabColumn[6] = {4, 3, 2, 66, 65, 64};

// The tabs whose four letters are shown inverted (the marker), and those
// shown neither way.
struct Tabs {
  std::vector<int> marked;
  std::vector<int> unreadable;
};

Tabs tabs_of(const ScreenReader& screen) {
  Tabs tabs;
  for (int t = 0; t < 6; ++t) {
    bool inverted = true, normal = true;
    for (int i = 0; i < 4; ++i) {
      const int x = kBinderX + 8 * kTabColumn[t], y = 8 * (kTabRow[t] + i);
      const auto c = static_cast<std::uint8_t>(kTabNames[t][i]);
      inverted = inverted && screen.cell_is(x, y, c, kSmallFont, true);
      normal = normal && screen.cell_is(x, y, c, kSmallFont, false);
    }
    if (inverted) tabs.marked.push_back(t);
    if (!inverted && !normal) tabs.unreadable.push_back(t);
  }
  return tabs;
}

// The rows of the panel's text that the screen does not show at the text
// area (row r at y = 8r, from pel 104).
std::vector<std::string> panel_rows_missing(const ScreenReader& screen, int panel) {
  const char* const* rows = ui::Help::panel_text(panel);
  std::vector<std::string> missing;
  for (int r = 0; r < ui::Help::kPanelRows; ++r) {
    std::string text = rows[r];
    text.resize(57, ' ');  // blank after the row's text, through the frame's right column
    if (!screen.matches(104, 8 * (r + 1), text, kSmallFont)) missing.push_back(rows[r]);
  }
  return missing;
}

// Runs the program with a key script whose <Snap NAME> points keep the
// screen and the current font.
class HelpScreen : public testing::Test {
 protected:
  HelpScreen() : program(dir.path()) {}

  int run(const std::string& script, const std::vector<std::string>& names) {
    for (const std::string& name : names)
      program.at(name, [this, name] {
        shots.emplace(name, ScreenReader(test_support::bitmap_of(program.machine->video.render())));
        fonts[name] = program.app->text().current_font();
      });
    return program.run(script);
  }

  const ScreenReader& shot(const std::string& name) const { return shots.at(name); }

  ScratchDir dir;
  ProgramInside program;
  std::map<std::string, ScreenReader> shots;
  std::map<std::string, int> fonts;
};

TEST(HelpText, PanelsAreTheFiveTextsWithKeysTwice) {
  EXPECT_STREQ(ui::Help::panel_text(kCurs)[0], "       VIEW MODE CURSOR CONTROLS HELP PANEL");
  EXPECT_STREQ(ui::Help::panel_text(kRang)[0], "               SETTING RANGE HELP PANEL");
  EXPECT_STREQ(ui::Help::panel_text(kMenu)[0], "               MENU SELECTION HELP PANEL");
  EXPECT_STREQ(ui::Help::panel_text(kFile)[0], "             FILE NAME        HELP PANEL");
  EXPECT_STREQ(ui::Help::panel_text(kKeys)[0], "             FUNCTION KEYS    HELP PANEL");
  EXPECT_EQ(ui::Help::panel_text(kQuit), ui::Help::panel_text(kKeys));
  for (int p = 0; p < 6; ++p) {
    EXPECT_STREQ(ui::Help::panel_text(p)[1], "") << "panel " << p;
    for (int r = 0; r < ui::Help::kPanelRows; ++r)
      EXPECT_LE(std::string(ui::Help::panel_text(p)[r]).size(), 56u) << "panel " << p << " row " << r;
  }
  EXPECT_STREQ(ui::Help::panel_text(kRang)[17], " anchor the finger by pressing enter or \".\". As you move");
  EXPECT_STREQ(ui::Help::panel_text(kMenu)[18], " item will be available.");
  EXPECT_STREQ(ui::Help::panel_text(kKeys)[19], " Alt-C will clear the screen when in range mode.");
}

TEST(HelpText, BinderLeavesTheTextAreaBlankAndCarriesTheTabs) {
  const char* const* rows = ui::Help::binder();
  for (int r = 0; r < ui::Help::kRows; ++r) ASSERT_EQ(std::string(rows[r]).size(), 70u) << "row " << r;
  for (int r = 1; r <= 21; ++r) EXPECT_EQ(std::string(rows[r]).substr(7, 56), std::string(56, ' ')) << "row " << r;
  for (int t = 0; t < 6; ++t)
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(rows[kTabRow[t] + i][kTabColumn[t]], kTabNames[t][i]) << kTabNames[t];
}

TEST_F(HelpScreen, F1InTheMenuShowsTheMenuPanel) {
  ASSERT_EQ(run("<F1> <Snap open>", {"open"}), 3);
  EXPECT_EQ(tabs_of(shot("open")).marked, std::vector<int>{kMenu});
  EXPECT_EQ(tabs_of(shot("open")).unreadable, std::vector<int>{});
  EXPECT_EQ(panel_rows_missing(shot("open"), kMenu), std::vector<std::string>{});
  EXPECT_EQ(fonts["open"], kSmallFont);
}

// F1 at the FILE leaves that write and read the host's formats, reached by
// arrows (past the end of a level too): the item's description is on the
// line under the menu, and F1 shows the menu panel as at every leaf.
TEST(HelpAtFileLeaves, F1ShowsTheMenuPanelWithTheLeafHighlighted) {
  const struct {
    const char* keys;
    const char* description;
  } cases[] = {
      {R"("FSOM" <Right>)", "Apple MacIntosh MacPaint format"},
      {R"("FSOM" <Left>)", "Portable bitmap (.PBM)"},
      {R"("FR" <Left> <Left>)", "Portable Network Graphics"},
      {R"("FM" <Left>)", "Portable bitmap (.PBM)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    ScratchDir dir;
    ProgramInside program(dir.path());
    std::optional<ScreenReader> before, help;
    program.at("before", [&] { before.emplace(test_support::bitmap_of(program.machine->video.render())); });
    program.at("help", [&] { help.emplace(test_support::bitmap_of(program.machine->video.render())); });
    ASSERT_EQ(program.run(std::string(c.keys) + " <Snap before> <F1> <Snap help>"), 3);
    ASSERT_TRUE(before && help);
    EXPECT_TRUE(before->shows(c.description));
    EXPECT_EQ(tabs_of(*help).marked, std::vector<int>{kMenu});
    EXPECT_EQ(panel_rows_missing(*help, kMenu), std::vector<std::string>{});
  }
}

// Panel lines are 57 characters: the 57th blanks the frame's right column
// (column 63) on the rows a panel covers, and only there.
TEST_F(HelpScreen, PanelLinesBlankTheFramesRightColumnBesideThem) {
  ASSERT_EQ(run("<F1> <Snap menu> \"k\" <Snap keys>", {"menu", "keys"}), 3);
  const int x = kBinderX + 8 * 63;
  for (const char* name : {"menu", "keys"}) {
    for (int row = 1; row <= ui::Help::kPanelRows; ++row)
      EXPECT_TRUE(shot(name).cell_is(x, 8 * row, ' ', kSmallFont, false)) << name << ", row " << row;
    EXPECT_TRUE(shot(name).cell_is(x, 0, 0xBB, kSmallFont, false)) << name << ", the top right corner";
    EXPECT_TRUE(shot(name).cell_is(x, 8 * 21, 0xBA, kSmallFont, false)) << name << ", the frame below the panel";
    EXPECT_TRUE(shot(name).cell_is(x, 8 * 22, 0xBC, kSmallFont, false)) << name << ", the bottom right corner";
  }
}

TEST_F(HelpScreen, MarkerMovesWithoutChangingTheTextUntilEnter) {
  ASSERT_EQ(run("<F1> <Down> <Snap down> <Enter> <Snap enter>", {"down", "enter"}), 3);
  EXPECT_EQ(tabs_of(shot("down")).marked, std::vector<int>{kFile});
  EXPECT_EQ(panel_rows_missing(shot("down"), kMenu), std::vector<std::string>{}) << "still the menu panel";
  EXPECT_EQ(tabs_of(shot("enter")).marked, std::vector<int>{kFile}) << "the marker stays";
  EXPECT_EQ(panel_rows_missing(shot("enter"), kFile), std::vector<std::string>{});
}

TEST_F(HelpScreen, LettersMarkAndShowAtOnce) {
  ASSERT_EQ(run("<F1> \"c\" <Snap c> \"R\" <Snap r> \"k\" <Snap k> \"F\" <Snap f> \"m\" <Snap m> \"z\" <Snap z>",
                {"c", "r", "k", "f", "m", "z"}),
            3);
  const std::pair<const char*, int> expected[] = {{"c", kCurs}, {"r", kRang}, {"k", kKeys}, {"f", kFile}, {"m", kMenu}};
  for (const auto& [name, panel] : expected) {
    EXPECT_EQ(tabs_of(shot(name)).marked, std::vector<int>{panel}) << name;
    EXPECT_EQ(panel_rows_missing(shot(name), panel), std::vector<std::string>{}) << name;
  }
  EXPECT_EQ(tabs_of(shot("z")).marked, std::vector<int>{kMenu}) << "other letters do nothing";
  EXPECT_EQ(panel_rows_missing(shot("z"), kMenu), std::vector<std::string>{});
}

// Each key moves the marker from where the previous one left it.
TEST_F(HelpScreen, KeysMoveTheMarkerAroundTheTabs) {
  const std::pair<const char*, int> moves[] = {
      {"<Right>", kKeys}, {"<Right>", kMenu}, {"<Left>", kKeys}, {"<Left>", kMenu},  // MENU and KEYS pair up
      {"<Home>", kCurs},  {"<Right>", kFile}, {"<Left>", kCurs},                      // CURS and FILE
      {"<Down>", kRang},  {"<Left>", kQuit},  {"<Right>", kRang},                     // RANG and QUIT
      {"<Up>", kCurs},    {"<Up>", kKeys},    {"<Down>", kCurs},                      // around the ends
      {"<End>", kKeys},   {"<PgUp>", kFile},  {"<PgDn>", kKeys},                      // right column
      {"<Left>", kMenu},  {"<PgUp>", kCurs},  {"<PgDn>", kMenu},                      // left column
      {"<Down>", kFile},  {"<Down>", kQuit},
  };
  std::string script = "<F1> ";
  std::vector<std::string> names;
  for (std::size_t i = 0; i < std::size(moves); ++i) {
    names.push_back("move" + std::to_string(i));
    script += std::string(moves[i].first) + " <Snap " + names.back() + "> ";
  }
  ASSERT_EQ(run(script, names), 3);
  for (std::size_t i = 0; i < std::size(moves); ++i) {
    EXPECT_EQ(tabs_of(shot(names[i])).marked, std::vector<int>{moves[i].second})
        << "after key " << i << ", " << moves[i].first;
    EXPECT_EQ(tabs_of(shot(names[i])).unreadable, std::vector<int>{}) << "after key " << i;
  }
  EXPECT_EQ(panel_rows_missing(shot(names.back()), kMenu), std::vector<std::string>{}) << "moving shows no panel";
}

// Leaving: the font of the menu is current again and the menu is drawn
// again over the refreshed picture.
struct LeaveCase {
  const char* keys;
  const char* why;
};

class LeavingHelp : public HelpScreen, public testing::WithParamInterface<LeaveCase> {};

TEST_P(LeavingHelp, RestoresTheFontAndTheMenu) {
  ASSERT_EQ(run(std::string("<Right> <F1> ") + GetParam().keys + " <Snap after>", {"after"}), 3) << GetParam().why;
  const ScreenReader& screen = shot("after");
  EXPECT_EQ(fonts["after"], 0) << "the menu's font";
  EXPECT_TRUE(tabs_of(screen).marked.empty());
  EXPECT_FALSE(screen.shows("               MENU SELECTION HELP PANEL", kSmallFont));
  // The root menu with ENVIRN highlighted, and its description.
  EXPECT_TRUE(screen.matches(0, 0, "FILE    ", 0, ScreenReader::Ink::Normal, 13));
  EXPECT_TRUE(screen.inverted(64, 0, "ENVIRN ", 0, 13));
  EXPECT_TRUE(screen.matches(0, 16, "VELDRA Environment and optional features"));
}

INSTANTIATE_TEST_SUITE_P(HelpScreen, LeavingHelp,
                         testing::Values(LeaveCase{"\"Q\"", "Q leaves at once"},
                                         LeaveCase{"<Down> <Down> \"q\"", "q leaves from any tab"},
                                         LeaveCase{"<Esc>", "Esc leaves"},
                                         LeaveCase{"<Down> <Down> <Enter>", "Enter on QUIT leaves"},
                                         LeaveCase{"<Home> <Down> <Right> <Enter>", "QUIT reached sideways"}));

TEST_F(HelpScreen, QuitTabIsMarkedWithoutLeaving) {
  ASSERT_EQ(run("<F1> <Down> <Down> <Snap quit>", {"quit"}), 3);
  EXPECT_EQ(tabs_of(shot("quit")).marked, std::vector<int>{kQuit});
  EXPECT_EQ(fonts["quit"], kSmallFont) << "still in the help screen";
}

TEST_F(HelpScreen, F1InViewModeShowsTheCursorPanel) {
  ASSERT_EQ(run("<Esc> <F1> <Snap open> <Esc> <Snap after>", {"open", "after"}), 3);
  EXPECT_EQ(tabs_of(shot("open")).marked, std::vector<int>{kCurs});
  EXPECT_EQ(panel_rows_missing(shot("open"), kCurs), std::vector<std::string>{});
  EXPECT_EQ(fonts["after"], 0);
  EXPECT_TRUE(tabs_of(shot("after")).marked.empty());
}

// The banner: the logo and the box are on the screen at start-up, but the
// page holds nothing but its end marker.

void expect_empty_page(const test_support::Bitmap& page) {
  ASSERT_EQ(page.width, 1024);
  const std::size_t marker_at = page.bytes.size() - 4096;
  std::size_t first_set = 0;
  while (first_set < marker_at && page.bytes[first_set] == 0) ++first_set;
  EXPECT_EQ(first_set, marker_at) << "the first lit dot is at byte " << first_set;
  EXPECT_EQ(std::vector<std::uint8_t>(page.bytes.begin() + static_cast<long>(marker_at), page.bytes.end()),
            test_support::end_marker());
}

struct BannerCase {
  const char* adapter;
  std::uint8_t flip;  // what the screen shows of each logo byte: the byte exclusive-or this
  const char* why;
};

class Banner : public testing::TestWithParam<BannerCase> {};

TEST_P(Banner, LogoIsOnTheScreenButNotInThePage) {
  ScratchDir dir;
  const auto run = test_support::run_program(
      dir.path(), {"--ems", "0", "--adapter", GetParam().adapter, "--screenshot", "screen.pbm", "--dump-page", "page.pbm"});
  ASSERT_EQ(run.status, 3) << run.errors;
  const auto screen = test_support::read_pbm(dir / "screen.pbm");
  ASSERT_TRUE(screen);
  ASSERT_EQ(screen->width, 640);
  const std::uint8_t* logo = ui::Banner::logo();
  ASSERT_NE(logo, nullptr);
  // Screen lines 28 to 121 from byte column 2, below the menu's description
  // line.
  int differing = 0;
  for (int y = 30; y < 28 + ui::Banner::kLogoLines; ++y)
    for (int column = 2; column < 80; ++column)
      differing += screen->byte(column, y) != (logo[(y - 28) * ui::Banner::kLogoBytes + (column - 2)] ^ GetParam().flip);
  EXPECT_EQ(differing, 0) << "logo bytes not on the screen; " << GetParam().why;

  const ScreenReader reader(*screen);
  for (const std::string& line : test_support::lines_of(ui::Banner::kText)) EXPECT_TRUE(reader.shows(line)) << line;

  const auto page = test_support::read_pbm(dir / "page.pbm");
  ASSERT_TRUE(page);
  expect_empty_page(*page);
}

INSTANTIATE_TEST_SUITE_P(
    Banner, Banner,
    testing::Values(BannerCase{"ega-mono", 0x00, "mode 0Fh shows the logo as it is"},
                    // Mode 11h is placed like the 16-colour modes 10h and 12h:
                    // four page lines a logo line, the first one inverted, and
                    // its single plane shows that first line.
                    BannerCase{"vga-mono", 0xFF, "mode 11h shows the first, inverted, line of each four"}));

TEST(ColourBanner, LogoLeavesThePageEmptyToo) {
  ScratchDir dir;
  const auto run = test_support::run_program(dir.path(), {"--ems", "0", "--screenshot", "screen.pbm", "--dump-page", "page.pbm"});
  ASSERT_EQ(run.status, 3) << run.errors;
  const auto screen = test_support::read_pbm(dir / "screen.pbm");
  ASSERT_TRUE(screen);
  int lit = 0;
  for (int y = 30; y < 28 + ui::Banner::kLogoLines; ++y)
    for (int x = 16; x < 632; ++x) lit += screen->lit(x, y);
  EXPECT_GT(lit, 5000) << "the logo is on the screen in colour";
  const auto page = test_support::read_pbm(dir / "page.pbm");
  ASSERT_TRUE(page);
  expect_empty_page(*page);
}

}  // namespace
}  // namespace veldra
