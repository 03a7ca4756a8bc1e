// The program's drawing surface for the readers that draw: lines through
// the drawing settings, glyphs of the typing font, font slots, soft-font
// typing with the pointer. And the converter's bitmap surface laying the
// same line dots as the page.

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "../support/rig.h"
#include "core/breakpoints.h"
#include "display/busy_indicator.h"
#include "draw/drawing.h"
#include "draw/page_drawing.h"
#include "draw/pointer.h"
#include "formats/frame/bitmap_drawing.h"
#include "ui/help.h"
#include "ui/settings.h"

namespace veldra {
namespace {

using core::PagePoint;
using test_support::Rig;

struct SurfaceRig : Rig {
  ui::Help help{text, keys, view};
  ui::SessionSettings session;
  core::Breakpoints breakpoints{config};
  display::BusyIndicator busy{video, screen, host};
  draw::Pointer pointer{view, video, screen, page, keys, text, sound, help};
  draw::Drawing drawing{page, session, view, video, screen, pointer, busy, breakpoints};
  draw::PageDrawing surface{page, view, drawing, pointer, text, fonts, config};

  SurfaceRig() { fill_page([](std::uint32_t, std::uint32_t) { return std::uint8_t{0}; }); }
  bool dot(int x, int y) {
    return (page_byte(static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(x / 8)) >> (7 - x % 8)) & 1;
  }
};

TEST(PageDrawingTest, BitmapSurfaceLaysThePageWalksDots) {
  // Every direction and slope, and lines that leave the picture.
  const std::vector<std::pair<PagePoint, PagePoint>> lines = {
      {{10, 10}, {60, 10}}, {{60, 10}, {10, 10}}, {{20, 5}, {20, 50}},   {{5, 5}, {50, 17}},
      {{50, 17}, {5, 5}},   {{5, 40}, {17, 2}},   {{33, 33}, {34, 34}}, {{0, 0}, {63, 63}},
      {{30, 20}, {-20, 25}}, {{30, 20}, {90, 70}}, {{-5, -5}, {10, 12}}, {{7, 7}, {7, 7}},
  };
  for (const auto& [from, to] : lines) {
    std::set<std::pair<int, int>> page_walk, bitmap_walk;
    draw::walk_line(
        from, to, [&](int x, int y) { page_walk.insert({x, y}); },
        [](int x, int y) { return x >= 0 && y >= 0 && x < 64 && y < 64; });
    formats::line_dots(
        from, to, [&](std::int32_t x, std::int32_t y) { bitmap_walk.insert({x, y}); },
        [](std::int32_t x, std::int32_t y) { return x >= 0 && y >= 0 && x < 64 && y < 64; });
    EXPECT_EQ(page_walk, bitmap_walk) << from.pel << "," << from.line << " -> " << to.pel << "," << to.line;
  }
}

TEST(PageDrawingTest, LinesUseTheDrawingSettings) {
  SurfaceRig rig;
  rig.session.line_width = 2;
  rig.surface.line({10, 10}, {40, 10});
  EXPECT_FALSE(rig.dot(10, 10));  // the from point is not drawn
  EXPECT_TRUE(rig.dot(40, 10));
  EXPECT_TRUE(rig.dot(40, 11));  // the second line of the width
  // XOR apply mode: drawing the same line again takes it off.
  rig.session.line_width = 1;
  rig.session.apply_mode = draw::kXor;
  rig.surface.line({10, 30}, {40, 50});
  EXPECT_TRUE(rig.dot(40, 50));
  rig.surface.line({10, 30}, {40, 50});
  EXPECT_FALSE(rig.dot(40, 50));
}

TEST(PageDrawingTest, GlyphsOfTheTypingFontWithTheTextAttribute) {
  SurfaceRig rig;
  ASSERT_EQ(rig.surface.glyph_height(), rig.fonts.height(rig.text.default_font()));
  rig.config.set_character_scale(core::CharacterScale::Double);
  rig.surface.glyph(16, 20, 'H');
  const std::uint8_t* g = rig.fonts.glyph(rig.text.default_font(), 'H');
  const int h = rig.surface.glyph_height();
  for (int r = 0; r < h; ++r) EXPECT_EQ(rig.page_byte(20 + r, 2), g[r]) << r;
  EXPECT_EQ(rig.page_byte(20 + h, 2), 0);  // scale 1, whatever the setting
  rig.surface.reset_character_scale();
  EXPECT_EQ(rig.config.character_scale(), core::CharacterScale::Normal);
  // Attribute 1 (inverse) at an unaligned place.
  rig.text.set_attribute(1);
  rig.surface.glyph(44, 60, 'H');
  EXPECT_EQ(rig.page_byte(60, 5) & 0x0F, static_cast<std::uint8_t>(~(g[0] >> 4)) & 0x0F);
}

TEST(PageDrawingTest, FontLoadsIntoASlot) {
  SurfaceRig rig;
  EXPECT_FALSE(rig.text.select_font(3));
  std::vector<std::uint8_t> font(1 + 256 * 8, 0x5A);
  font[0] = 8;
  EXPECT_TRUE(rig.surface.load_font(3, font));
  EXPECT_EQ(rig.fonts.height(3), 8);
  EXPECT_EQ(rig.fonts.glyph(3, 255)[7], 0x5A);
  EXPECT_TRUE(rig.text.select_font(3));
  // A short piece replaces only its bytes.
  EXPECT_TRUE(rig.surface.load_font(3, std::vector<std::uint8_t>{8, 0x11, 0x22}));
  EXPECT_EQ(rig.fonts.glyph(3, 0)[1], 0x22);
  EXPECT_EQ(rig.fonts.glyph(3, 0)[2], 0x5A);
  EXPECT_FALSE(rig.surface.load_font(0, font));
  EXPECT_FALSE(rig.surface.load_font(3, std::vector<std::uint8_t>{20, 1, 2}));
}

TEST(PageDrawingTest, SoftFontTypingWithThePointer) {
  SurfaceRig rig;
  rig.pointer.x = 100;
  rig.pointer.y = 50;
  const PagePoint start = rig.pointer.position();
  // "a", space, right arrow, "b", then Esc.
  for (std::uint16_t key : {std::uint16_t{0x1E61}, std::uint16_t{0x3920}, std::uint16_t{0x4D00},
                            std::uint16_t{0x3062}, std::uint16_t{0x011B}})
    rig.keyboard.push(key, 0);
  std::vector<std::pair<std::uint8_t, PagePoint>> typed;
  EXPECT_TRUE(rig.surface.type_with_pointer([&](std::uint8_t c, PagePoint at) {
    typed.push_back({c, at});
    if (c != ' ') rig.surface.xor_cell(at.byte(), at.line, 1, std::vector<std::uint8_t>{0xFF});
    return 10;
  }));
  ASSERT_EQ(typed.size(), 3u);
  EXPECT_EQ(typed[0], (std::pair<std::uint8_t, PagePoint>{'a', start}));
  EXPECT_EQ(typed[1].second.pel, start.pel + 10);
  EXPECT_GT(typed[2].second.pel, start.pel + 20);  // the arrow moved the pointer too
  EXPECT_EQ(rig.page_byte(static_cast<std::uint32_t>(start.line), static_cast<std::uint32_t>(start.byte())), 0xFF);
}

}  // namespace
}  // namespace veldra
