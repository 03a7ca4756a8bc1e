// The IMAGE leaves as the user drives them: the range chosen with the
// pointer and the keys, the refusals, the copy selection that turns round
// and floats, and the registration of every leaf.

#include <gtest/gtest.h>

#include <string>

#include "core/breakpoints.h"
#include "display/busy_indicator.h"
#include "draw/pointer.h"
#include "imageops/leaves/image_operations.h"
#include "picture.h"
#include "ui/help.h"
#include "ui/menu.h"
#include "ui/settings.h"

namespace veldra {
namespace {

using imageops::CopyKind;
using imageops::LineOperation;
using test_support::Rig;

constexpr std::uint16_t kEnter = 0x1C0D, kEsc = 0x011B, kF2 = 0x3C00, kRight = 0x4D00, kDown = 0x5000;

// The pointer starts at screen pel 128, line 80 with the view at the page's
// top-left: page byte 16, line 80. Right moves it 8 pels, Down 2 lines.
struct LeafRig : Rig {
  LeafRig() : Rig({.conventional_blocks = 4, .width = 128}) {}
  ui::Help help{text, keys, view};
  draw::Pointer pointer{view, video, screen, page, keys, text, sound, help};
  core::Breakpoints breakpoints{config};
  display::BusyIndicator busy{video, screen, host};
  ui::SessionSettings session;
  imageops::ImageOperations operations{page, pointer, view, sound, busy, breakpoints, session};

  void press(std::uint16_t key, int times = 1) {
    for (int i = 0; i < times; ++i) host.key(key);
  }
  std::uint8_t& at(std::uint32_t x, std::uint32_t y) { return page.line(core::Cursor::One, y)[x]; }
  void fill(std::uint32_t left, std::uint32_t top, std::uint32_t width, std::uint32_t height) {
    for (std::uint32_t y = top; y < top + height; ++y)
      for (std::uint32_t x = left; x < left + width; ++x) at(x, y) = test_support::pattern_byte(y, x);
  }
};

TEST(ImageLeaves, InstallRegistersEveryImageLeafButZoomAndTheTiltAngles) {
  LeafRig rig;
  ui::MenuEngine menu(rig.text, rig.keys, rig.sound, rig.notices, rig.view, rig.video, rig.screen, rig.host,
                      rig.breakpoints);
  rig.operations.install(menu);
  for (const char* leaf :
       {"IMAGE/FIXED/DELETE", "IMAGE/FIXED/MIRROR", "IMAGE/FIXED/NEGATE", "IMAGE/FIXED/BLANK", "IMAGE/FIXED/FLIP",
        "IMAGE/FIXED/EDGE", "IMAGE/FIXED/XORL", "IMAGE/FIXED/ANALYZE/CONTRST", "IMAGE/FIXED/ANALYZE/GRAY",
        "IMAGE/FIXED/ANALYZE/SMOOTH", "IMAGE/FIXED/ANALYZE/WASH", "IMAGE/FIXED/ANALYZE/UNSTEP", "IMAGE/HALVE/BOTH",
        "IMAGE/HALVE/HORIZ", "IMAGE/HALVE/VERTICAL", "IMAGE/DOUBLE/BOTH", "IMAGE/DOUBLE/HORIZ",
        "IMAGE/DOUBLE/VERTICAL", "IMAGE/TILT/LEFT", "IMAGE/TILT/RIGHT", "IMAGE/ROTATE", "IMAGE/SCALE", "IMAGE/COPY",
        "IMAGE/OVERLAY", "IMAGE/INLAY"})
    EXPECT_TRUE(menu.has_handler(leaf)) << leaf;
  EXPECT_FALSE(menu.has_handler("IMAGE/ZOOM"));
  EXPECT_FALSE(menu.has_handler("IMAGE/TILT/ANGLE/1"));
}

TEST(ImageLeaves, F2RunsTheOperationOnTheWholePageButItsLastColumnAndLine) {
  LeafRig rig;
  const std::uint32_t w = rig.page.width(), n = rig.page.length();
  // The page's last lines hold the end-of-page marker.
  const std::uint8_t last_line = rig.at(0, n - 1), last_column = rig.at(w - 1, 0), inside = rig.at(w - 2, n - 2);
  rig.press(kF2);
  rig.operations.line_operation(LineOperation::Negate);
  EXPECT_EQ(rig.at(0, 0), 0xFF);
  EXPECT_EQ(rig.at(w - 2, n - 2), static_cast<std::uint8_t>(~inside));
  EXPECT_EQ(rig.at(w - 1, 0), last_column);
  EXPECT_EQ(rig.at(0, n - 1), last_line);
  EXPECT_EQ(rig.speaker.count("blop"), 0);
  // One step of the busy indicator for every 16 of the n - 1 lines.
  EXPECT_EQ(rig.busy.frame(), static_cast<int>((n - 1) / 16 % display::BusyIndicator::kFrames));
}

TEST(ImageLeaves, EscWhileChoosingChangesNothing) {
  LeafRig rig;
  rig.fill(16, 80, 4, 10);
  rig.press(kEnter);
  rig.press(kRight, 3);
  rig.press(kEsc);
  rig.operations.line_operation(LineOperation::Blank);
  EXPECT_EQ(rig.at(16, 80), test_support::pattern_byte(80, 16));
  EXPECT_EQ(rig.speaker.count("blop"), 0);
}

TEST(ImageLeaves, AnEmptyRangeIsRefusedWithTheBlop) {
  LeafRig rig;
  rig.press(kEnter);
  rig.press(kRight, 2);  // two bytes wide, no lines high
  rig.press(kEnter);
  rig.operations.line_operation(LineOperation::Blank);
  EXPECT_EQ(rig.at(16, 80), 0x00);
  EXPECT_EQ(rig.speaker.count("blop"), 1);
}

TEST(ImageLeaves, TiltFollowsTheSkewAngleSetting) {
  LeafRig rig;
  rig.session.skew_angle = 1;  // two pels a line
  rig.at(16, 81) = 0xF0;
  rig.press(kEnter);
  rig.press(kRight, 2);
  rig.press(kDown, 2);  // bytes 16 and 17, lines 80 to 83
  rig.press(kEnter);
  rig.operations.line_operation(LineOperation::TiltLeft);
  EXPECT_EQ(rig.at(16, 81), 0xFC);  // shifted by 2, its first two pels kept
}

TEST(ImageLeaves, RotateTurnsTheSquareAtTheRangesTopLeft) {
  LeafRig rig;
  rig.at(16, 80) = rig.at(17, 80) = 0xFF;
  rig.press(kEnter);
  rig.press(kRight, 2);
  rig.press(kDown, 1);
  rig.press(kEnter);
  rig.operations.rotate();
  for (std::uint32_t y = 80; y < 96; ++y) {
    EXPECT_EQ(rig.at(16, y), 0x80) << y;
    EXPECT_EQ(rig.at(17, y), 0x00) << y;
  }
}

TEST(ImageLeaves, ScaleGrowsTheRangeToTheSizePoint) {
  LeafRig rig;
  for (std::uint32_t y = 80; y < 88; ++y) rig.at(16, y) = rig.at(17, y) = 0xFF;
  rig.press(kEnter);
  rig.press(kRight, 2);
  rig.press(kDown, 4);  // bytes 16 and 17, lines 80 to 87
  rig.press(kEnter);
  rig.press(kRight, 2);
  rig.press(kDown, 4);  // size point at byte 20, line 96: 4 bytes by 16 lines
  rig.press(kEnter);
  rig.operations.scale();
  for (std::uint32_t y = 80; y < 96; ++y) {
    EXPECT_EQ(rig.at(16, y), 0x7F) << y;  // the far end's padding pel
    EXPECT_EQ(rig.at(17, y), 0xFF) << y;
    EXPECT_EQ(rig.at(19, y), 0xFF) << y;
  }
  EXPECT_EQ(rig.at(16, 96), 0x00);
}

TEST(ImageLeaves, ScaleToNoWidthIsRefusedWithTheBlop) {
  LeafRig rig;
  rig.fill(16, 80, 2, 8);
  rig.press(kEnter);
  rig.press(kRight, 2);
  rig.press(kDown, 4);
  rig.press(kEnter);
  rig.host.key(0x4B00, 0, 1).key(0x4B00, 0, 1);  // Left twice: back to byte 16
  rig.press(kEnter);
  rig.operations.scale();
  EXPECT_EQ(rig.speaker.count("blop"), 1);
  EXPECT_EQ(rig.at(17, 81), test_support::pattern_byte(81, 17));
}

TEST(ImageLeaves, CopyDragsABoxOfTheSourcesSizeAndGoesOnCopyingTheLastCopy) {
  LeafRig rig;
  rig.fill(16, 80, 2, 8);
  rig.press(kEnter);  // upper-left: byte 16, line 80
  rig.press(kRight, 2);
  rig.press(kDown, 4);
  rig.press(kEnter);  // lower-right: byte 18, line 88 -> 2 bytes by 8 lines
  // The pointer is back at the upper-left corner and drags the box.
  rig.press(kRight, 5);
  rig.press(kDown, 10);
  rig.press(kEnter);  // box at byte 21, line 100
  rig.press(kRight, 4);
  rig.press(kEnter);  // the next copy at byte 25, taken from the first
  rig.press(kEsc);
  rig.operations.copy(CopyKind::Copy);
  for (std::uint32_t y = 0; y < 8; ++y)
    for (std::uint32_t x = 0; x < 2; ++x) {
      EXPECT_EQ(rig.at(21 + x, 100 + y), test_support::pattern_byte(80 + y, 16 + x)) << x << "," << y;
      EXPECT_EQ(rig.at(25 + x, 100 + y), test_support::pattern_byte(80 + y, 16 + x)) << x << "," << y;
    }
  EXPECT_EQ(rig.at(23, 100), 0x00);
  EXPECT_EQ(rig.at(21, 108), 0x00);
  EXPECT_TRUE(rig.pointer.floating);
}

TEST(ImageLeaves, InlayPlacesOnceAndEnds) {
  LeafRig rig;
  rig.fill(16, 80, 2, 8);
  rig.fill(16, 100, 2, 8);  // something to inlay into
  rig.press(kEnter);
  rig.press(kRight, 2);
  rig.press(kDown, 4);
  rig.press(kEnter);
  rig.press(kDown, 10);
  rig.press(kEnter);  // onto byte 16, line 100
  rig.operations.copy(CopyKind::Inlay);
  EXPECT_TRUE(rig.host.script_done());
  for (std::uint32_t y = 0; y < 8; ++y) {
    const auto source = test_support::pattern_byte(80 + y, 16), destination = test_support::pattern_byte(100 + y, 16);
    EXPECT_EQ(rig.at(16, 100 + y), static_cast<std::uint8_t>(source ^ destination));
  }
}

TEST(ImageLeaves, EscAtTheSecondCornerOfACopyChangesNothing) {
  LeafRig rig;
  rig.fill(16, 80, 6, 20);
  const auto before = [&] {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t y = 0; y < rig.page.length(); ++y)
      for (std::uint32_t x = 0; x < rig.page.width(); ++x) bytes.push_back(rig.at(x, y));
    return bytes;
  };
  const auto was = before();
  rig.press(kEnter);
  rig.press(kRight, 2);
  rig.press(kEsc);
  rig.operations.copy(CopyKind::Copy);
  EXPECT_EQ(before(), was);
}

}  // namespace
}  // namespace veldra
