// The busy indicator: the hourglass long operations step, drawn straight
// into display memory in every memory layout.

#include <gtest/gtest.h>

#include <cstring>

#include "display/busy_indicator.h"
#include "../support/rig.h"

namespace veldra {
namespace {

using test_support::Rig;

struct BusyCase {
  platform::Adapter adapter;
  std::uint8_t mode;
};

class BusyIndicatorTest : public ::testing::TestWithParam<BusyCase> {};

TEST_P(BusyIndicatorTest, StepsThroughSixFramesDrawnAtLine64Byte26) {
  // The rig is started in the case's mode, which the next line confirms was entered.
  Rig rig({.adapter = GetParam().adapter, .mode = GetParam().mode});
  ASSERT_EQ(rig.screen.mode_id, GetParam().mode);
  // Every screen byte starts as 0x55, so any byte the indicator writes outside its figure is
  // visible.
  rig.fill_screen([](int, int) { return 0x55; });
  display::BusyIndicator busy(rig.video, rig.screen, rig.host);

  auto shows = [&](int frame) {
    const std::uint8_t* bitmap = display::BusyIndicator::frame_bitmap(frame);
    const auto& s = rig.screen;
    for (int i = 0; i < 40; ++i) {
      const int line = 64 + i;
      // Worked out here from the bank layout rather than through the descriptor.
      const int offset = (line % s.banks) * 8192 + (line / s.banks) * s.bytes_per_line + 26;
      for (int k = 0; k < 6; ++k)
        if (rig.video.read(s.segment, static_cast<std::uint16_t>(offset + k)) != bitmap[i * 6 + k]) return false;
    }
    return true;
  };

  busy.reset();
  EXPECT_EQ(busy.frame(), 0);
  EXPECT_TRUE(shows(0));
  // After frame 5 the next step wraps to frame 0.
  const int expected[] = {1, 2, 3, 4, 5, 0, 1};
  for (int want : expected) {
    busy.step();
    EXPECT_EQ(busy.frame(), want);
    EXPECT_TRUE(shows(want)) << "frame " << want;
  }
  // Only the 48 x 40 figure was written.
  for (int column : {25, 32}) EXPECT_EQ(rig.screen_byte(80, column), 0x55);
  for (int line : {63, 104}) EXPECT_EQ(rig.screen_byte(line, 28), 0x55);
  EXPECT_GT(rig.host.presents(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, BusyIndicatorTest,
                         ::testing::Values(BusyCase{platform::Adapter::Vga, 0x12},
                                           BusyCase{platform::Adapter::Cga, 0x06},
                                           BusyCase{platform::Adapter::Hercules, 0x43}),
                         [](const auto& param_info) { return "Mode" + std::to_string(param_info.param.mode); });

TEST(BusyIndicator, TheSixFramesDiffer) {
  for (int a = 0; a < 6; ++a)
    for (int b = a + 1; b < 6; ++b)
      EXPECT_NE(std::memcmp(display::BusyIndicator::frame_bitmap(a), display::BusyIndicator::frame_bitmap(b), 240), 0)
          << a << " and " << b;
}

}  // namespace
}  // namespace veldra
