// The screen as a window onto the page: the view limits, the scrolling
// steps and VIEW mode's keys, the refresh in every display layout (banks,
// planes, reduction, fat bits, the two halves of the 1280 board) and the
// grid.

#include <gtest/gtest.h>

#include <string>

#include "../support/rig.h"
#include "core/resume.h"
#include "ui/view_mode.h"

namespace veldra {
namespace {

using platform::Adapter;
using test_support::pattern_byte;
using test_support::Rig;
using test_support::RigSetup;

// Builds the record ViewMode::handle reads, deriving the class from the code so each case names
// only the key. The defaults, no shift and repeat 1, make a single plain press. ViewKeys uses
// repeat 2 for a held key and 0 or 3 for its mouse cases.
ui::KeyValue key_of(std::uint16_t key, std::uint8_t shift = 0, std::uint8_t repeat = 1) {
  ui::KeyValue v;
  v.key = key;
  v.key_class = ui::key_class_of(key);
  v.shift = shift;
  v.repeat = repeat;
  return v;
}

// The page pel at a linear pel address (line * W * 8 + pel).
bool page_pel(Rig& rig, std::uint64_t pel_address) {
  const std::uint32_t byte = static_cast<std::uint32_t>(pel_address / 8);
  const std::uint8_t value = *rig.page.at(core::Cursor::Two, byte);
  // The leftmost pel is the high bit, so pel 1029, at position 1029 % 8 = 5 within its byte, is
  // bit 2.
  return (value >> (7 - pel_address % 8)) & 1;
}

// Reads pixel (x, y) from the row-major image at three bytes per pixel. Any non-zero channel
// counts as lit, so colours are not told apart.
bool lit(const platform::ScreenImage& image, int x, int y) {
  const std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
  return p[0] || p[1] || p[2];
}

// ------------------------------------------------------------ view limits

struct LimitCase {
  const char* name;
  Adapter adapter;
  std::uint8_t mode;
  std::uint8_t planes;       // PLANES setting
  std::uint16_t width;
  // Conventional blocks given to the rig; they set the page length t that is read back below.
  int blocks;
  // Page lines one screen covers. The 480-line screen covers 480, and four times that, 1920, when
  // each of four planes takes its own page line.
  std::int64_t page_lines_shown;  // N
  // Bytes one screen line shows: 80 for the 640-pel screens, 90 for mode 0x43 and 160 across the
  // 1280-wide board.
  std::int64_t bytes_per_line;    // S
};

class ViewLimits : public ::testing::TestWithParam<LimitCase> {};

// bottom_limit is the last origin whose window still leaves the page's last line and each line's
// last column unseen. With W = 128, N = 480 and S = 80 it is (t - 480) * 128 - 81, which is line t
// - 481 at column 47. That window covers lines t - 481 to t - 2 and columns 47 to 126. The fat
// limit uses N / 8 because in the fat view each page line fills eight screen lines.
TEST_P(ViewLimits, LastLineAndColumnStayOutsideTheWindow) {
  const LimitCase c = GetParam();
  Rig rig({.conventional_blocks = c.blocks, .width = c.width, .adapter = c.adapter, .mode = 0});
  // The setting is made while the rig is still in mode 0, and the mode is entered after it. The
  // limits read below therefore belong to the mode as entered with that setting.
  rig.modes.set_planes_setting(c.planes);
  ASSERT_TRUE(rig.modes.enter(c.mode));
  // Page length in lines; the limits are line counts times the width.
  const std::int64_t t = rig.page.length();
  const std::int64_t w = c.width;
  EXPECT_EQ(rig.view.screen_page_lines(), c.page_lines_shown);
  EXPECT_EQ(rig.view.bottom_limit(), (t - c.page_lines_shown) * w - c.bytes_per_line - 1);
  EXPECT_EQ(rig.view.fat_bottom_limit(), (t - c.page_lines_shown / 8) * w - c.bytes_per_line - 1);
}

// Every width exceeds its S, so the column limit W - S - 1 is never negative. The 1280 case covers
// 800 page lines of 160 bytes, the layout the two-half test further down fills.
INSTANTIATE_TEST_SUITE_P(
    Modes, ViewLimits,
    ::testing::Values(LimitCase{"Vga", Adapter::Vga, 0x12, 1, 128, 10, 480, 80},
                      LimitCase{"VgaFourPlanes", Adapter::Vga, 0x12, 4, 128, 10, 1920, 80},
                      LimitCase{"EgaFourPlanes", Adapter::Ega, 0x10, 4, 256, 20, 1400, 80},
                      LimitCase{"Cga", Adapter::Cga, 0x06, 4, 128, 3, 200, 80},
                      LimitCase{"Hercules", Adapter::Hercules, 0x43, 1, 512, 20, 348, 90},
                      LimitCase{"Halves1280", Adapter::Vga, 0xC8, 1, 256, 20, 800, 160},
                      LimitCase{"Ati", Adapter::Vga, 0x53, 1, 128, 10, 560, 100}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// refresh clamps the normal view's origin to bottom_limit but leaves a fat-bits origin where it
// was set.
TEST(View, RefreshPullsAnOriginBeyondTheLimitBackOntoIt) {
  Rig rig;
  // The origin is set 5000 bytes past the limit, and refresh must bring it back exactly onto the
  // limit.
  rig.view.set_origin(rig.view.bottom_limit() + 5000);
  rig.view.refresh();
  EXPECT_EQ(rig.view.origin(), rig.view.bottom_limit());

  // The fat-bits view is not clamped.
  rig.view.set_fat_bits(true);
  // far is measured from the normal limit; the only expectation is that the fat view keeps it
  // unchanged.
  const std::uint32_t far = rig.view.bottom_limit() + 5000;
  rig.view.set_origin(far);
  rig.view.refresh();
  EXPECT_EQ(rig.view.origin(), far);
}

// ----------------------------------------------------------- scroll steps

struct EdgeCase {
  Adapter adapter;
  std::uint8_t mode;
  std::uint16_t width;
};

class RightEdge : public ::testing::TestWithParam<EdgeCase> {};

// Right moves the origin 8 bytes per press until the next step would pass column W - S - 1; that
// press lands on the column and blops. With W = 128 and S = 80 the column is 47. Five presses
// reach 40 and the sixth stops at 47, giving (47 + 7) / 8 = 6 presses.
TEST_P(RightEdge, RightStopsWithABlopAtColumnWMinusSMinus1) {
  const EdgeCase c = GetParam();
  Rig rig({.conventional_blocks = 10, .width = c.width, .adapter = c.adapter, .mode = c.mode});
  ui::ViewMode view_mode(rig.view, rig.keys, rig.text, rig.sound, rig.modes, rig.page);
  const std::uint32_t w = c.width;
  // S comes from the screen the mode set up, not from the case.
  const std::uint32_t s = rig.screen.bytes_per_line;
  rig.view.set_origin(3 * w);

  int presses = 0;
  // The 200-press cap ends the loop if no blop ever comes. The widest case, W = 1024, needs (943 +
  // 7) / 8 = 118 presses.
  while (rig.speaker.count("blop") == 0 && presses < 200) {
    view_mode.handle(key_of(ui::keycodes::kRight), ui::ViewEntry::FromMenu);
    ++presses;
  }
  EXPECT_EQ(rig.speaker.count("blop"), 1);
  EXPECT_EQ(rig.view.origin_column(), w - s - 1);
  EXPECT_EQ(rig.view.origin_line(), 3u);
  // Every press but the last moved the full 8 bytes.
  EXPECT_EQ(presses, static_cast<int>((w - s - 1 + 7) / 8));

  // A further Right at the edge blops again and leaves the origin where it was.
  view_mode.handle(key_of(ui::keycodes::kRight), ui::ViewEntry::FromMenu);
  EXPECT_EQ(rig.speaker.count("blop"), 2);
  EXPECT_EQ(rig.view.origin(), 3 * w + w - s - 1);
}

INSTANTIATE_TEST_SUITE_P(Widths, RightEdge,
                         ::testing::Values(EdgeCase{Adapter::Vga, 0x12, 128}, EdgeCase{Adapter::Vga, 0x12, 1024},
                                           EdgeCase{Adapter::Hercules, 0x43, 256},
                                           EdgeCase{Adapter::Cga, 0x06, 512}));

TEST(View, LeftStopsAtColumnZeroWithABlop) {
  Rig rig;
  rig.view.set_origin(7 * 128 + 5);
  rig.view.scroll_left(8);
  EXPECT_EQ(rig.view.origin(), 7u * 128);
  EXPECT_EQ(rig.speaker.count("blop"), 1);
}

TEST(View, UpFromLineTwoWithAFourLineStepLandsOnLineZero) {
  Rig rig;
  ui::ViewMode view_mode(rig.view, rig.keys, rig.text, rig.sound, rig.modes, rig.page);
  rig.view.set_origin(2 * 128 + 17);
  view_mode.handle(key_of(ui::keycodes::kUp), ui::ViewEntry::FromMenu);
  EXPECT_EQ(rig.view.origin(), 17u);
  EXPECT_EQ(rig.speaker.names(), std::vector<std::string>{"blop"});

  // With room enough the step is taken silently.
  rig.view.set_origin(9 * 128 + 17);
  view_mode.handle(key_of(ui::keycodes::kUp), ui::ViewEntry::FromMenu);
  EXPECT_EQ(rig.view.origin(), 5u * 128 + 17);
  EXPECT_EQ(rig.speaker.count("blop"), 1);
}

struct EndDownCase {
  const char* name;
  Adapter adapter;
  std::uint8_t mode;
  std::uint16_t width;
  int blocks;
  // Whether a four-line step down from bottom_limit would cross into the next 32768-byte block;
  // the test checks this flag against the real limit.
  bool step_leaves_last_block;
};

class EndThenDown : public ::testing::TestWithParam<EndDownCase> {};

// End puts the origin on bottom_limit, and then Down is pressed. If four lines further would stay
// in the same 32768-byte block, Down moves the origin one line back up, to limit - W. If that step
// would cross into the next block, the origin stays on the limit and Down blops.
TEST_P(EndThenDown, EndsOneLineAboveTheLimitOrOnlyBlops) {
  const EndDownCase c = GetParam();
  Rig rig({.conventional_blocks = c.blocks, .width = c.width, .adapter = c.adapter, .mode = c.mode});
  ui::ViewMode view_mode(rig.view, rig.keys, rig.text, rig.sound, rig.modes, rig.page);
  const std::uint32_t limit = rig.view.bottom_limit();
  // Integer division by 32768 numbers the block each address falls in; two different numbers mean
  // the step crosses a block boundary.
  const bool leaves = (limit + 4u * c.width) / 32768 != limit / 32768;
  // Stops the case when the rig's limit no longer puts it on the intended side, so a changed limit
  // cannot silently test the other branch.
  ASSERT_EQ(leaves, c.step_leaves_last_block) << "the case does not test what it says";

  view_mode.handle(key_of(ui::keycodes::kEnd), ui::ViewEntry::FromMenu);
  EXPECT_EQ(rig.view.origin(), limit);
  view_mode.handle(key_of(ui::keycodes::kDown), ui::ViewEntry::FromMenu);
  if (c.step_leaves_last_block) {
    EXPECT_EQ(rig.view.origin(), limit);
    EXPECT_EQ(rig.speaker.count("blop"), 1);
  } else {
    EXPECT_EQ(rig.view.origin(), limit - c.width);
    EXPECT_EQ(rig.speaker.count("blop"), 0);
  }
}

// Per the flags, mode 0x7C at W = 128 and the 1024-wide VGA case put a four-line step across a
// block boundary; the other two stay inside.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndThenDown,
    ::testing::Values(EndDownCase{"InsideBlockNarrow", Adapter::Vga, 0x12, 128, 10, false},
                      EndDownCase{"InsideBlockWide", Adapter::Ega, 0x0F, 1024, 20, false},
                      EndDownCase{"LeavesBlockNarrow", Adapter::Vga, 0x7C, 128, 10, true},
                      EndDownCase{"LeavesBlockWide", Adapter::Vga, 0x12, 1024, 20, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// In the fat view, End lands on fat_bottom_limit. A four-line step down then leaves the origin one
// line above it without a blop.
TEST(View, DownInTheFatViewStopsAtTheFatLimit) {
  Rig rig;
  rig.view.set_fat_bits(true);
  rig.view.end();
  EXPECT_EQ(rig.view.origin(), rig.view.fat_bottom_limit());
  rig.view.scroll_down(4 * 128);
  EXPECT_EQ(rig.view.origin(), rig.view.fat_bottom_limit() - 128);
  EXPECT_EQ(rig.speaker.count("blop"), 0);
}

struct KeyCase {
  const char* name;
  std::uint16_t key;
  std::uint8_t shift;
  std::uint8_t repeat;
  std::int64_t moved;  // bytes, or kTo* below
  int blops;
};

// Markers for moves that end at a fixed place rather than by an offset. At a million or more they
// lie far beyond any step used here, the largest being 28672.
constexpr std::int64_t kToHome = 1'000'000, kToLimit = 1'000'001, kToTopSameColumn = 1'000'002,
                       kToLimitLineSameColumn = 1'000'003;

class ViewKeys : public ::testing::TestWithParam<KeyCase> {};

// W = 256 and S = 80: the view can reach columns 0 to 175.
TEST_P(ViewKeys, MoveTheViewBy) {
  const KeyCase c = GetParam();
  Rig rig({.conventional_blocks = 10, .width = 256, .mode = 0x12});
  ui::ViewMode view_mode(rig.view, rig.keys, rig.text, rig.sound, rig.modes, rig.page);
  const std::int64_t start = 500 * 256 + 90;
  const std::int64_t limit = rig.view.bottom_limit();
  rig.view.set_origin(static_cast<std::uint32_t>(start));

  view_mode.handle(key_of(c.key, c.shift, c.repeat), ui::ViewEntry::FromMenu);

  std::int64_t expected = start + c.moved;
  if (c.moved == kToHome) expected = 0;
  if (c.moved == kToLimit) expected = limit;
  if (c.moved == kToTopSameColumn) expected = 90;
  // limit / 256 * 256 drops the limit's column and keeps its line; adding 90 keeps the starting
  // column.
  if (c.moved == kToLimitLineSameColumn) expected = limit / 256 * 256 + 90;
  EXPECT_EQ(rig.view.origin(), expected);
  EXPECT_EQ(rig.speaker.count("blop"), c.blops);
}

// Shift values passed through key_of; the table pairs kBothShifts with repeat 0 for its slow mouse
// case.
constexpr std::uint8_t kShift = 0x02, kBothShifts = 0x03;

// Plain arrows step 8 bytes or 4 lines, and Shift steps 1 byte or 1 line. Repeat 2 makes a held
// step of 24 bytes or 16 lines, and the mouse cases move 1 byte or 4 lines. PgDn and PgUp move
// 16384 bytes (64 lines at W = 256), Ctrl with them 28672 (112 lines), and Ctrl with Left or Right
// the screen's 80 bytes. F2, F7, '.' and a letter leave the view where it was.
INSTANTIATE_TEST_SUITE_P(
    Keys, ViewKeys,
    ::testing::Values(KeyCase{"Right", 0x4D00, 0, 1, 8, 0}, KeyCase{"ShiftRight", 0x4D00, kShift, 1, 1, 0},
                      KeyCase{"HeldRight", 0x4D00, 0, 2, 24, 0}, KeyCase{"MouseSlowRight", 0x4D00, kBothShifts, 0, 1, 0},
                      KeyCase{"Left", 0x4B00, 0, 1, -8, 0}, KeyCase{"ShiftLeft", 0x4B00, kShift, 1, -1, 0},
                      KeyCase{"HeldLeft", 0x4B00, 0, 2, -24, 0}, KeyCase{"Down", 0x5000, 0, 1, 4 * 256, 0},
                      KeyCase{"ShiftDown", 0x5000, kShift, 1, 256, 0}, KeyCase{"HeldDown", 0x5000, 0, 2, 16 * 256, 0},
                      KeyCase{"MouseFastDown", 0x5000, 0, 3, 4 * 256, 0}, KeyCase{"Up", 0x4800, 0, 1, -4 * 256, 0},
                      KeyCase{"ShiftUp", 0x4800, kShift, 1, -256, 0}, KeyCase{"HeldUp", 0x4800, 0, 2, -16 * 256, 0},
                      KeyCase{"PgDn", 0x5100, 0, 1, 16384, 0}, KeyCase{"PgUp", 0x4900, 0, 1, -16384, 0},
                      KeyCase{"CtrlPgDn", 0x7600, 0, 1, 28672, 0}, KeyCase{"CtrlPgUp", 0x8400, 0, 1, -28672, 0},
                      KeyCase{"CtrlLeft", 0x7300, 0, 1, -80, 0}, KeyCase{"CtrlRight", 0x7400, 0, 1, 80, 0},
                      KeyCase{"Home", 0x4700, 0, 1, kToHome, 0}, KeyCase{"End", 0x4F00, 0, 1, kToLimit, 0},
                      KeyCase{"CtrlHome", 0x7700, 0, 1, kToTopSameColumn, 0},
                      KeyCase{"CtrlEnd", 0x7500, 0, 1, kToLimitLineSameColumn, 0},
                      KeyCase{"F2", 0x3C00, 0, 1, 0, 0}, KeyCase{"F7", 0x4100, 0, 1, 0, 0},
                      KeyCase{"Dot", 0x342E, 0, 1, 0, 0}, KeyCase{"Letter", 0x1E61, 0, 1, 0, 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The expected origin is fat_bottom_limit itself even though the view started in column 3. In the
// normal view, by contrast, Ctrl+End keeps the column.
TEST(ViewMode, CtrlEndInTheFatViewGoesToTheFatLimit) {
  Rig rig;
  ui::ViewMode view_mode(rig.view, rig.keys, rig.text, rig.sound, rig.modes, rig.page);
  rig.view.set_fat_bits(true);
  rig.view.set_origin(100 * 128 + 3);
  view_mode.handle(key_of(0x7500), ui::ViewEntry::FromMenu);
  EXPECT_EQ(rig.view.origin(), rig.view.fat_bottom_limit());
}

TEST(ViewMode, EscAndEnterSoundBlipAndBlop) {
  Rig rig;
  ui::ViewMode view_mode(rig.view, rig.keys, rig.text, rig.sound, rig.modes, rig.page);
  view_mode.handle(key_of(ui::keycodes::kEsc), ui::ViewEntry::FromMenu);
  view_mode.handle(key_of(ui::keycodes::kEnter), ui::ViewEntry::FromMenu);
  // Each key sounds blip then blop, and from the menu neither key throws.
  EXPECT_EQ(rig.speaker.names(), (std::vector<std::string>{"blip", "blop", "blip", "blop"}));

  // Reached from a leaf, Esc goes back to that leaf's menu level.
  rig.speaker.clear();
  // The same two sounds are made before the throw.
  EXPECT_THROW(view_mode.handle(key_of(ui::keycodes::kEsc), ui::ViewEntry::FromLeaf), core::AbandonLeaf);
  EXPECT_EQ(rig.speaker.names(), (std::vector<std::string>{"blip", "blop"}));
}

TEST(ViewMode, SlashAndF9ShowTheRootMenu) {
  Rig rig;
  ui::ViewMode view_mode(rig.view, rig.keys, rig.text, rig.sound, rig.modes, rig.page);
  // Both keys leave ViewMode by throwing EnterRootMenu rather than returning.
  EXPECT_THROW(view_mode.handle(key_of(ui::keycodes::kSlash), ui::ViewEntry::FromMenu), core::EnterRootMenu);
  EXPECT_THROW(view_mode.handle(key_of(0x4300), ui::ViewEntry::FromMenu), core::EnterRootMenu);
}

TEST(ViewMode, F5AndF6EnterTheCgaModes) {
  Rig rig;
  ui::ViewMode view_mode(rig.view, rig.keys, rig.text, rig.sound, rig.modes, rig.page);
  // F5 sets mode 0x06 before throwing AbortToView, so the new mode is already in place when the
  // throw is caught. F6 does the same with mode 0x04.
  EXPECT_THROW(view_mode.handle(key_of(0x3F00), ui::ViewEntry::FromMenu), core::AbortToView);
  EXPECT_EQ(rig.screen.mode_id, 0x06);
  EXPECT_THROW(view_mode.handle(key_of(0x4000), ui::ViewEntry::FromMenu), core::AbortToView);
  EXPECT_EQ(rig.screen.mode_id, 0x04);
  // The limits follow the new screen.
  EXPECT_EQ(rig.view.screen_page_lines(), 200);
}

TEST(ViewMode, F10ShowsTheQuitMenuThenViewModeAgain) {
  Rig rig;
  ui::ViewMode view_mode(rig.view, rig.keys, rig.text, rig.sound, rig.modes, rig.page);
  int shown = 0;
  view_mode.on_quit_menu = [&] { ++shown; };
  // F10 calls on_quit_menu once, then throws AbortToView so that view mode is entered again.
  EXPECT_THROW(view_mode.handle(key_of(0x4400), ui::ViewEntry::FromMenu), core::AbortToView);
  EXPECT_EQ(shown, 1);
}

TEST(ViewMode, F3AndF4StepTheCgaCounters) {
  Rig rig;
  ui::ViewMode view_mode(rig.view, rig.keys, rig.text, rig.sound, rig.modes, rig.page);
  view_mode.handle(key_of(0x3D00), ui::ViewEntry::FromMenu);
  view_mode.handle(key_of(0x3D00), ui::ViewEntry::FromMenu);
  view_mode.handle(key_of(0x3E00), ui::ViewEntry::FromMenu);
  // Two presses of F3 step the background counter to 2 and one press of F4 steps the palette
  // counter to 1, counted from a fresh rig.
  EXPECT_EQ(rig.modes.background_counter(), 2);
  EXPECT_EQ(rig.modes.palette_counter(), 1);
}

// ---------------------------------------------------------- refresh layouts

struct LayoutCase {
  const char* name;
  Adapter adapter;
  std::uint8_t mode;
  // Segment of display memory the screen lines are read back from.
  std::uint16_t segment;
  int bytes_per_line;
  // Screen lines held in each bank; lines_per_bank times banks is the screen height.
  int lines_per_bank;
  // Banks the screen lines are spread over, each starting 8192 bytes after the one before.
  int banks;
};

class RefreshLayout : public ::testing::TestWithParam<LayoutCase> {};

// Refresh copies S bytes from each page line, starting at the origin, into one screen line. Screen
// line n goes to bank n % banks at row n / banks.
TEST_P(RefreshLayout, ScreenLinesComeFromConsecutivePageLinesInBankOrder) {
  const LayoutCase c = GetParam();
  Rig rig({.conventional_blocks = 10, .width = 128, .adapter = c.adapter, .mode = c.mode});
  ASSERT_EQ(rig.screen.mode_id, c.mode);
  rig.fill_page(pattern_byte);
  const std::uint32_t origin = 37 * 128 + 11;
  rig.view.set_origin(origin);
  rig.view.refresh();

  for (int n = 0; n < c.lines_per_bank * c.banks; ++n) {
    const int offset = (n % c.banks) * 8192 + (n / c.banks) * c.bytes_per_line;
    for (int i = 0; i < c.bytes_per_line; ++i) {
      // The window runs on into the next page line where S + column > W.
      const std::uint32_t address = origin + static_cast<std::uint32_t>(n) * 128 + static_cast<std::uint32_t>(i);
      ASSERT_EQ(rig.video.read(c.segment, static_cast<std::uint16_t>(offset + i)),
                pattern_byte(address / 128, address % 128))
          << "screen line " << n << " byte " << i;
    }
  }
}

// The 480 lines form one bank of 480 and 200 lines form 2 banks of 100. Mode 0x43's 348 lines are
// 4 banks of 87 and mode 0x40's 400 are 4 banks of 100. Mode 0x7C shows 512 lines of 64 bytes.
INSTANTIATE_TEST_SUITE_P(
    Modes, RefreshLayout,
    ::testing::Values(LayoutCase{"Vga", Adapter::Vga, 0x12, 0xA000, 80, 480, 1},
                      LayoutCase{"EgaMono", Adapter::EgaMono, 0x0F, 0xA000, 80, 350, 1},
                      LayoutCase{"CgaInterlace", Adapter::Cga, 0x06, 0xB800, 80, 100, 2},
                      LayoutCase{"Hercules", Adapter::Hercules, 0x43, 0xB000, 90, 87, 4},
                      LayoutCase{"Att", Adapter::Att, 0x40, 0xB800, 80, 100, 4},
                      LayoutCase{"Genoa512", Adapter::Vga, 0x7C, 0xA000, 64, 512, 1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Refresh, CgaPictureAsTheMonitorShowsIt) {
  Rig rig({.adapter = Adapter::Cga, .mode = 0x06});
  rig.fill_page(pattern_byte);
  rig.view.set_origin(3 * 128);
  rig.view.refresh();
  const platform::ScreenImage image = rig.video.render();
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 200);
  for (int y = 0; y < 200; y += 7)
    for (int x = 0; x < 640; ++x)
      ASSERT_EQ(lit(image, x, y), page_pel(rig, (3u + y) * 1024u + x)) << x << "," << y;
}

// With four planes each screen line takes four consecutive page lines, one per plane, so the
// screen covers 1920 page lines.
TEST(Refresh, FourPlanesTakeFourConsecutivePageLinesPerScreenLine) {
  Rig rig({.conventional_blocks = 10, .width = 128, .mode = 0});
  rig.modes.set_planes_setting(4);
  ASSERT_TRUE(rig.modes.enter(0x12));
  ASSERT_EQ(rig.screen.planes, 4);
  EXPECT_EQ(rig.view.screen_page_lines(), 1920);
  rig.fill_page(pattern_byte);
  const std::uint32_t origin = 21 * 128 + 6;
  rig.view.set_origin(origin);
  rig.view.refresh();

  for (int plane = 0; plane < 4; ++plane) {
    // Selecting a plane for reading makes the reads at 0xA000 below return that plane's bytes.
    rig.video.out(0x3CE, 4);  // read map select
    rig.video.out(0x3CF, static_cast<std::uint8_t>(plane));
    for (int n = 0; n < 480; ++n) {
      for (int i = 0; i < 80; ++i) {
        const std::uint32_t address = origin + static_cast<std::uint32_t>(4 * n + plane) * 128 + static_cast<std::uint32_t>(i);
        ASSERT_EQ(rig.video.read(0xA000, static_cast<std::uint16_t>(n * 80 + i)),
                  pattern_byte(address / 128, address % 128))
            << "plane " << plane << " screen line " << n << " byte " << i;
      }
    }
  }
}

TEST(Refresh, FourPlanesGiveTheColourBitsOfEachDot) {
  Rig rig({.conventional_blocks = 10, .width = 128, .mode = 0});
  rig.modes.set_planes_setting(4);
  ASSERT_TRUE(rig.modes.enter(0x12));
  // Screen line 0, first dot: only plane 0 lit. Screen line 1: all four.
  rig.page.line(core::Cursor::One, 0)[0] = 0x80;
  for (std::uint32_t y = 4; y < 8; ++y) rig.page.line(core::Cursor::One, y)[0] = 0x80;
  rig.view.refresh();
  const platform::ScreenImage image = rig.video.render();
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  auto rgb = [&](int x, int y) {
    const std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(rgb(0, 0), (std::vector<int>{0x00, 0x00, 0xAA}));  // colour 1, blue
  EXPECT_EQ(rgb(0, 1), (std::vector<int>{0xFF, 0xFF, 0xFF}));  // colour 15, white
  EXPECT_EQ(rgb(1, 0), (std::vector<int>{0x00, 0x00, 0x00}));
}

struct ReductionCase {
  int reduction;
  std::uint16_t width;
};

class Reduction : public ::testing::TestWithParam<ReductionCase> {};

// At reduction R each screen line starts R page lines below the one before, and its pels are every
// R-th page pel. One screen line therefore spans 640 * R page pels and may run on into the
// following page line.
TEST_P(Reduction, EachScreenPelIsTheFirstOfItsGroupOfRPagePels) {
  const ReductionCase c = GetParam();
  Rig rig({.conventional_blocks = 20, .width = c.width, .mode = 0x12});
  rig.fill_page(pattern_byte);
  const std::uint32_t w = c.width;
  const std::uint32_t origin = 7 * w + 3;
  rig.view.set_origin(origin);
  rig.view.set_reduction(c.reduction);
  rig.view.refresh();

  const std::uint32_t r = static_cast<std::uint32_t>(c.reduction);
  int lines_checked = 0;
  for (std::uint32_t n = 0; n < 480; ++n) {
    // Linear pel address of screen line n's first pel. With W = 128, origin 7 * 128 + 3 = 899 and
    // R = 2, line n starts at pel 7192 + 2048 n.
    const std::uint64_t first = static_cast<std::uint64_t>(origin) * 8 + static_cast<std::uint64_t>(n) * r * w * 8;
    // Stops at the first screen line whose pels would reach past the page's last line.
    if ((first + 640 * r) / (8 * w) >= rig.page.length()) break;
    for (std::uint32_t x = 0; x < 640; ++x) {
      const bool shown = (rig.screen_byte(static_cast<int>(n), static_cast<int>(x / 8)) >> (7 - x % 8)) & 1;
      ASSERT_EQ(shown, page_pel(rig, first + static_cast<std::uint64_t>(r) * x)) << "line " << n << " pel " << x;
    }
    ++lines_checked;
  }
  // More than 100 lines must have been compared, so the early stop cannot leave the test empty.
  EXPECT_GT(lines_checked, 100);
}

INSTANTIATE_TEST_SUITE_P(Factors, Reduction,
                         ::testing::Values(ReductionCase{2, 512}, ReductionCase{4, 512},
                                           ReductionCase{2, 128}, ReductionCase{4, 128}),
                         [](const auto& param_info) {
                           // Names the cases in the form R2W512.
                           return "R" + std::to_string(param_info.param.reduction) + "W" +
                                  std::to_string(param_info.param.width);
                         });

TEST(Refresh, ReductionByTwoPicksBits7531OfEachPageByte) {
  Rig rig({.width = 256, .mode = 0x12});
  std::uint8_t* line = rig.page.line(core::Cursor::One, 0);
  line[0] = 0xAA;  // bits 7, 5, 3, 1 set
  line[1] = 0x55;  // none of them
  line[2] = 0x80;
  line[3] = 0x7F;
  rig.view.set_reduction(2);
  rig.view.refresh();
  // At R = 2 each page byte gives its bits 7, 5, 3 and 1. 0xAA gives 1111 and 0x55 gives 0000,
  // making 0xF0; 0x80 gives 1000 and 0x7F gives 0111, making 0x87.
  EXPECT_EQ(rig.screen_byte(0, 0), 0xF0);
  EXPECT_EQ(rig.screen_byte(0, 1), 0x87);

  // At R = 4 each byte gives only bits 7 and 3, two screen pels per page byte.
  rig.view.set_reduction(4);
  line[0] = 0x88;  // bits 7 and 3
  line[1] = 0x77;
  line[2] = 0x80;
  line[3] = 0x08;
  rig.view.refresh();
  EXPECT_EQ(rig.screen_byte(0, 0), 0xC9);  // 11 00 10 01
}

class FatBits : public ::testing::TestWithParam<EdgeCase> {};

// In the fat view, screen line n, pel x shows page pel x / 8 of page line n / 8 below the origin.
// Each page pel therefore fills eight screen pels on each of eight screen lines.
TEST_P(FatBits, EachPagePelBecomesAnEightByEightBlock) {
  const EdgeCase c = GetParam();
  Rig rig({.conventional_blocks = 10, .width = c.width, .adapter = c.adapter, .mode = c.mode});
  rig.fill_page(pattern_byte);
  const std::uint32_t origin = 9 * c.width + 2;
  rig.view.set_origin(origin);
  rig.view.set_fat_bits(true);
  rig.view.refresh();
  const int s = rig.screen.bytes_per_line;
  for (int n = 0; n < rig.screen.screen_lines(); ++n) {
    for (int x = 0; x < s * 8; ++x) {
      const bool shown = (rig.screen_byte(n, x / 8) >> (7 - x % 8)) & 1;
      const std::uint64_t pel = static_cast<std::uint64_t>(origin) * 8 +
                                static_cast<std::uint64_t>(n / 8) * c.width * 8 + static_cast<std::uint64_t>(x / 8);
      ASSERT_EQ(shown, page_pel(rig, pel)) << "line " << n << " pel " << x;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, FatBits,
                         ::testing::Values(EdgeCase{Adapter::Vga, 0x12, 128}, EdgeCase{Adapter::Cga, 0x06, 256},
                                           EdgeCase{Adapter::Vga, 0x7C, 512}));

// The 1280 by 800 board shows two halves selected through port 0x3DF. Refresh fills the first half
// with the even-offset page lines from the origin and the second with the odd ones.
TEST(Refresh, TheHalvesOf1280x800HoldEvenAndOddPageLines) {
  Rig rig({.conventional_blocks = 10, .width = 256, .mode = 0xC8});
  ASSERT_EQ(rig.screen.mode_id, 0xC8);
  rig.fill_page(pattern_byte);
  const std::uint32_t origin = 5 * 256 + 4;
  rig.view.set_origin(origin);
  // Clearing the log first leaves only the port writes refresh makes.
  rig.video.clear_port_log();
  rig.view.refresh();

  // Refresh selects each half with its 0x3DF value and then writes 0x3DD and 0x3DE, first half
  // first.
  const std::vector<std::pair<std::uint16_t, std::uint8_t>> expected_ports = {
      {0x3DF, 0xC8}, {0x3DD, 0x00}, {0x3DE, 0x00}, {0x3DF, 0xCB}, {0x3DD, 0x00}, {0x3DE, 0x00}};
  EXPECT_EQ(rig.video.port_writes(), expected_ports);

  for (int half = 0; half < 2; ++half) {
    // The test selects each half with the same 0x3DF values before reading it back.
    rig.video.out(0x3DF, half == 0 ? 0xC8 : 0xCB);
    for (int n = 0; n < 400; ++n) {
      const std::uint32_t line = 5 + 2 * static_cast<std::uint32_t>(n) + static_cast<std::uint32_t>(half);
      for (int i = 0; i < 160; ++i)
        ASSERT_EQ(rig.video.read(0xA000, static_cast<std::uint16_t>(n * 160 + i)),
                  pattern_byte(line, 4 + static_cast<std::uint32_t>(i)))
            << "half " << half + 1 << " line " << n << " byte " << i;
    }
  }

  // The monitor interleaves the halves into one picture of the page.
  const platform::ScreenImage image = rig.video.render();
  ASSERT_EQ(image.width, 1280);
  ASSERT_EQ(image.height, 800);
  for (int y = 0; y < 800; y += 3)
    for (int x = 0; x < 1280; ++x)
      ASSERT_EQ(lit(image, x, y), page_pel(rig, (5u + y) * 2048u + 32 + x)) << x << "," << y;
}

// ------------------------------------------------------------------ grid

class Grid : public ::testing::TestWithParam<LayoutCase> {};

// Across the screen, the grid lights pel 15 of every 16. Down the screen, each complete 16-line
// band gets one lit line at row 16 - banks within it, and a band cut off by the screen's end gets
// none. With two banks the rows are 14, 30 and so on up to 190. With four banks and 348 lines they
// run from 12 to 332, leaving rows 336 to 347 without a grid line.
TEST_P(Grid, LinesEverySixteenPelsAndTheCrossingsLit) {
  const LayoutCase c = GetParam();
  Rig rig({.adapter = c.adapter, .mode = c.mode});
  // A cleared screen means every lit pel below comes from the grid.
  rig.fill_screen([](int, int) { return 0; });
  rig.view.draw_grid();
  const int lines = c.lines_per_bank * c.banks;
  for (int y = 0; y < lines; ++y) {
    for (int x = 0; x < c.bytes_per_line * 8; ++x) {
      const bool shown = (rig.screen_byte(y, x / 8) >> (7 - x % 8)) & 1;
      const bool expected = x % 16 == 15 || (y % 16 == 16 - c.banks && y / 16 < lines / 16);
      ASSERT_EQ(shown, expected) << "pel " << x << " line " << y;
    }
  }
}

// Drawing the grid a second time undoes the first, returning the refreshed picture byte for byte.
TEST_P(Grid, DrawnTwiceLeavesTheScreenAsItWas) {
  const LayoutCase c = GetParam();
  Rig rig({.adapter = c.adapter, .mode = c.mode});
  rig.fill_page(pattern_byte);
  rig.view.refresh();
  const std::vector<std::uint8_t> before = rig.screen_bytes();
  rig.view.draw_grid();
  // The grid must change the picture, or the equality after the second draw would prove nothing.
  EXPECT_NE(rig.screen_bytes(), before);
  rig.view.draw_grid();
  EXPECT_EQ(rig.screen_bytes(), before);
}

INSTANTIATE_TEST_SUITE_P(Modes, Grid,
                         ::testing::Values(LayoutCase{"Vga", Adapter::Vga, 0x12, 0xA000, 80, 480, 1},
                                           LayoutCase{"Cga", Adapter::Cga, 0x06, 0xB800, 80, 100, 2},
                                           LayoutCase{"Hercules", Adapter::Hercules, 0x43, 0xB000, 90, 87, 4}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace veldra
