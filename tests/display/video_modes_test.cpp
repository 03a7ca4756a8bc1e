// Graphics modes: the screen descriptor of every mode, the adapter search,
// presence tests, colour planes, the CGA colour counters and the boards'
// port programming.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../support/rig.h"

namespace veldra {
namespace {

using platform::Adapter;
using test_support::Rig;
using PortWrites = std::vector<std::pair<std::uint16_t, std::uint8_t>>;

struct ModeCase {
  const char* name;
  Adapter adapter;
  std::uint8_t mode;
  std::uint16_t segment;
  std::uint16_t bytes_per_line;
  // Lines per bank times banks gives the monitor height in the banked modes: 100 × 2 = 200, 100 ×
  // 4 = 400, 87 × 4 = 348.
  std::uint16_t lines_per_bank;
  std::uint16_t banks;
  int screen_width;   // pels the monitor shows
  int screen_height;
};

class ModeTable : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeTable, EnteringFillsTheDescriptorAndTheMonitorFollows) {
  const ModeCase c = GetParam();
  // The rig starts in mode 0, so every descriptor field below comes from enter().
  Rig rig({.adapter = c.adapter, .mode = 0});
  ASSERT_TRUE(rig.modes.enter(c.mode));
  EXPECT_EQ(rig.screen.mode_id, c.mode);
  EXPECT_EQ(rig.screen.segment, c.segment);
  EXPECT_EQ(rig.screen.bytes_per_line, c.bytes_per_line);
  EXPECT_EQ(rig.screen.lines_per_bank, c.lines_per_bank);
  EXPECT_EQ(rig.screen.banks, c.banks);
  // No planes setting is changed here, so every mode reports one plane.
  EXPECT_EQ(rig.screen.planes, 1);
  EXPECT_EQ(rig.video.mode(), c.mode);
  // The rendered image follows the mode the video device was actually put in, not the descriptor.
  const platform::ScreenImage image = rig.video.render();
  EXPECT_EQ(image.width, c.screen_width);
  EXPECT_EQ(image.height, c.screen_height);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ModeTable,
    ::testing::Values(ModeCase{"CgaColour04", Adapter::Cga, 0x04, 0xB800, 80, 100, 2, 320, 200},
                      ModeCase{"CgaMono06", Adapter::Cga, 0x06, 0xB800, 80, 100, 2, 640, 200},
                      ModeCase{"Genius08", Adapter::Vga, 0x08, 0xA000, 91, 512, 1, 728, 512},
                      ModeCase{"EgaMono0F", Adapter::Ega, 0x0F, 0xA000, 80, 350, 1, 640, 350},
                      ModeCase{"EgaColour10", Adapter::Ega, 0x10, 0xA000, 80, 350, 1, 640, 350},
                      ModeCase{"Mcga11", Adapter::Vga, 0x11, 0xA000, 80, 480, 1, 640, 480},
                      ModeCase{"Vga12", Adapter::Vga, 0x12, 0xA000, 80, 480, 1, 640, 480},
                      ModeCase{"Tseng25", Adapter::Vga, 0x25, 0xA000, 80, 480, 1, 640, 480},
                      ModeCase{"Att40", Adapter::Att, 0x40, 0xB800, 80, 100, 4, 640, 400},
                      ModeCase{"Hercules43", Adapter::Hercules, 0x43, 0xB000, 90, 87, 4, 720, 348},
                      ModeCase{"Paradise50", Adapter::Vga, 0x50, 0xA000, 80, 480, 1, 640, 480},
                      ModeCase{"AtiVip53", Adapter::Vga, 0x53, 0xA000, 100, 560, 1, 800, 560},
                      ModeCase{"Genoa59", Adapter::Vga, 0x59, 0xA000, 90, 512, 1, 720, 512},
                      ModeCase{"Genoa73", Adapter::Vga, 0x73, 0xA000, 80, 480, 1, 640, 480},
                      ModeCase{"Genoa7C", Adapter::Vga, 0x7C, 0xA000, 64, 512, 1, 512, 512},
                      ModeCase{"Board88", Adapter::Vga, 0x88, 0xA000, 80, 400, 1, 640, 400},
                      ModeCase{"BoardC8", Adapter::Vga, 0xC8, 0xA000, 160, 400, 1, 1280, 800}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct SearchCase {
  const char* adapter_name;
  std::uint8_t expected_mode;
};

class AdapterSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(AdapterSearch, FindsTheBestModeOfTheBoard) {
  const SearchCase c = GetParam();
  Adapter adapter{};
  ASSERT_TRUE(platform::parse_adapter(c.adapter_name, adapter));
  Rig rig({.adapter = adapter, .mode = 0});
  // Configured mode 0 makes the adapter search choose the mode.
  rig.modes.enter_configured(0x00);
  EXPECT_EQ(rig.screen.mode_id, c.expected_mode);
  EXPECT_EQ(rig.video.mode(), c.expected_mode);
}

TEST_P(AdapterSearch, AnUnknownConfiguredModeSearchesLikeModeZero) {
  const SearchCase c = GetParam();
  Adapter adapter{};
  ASSERT_TRUE(platform::parse_adapter(c.adapter_name, adapter));
  // None of these modes is in the mode table above; each yields the same mode as configured mode
  // 0.
  for (std::uint8_t unknown : {0x01, 0x03, 0x07, 0x13, 0x41, 0x99, 0xC9, 0xFF}) {
    Rig rig({.adapter = adapter, .mode = 0});
    rig.modes.enter_configured(unknown);
    EXPECT_EQ(rig.screen.mode_id, c.expected_mode) << "configured mode " << int{unknown};
  }
}

INSTANTIATE_TEST_SUITE_P(Adapters, AdapterSearch,
                         ::testing::Values(SearchCase{"vga", 0x12}, SearchCase{"ega", 0x10},
                                           SearchCase{"cga", 0x06}, SearchCase{"herc", 0x43},
                                           SearchCase{"att", 0x40}, SearchCase{"vga-mono", 0x11},
                                           SearchCase{"ega-mono", 0x0F}),
                         [](const auto& param_info) {
                           // gtest test names may hold only letters, digits and underscores, so
                           // hyphens are replaced.
                           std::string name = param_info.param.adapter_name;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

TEST(VideoModes, AConfiguredModeIsEnteredDirectly) {
  Rig rig({.adapter = Adapter::Vga, .mode = 0});
  // A known configured mode is entered without the search, even 0x06 on a VGA, where the search
  // would pick 0x12.
  rig.modes.enter_configured(0x06);
  EXPECT_EQ(rig.screen.mode_id, 0x06);
}

struct PresenceCase {
  Adapter adapter;
  bool ega, vga, hercules, olivetti;
};

class PresenceTests : public ::testing::TestWithParam<PresenceCase> {};

TEST_P(PresenceTests, AnswerAsTheBoardWould) {
  const PresenceCase c = GetParam();
  Rig rig({.adapter = c.adapter, .mode = 0});
  EXPECT_EQ(rig.modes.ega_present(), c.ega);
  EXPECT_EQ(rig.modes.vga_present(), c.vga);
  EXPECT_EQ(rig.modes.hercules_present(), c.hercules);
  EXPECT_EQ(rig.modes.olivetti_present(), c.olivetti);
}

INSTANTIATE_TEST_SUITE_P(Adapters, PresenceTests,
                         ::testing::Values(PresenceCase{Adapter::Vga, true, true, false, false},
                                           PresenceCase{Adapter::VgaMono, true, true, false, false},
                                           PresenceCase{Adapter::Ega, true, false, false, false},
                                           PresenceCase{Adapter::EgaMono, true, false, false, false},
                                           PresenceCase{Adapter::Cga, false, false, false, false},
                                           PresenceCase{Adapter::Hercules, false, false, true, false},
                                           PresenceCase{Adapter::Att, false, false, false, true}));

TEST(VideoModes, HerculesTestPutsTheWordItProbedBack) {
  Rig rig({.adapter = Adapter::Hercules, .mode = 0});
  // A known word is placed at the probed location first, so the check below shows the probe
  // restores it.
  rig.video.write_word(0xB000, 0x1B58, 0x1234);
  EXPECT_TRUE(rig.modes.hercules_present());
  EXPECT_EQ(rig.video.read_word(0xB000, 0x1B58), 0x1234);
}

TEST(VideoModes, AFailedPresenceTestChangesNothing) {
  // A CGA cannot run these modes, so each enter() must fail without touching the descriptor, the
  // video mode or display memory.
  Rig rig({.adapter = Adapter::Cga, .mode = 0x06});
  const display::ScreenDescriptor before = rig.screen;
  rig.set_screen_byte(10, 10, 0x5A);
  for (std::uint8_t mode : {0x0F, 0x10, 0x40, 0x43}) {
    EXPECT_FALSE(rig.modes.enter(mode)) << int{mode};
    EXPECT_EQ(rig.screen.mode_id, before.mode_id);
    EXPECT_EQ(rig.screen.segment, before.segment);
    EXPECT_EQ(rig.screen.bytes_per_line, before.bytes_per_line);
    EXPECT_EQ(rig.screen.lines_per_bank, before.lines_per_bank);
    EXPECT_EQ(rig.screen.banks, before.banks);
    EXPECT_EQ(rig.video.mode(), 0x06);
    EXPECT_EQ(rig.screen_byte(10, 10), 0x5A);
  }
}

TEST(VideoModes, CompaqUsesTheAttModeWithoutTheRomTest) {
  Rig rig({.adapter = Adapter::Vga, .mode = 0x12});
  // On a VGA the presence test for 0x40 fails, while enter_compaq enters it without that test.
  EXPECT_FALSE(rig.modes.enter(0x40));
  EXPECT_TRUE(rig.modes.enter_compaq());
  EXPECT_EQ(rig.screen.mode_id, 0x40);
  EXPECT_EQ(rig.screen.banks, 4);
}

// ------------------------------------------------------------ colour planes

TEST(VideoModes, PlanesFourOnlyMattersInTheSixteenColourModes) {
  Rig rig({.adapter = Adapter::Vga, .mode = 0x06});
  // The setting is stored in the configuration, but mode 0x06 is not a 16-colour mode, so one
  // plane and 200 page lines remain.
  rig.modes.set_planes_setting(4);
  EXPECT_EQ(rig.config.byte(core::ConfigRecord::kPlanes), 4);
  EXPECT_EQ(rig.screen.planes, 1);
  EXPECT_EQ(rig.view.screen_page_lines(), 200);

  for (std::uint8_t mode : {0x10, 0x11, 0x12}) {
    ASSERT_TRUE(rig.modes.enter(mode));
    EXPECT_EQ(rig.screen.planes, 4) << int{mode};
    // Four planes make the page four screens tall, e.g. 480 × 4 = 1920 lines in mode 0x12.
    EXPECT_EQ(rig.view.screen_page_lines(), rig.screen.screen_lines() * 4);
  }
  for (std::uint8_t mode : {0x04, 0x0F, 0x25, 0x88}) {
    ASSERT_TRUE(rig.modes.enter(mode));
    EXPECT_EQ(rig.screen.planes, 1) << int{mode};
  }

  // Back to one plane, at once, in a planar mode.
  ASSERT_TRUE(rig.modes.enter(0x12));
  // Taking effect without re-entering the mode.
  rig.modes.set_planes_setting(1);
  EXPECT_EQ(rig.screen.planes, 1);
  EXPECT_EQ(rig.view.screen_page_lines(), 480);
}

TEST(VideoModes, PlanesFourOnHerculesAndAttKeepsOnePlane) {
  for (auto [adapter, mode] : {std::pair{Adapter::Hercules, std::uint8_t{0x43}}, std::pair{Adapter::Att, std::uint8_t{0x40}}}) {
    Rig rig({.adapter = adapter, .mode = mode});
    // The setting is stored, but these modes keep one plane.
    rig.modes.set_planes_setting(4);
    EXPECT_EQ(rig.screen.planes, 1);
  }
}

// ------------------------------------------------------- CGA colour keys

TEST(VideoModes, F3TwoHundredFiftySixTimesBringsTheBackgroundBack) {
  Rig rig({.adapter = Adapter::Cga, .mode = 0x04});
  // Two toggles first move the counter off its starting value, so the wrap check below is not
  // trivially met.
  rig.modes.toggle_colours();
  rig.modes.toggle_colours();
  const std::uint8_t start = rig.modes.background_counter();
  // An 8-bit counter stepped 256 times wraps back to where it started.
  for (int i = 0; i < 256; ++i) rig.modes.toggle_colours();
  EXPECT_EQ(rig.modes.background_counter(), start);
  for (int i = 0; i < 256; ++i) rig.modes.toggle_palette();
  EXPECT_EQ(rig.modes.palette_counter(), 0);
}

TEST(VideoModes, EnteringCgaColourReappliesTheChosenBackground) {
  Rig rig({.adapter = Adapter::Cga, .mode = 0x06});
  // Three toggles in mode 0x06 leave the counter at 3, and entering 0x04 then applies it.
  for (int i = 0; i < 3; ++i) rig.modes.toggle_colours();
  ASSERT_TRUE(rig.modes.enter(0x04));
  EXPECT_EQ(rig.modes.background_counter(), 3);
  EXPECT_EQ(rig.modes.palette_counter(), 0);
  // A clear dot shows the background colour 3 (cyan).
  const platform::ScreenImage image = rig.video.render();
  // The first pel's red, green and blue bytes.
  EXPECT_EQ(image.rgb[0], 0x00);
  EXPECT_EQ(image.rgb[1], 0xAA);
  EXPECT_EQ(image.rgb[2], 0xAA);
}

// ------------------------------------------------------ port programming

struct LeaveHighCase {
  std::uint8_t from;
  std::uint8_t to;
  PortWrites first_writes;
};

class LeavingThe1280Board : public ::testing::TestWithParam<LeaveHighCase> {};

TEST_P(LeavingThe1280Board, WritesPort3DFBeforeTheCgaModes) {
  const LeaveHighCase c = GetParam();
  Rig rig({.adapter = Adapter::Vga, .mode = c.from});
  // The log is cleared after the rig's own mode entry, so only writes made by enter(c.to) are
  // compared.
  rig.video.clear_port_log();
  ASSERT_TRUE(rig.modes.enter(c.to));
  const PortWrites& log = rig.video.port_writes();
  // Only as many leading writes as the case expects are compared.
  const PortWrites first(log.begin(), log.begin() + static_cast<long>(std::min(log.size(), c.first_writes.size())));
  EXPECT_EQ(first, c.first_writes);
  if (c.first_writes.empty()) {
    // With no expected writes, port 0x3DF must not be written at all.
    for (const auto& [port, value] : log) EXPECT_NE(port, 0x3DF);
  }
}

// Leaving 0xC8 writes 0xC0 and leaving 0x88 writes 0x80; coming from 0x12 writes nothing to that
// port.
INSTANTIATE_TEST_SUITE_P(Cases, LeavingThe1280Board,
                         ::testing::Values(LeaveHighCase{0xC8, 0x04, {{0x3DF, 0xC0}}},
                                           LeaveHighCase{0xC8, 0x06, {{0x3DF, 0xC0}}},
                                           LeaveHighCase{0x88, 0x04, {{0x3DF, 0x80}}},
                                           LeaveHighCase{0x88, 0x06, {{0x3DF, 0x80}}},
                                           LeaveHighCase{0x12, 0x06, {}}));

TEST(VideoModes, HerculesBoardIsProgrammedAfterTheModeCall) {
  Rig rig({.adapter = Adapter::Hercules, .mode = 0});
  // A byte is set at the end of the Hercules memory, so the zero read afterwards shows entry
  // clears display memory.
  rig.video.write(0xB000, 0x7FFF, 0x66);
  rig.video.clear_port_log();
  ASSERT_TRUE(rig.modes.enter(0x43));
  // Between the two 0x3B8 writes, index and value pairs on 0x3B4 and 0x3B5 set registers 0 to 11
  // in order.
  const PortWrites expected = {
      {0x3BF, 0x03}, {0x3B8, 0x02}, {0x3B4, 0}, {0x3B5, 0x35}, {0x3B4, 1}, {0x3B5, 0x2D}, {0x3B4, 2},
      {0x3B5, 0x2E}, {0x3B4, 3},    {0x3B5, 0x07}, {0x3B4, 4},  {0x3B5, 0x5B}, {0x3B4, 5}, {0x3B5, 0x02},
      {0x3B4, 6},    {0x3B5, 0x57}, {0x3B4, 7},  {0x3B5, 0x57}, {0x3B4, 8},  {0x3B5, 0x02}, {0x3B4, 9},
      {0x3B5, 0x03}, {0x3B4, 10},   {0x3B5, 0x00}, {0x3B4, 11}, {0x3B5, 0x00}, {0x3B8, 0x0A}};
  EXPECT_EQ(rig.video.port_writes(), expected);
  EXPECT_EQ(rig.video.read(0xB000, 0x7FFF), 0);
}

TEST(VideoModes, GeniusBoardPortsOnEntryAndAtExit) {
  Rig rig({.adapter = Adapter::Vga, .mode = 0});
  rig.video.clear_port_log();
  ASSERT_TRUE(rig.modes.enter(0x08));
  // Entering 0x08 writes these three ports in this order.
  EXPECT_EQ(rig.video.port_writes(), (PortWrites{{0x3B0, 0x01}, {0x3B8, 0x00}, {0x3D8, 0x08}}));

  rig.video.clear_port_log();
  rig.modes.leave_graphics();
  EXPECT_EQ(rig.video.mode(), rig.modes.startup_mode());
  // Leaving restores the startup mode and writes these two ports.
  EXPECT_EQ(rig.video.port_writes(), (PortWrites{{0x3B8, 0x28}, {0x3D8, 0x00}}));
}

TEST(VideoModes, LeavingOtherModesOnlyRestoresTheStartupMode) {
  Rig rig({.adapter = Adapter::Hercules, .mode = 0x43});
  // On this board the startup mode is 0x07, and leaving writes no ports at all.
  ASSERT_EQ(rig.modes.startup_mode(), 0x07);
  rig.video.clear_port_log();
  rig.modes.leave_graphics();
  EXPECT_EQ(rig.video.mode(), 0x07);
  EXPECT_TRUE(rig.video.port_writes().empty());
}

TEST(VideoModes, EgaColourModeSetsTheMasksAndClearsDisplayMemory) {
  Rig rig({.adapter = Adapter::Ega, .mode = 0});
  // A byte set at the top of the segment is zero afterwards, showing entry clears display memory.
  rig.video.write(0xA000, 0xFFFF, 0x42);
  rig.video.clear_port_log();
  ASSERT_TRUE(rig.modes.enter(0x10));
  EXPECT_EQ(rig.video.port_writes(), (PortWrites{{0x3CE, 8}, {0x3CF, 0xFF}, {0x3C4, 2}, {0x3C5, 0x0F}}));
  EXPECT_EQ(rig.video.read(0xA000, 0xFFFF), 0);
}

TEST(VideoModes, The1280BoardIsSelectedBeforeItsModes) {
  for (std::uint8_t mode : {0x88, 0xC8}) {
    Rig rig({.adapter = Adapter::Vga, .mode = 0});
    rig.video.clear_port_log();
    ASSERT_TRUE(rig.modes.enter(mode));
    // The first write sends the mode number itself to port 0x3DF, then zeros to 0x3DD and 0x3DE.
    EXPECT_EQ(rig.video.port_writes(), (PortWrites{{0x3DF, mode}, {0x3DD, 0x00}, {0x3DE, 0x00}}));
  }
}

}  // namespace
}  // namespace veldra
