#pragma once
// Text on the graphics screen: characters drawn pel by pel into display
// memory with the screen fonts, eight attributes and vertical scales, text
// runs, fixed-width fields and the boxes notices are drawn in.

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/config_record.h"
#include "display/screen_descriptor.h"
#include "platform/video.h"
#include "ui/fonts.h"

namespace veldra::ui {

// How glyph pels combine with the screen (the names are the ones the
// configuration display uses).
enum TextAttribute : std::uint16_t {
  kWhiteOnBlack = 0,
  kBlackOnWhite = 1,
  kWhiteOnBlackOr = 2,
  kBlackOnWhiteOr = 3,
  kWhiteOnBlackAnd = 4,
  kBlackOnWhiteAnd = 5,
  kWhiteOnBlackXor = 6,
  kBlackOnWhiteXor = 7,
};

// Characters of the IBM PC set the boxes are built from.
namespace glyphs {
constexpr char kTopLeft = static_cast<char>(0xC9);
constexpr char kTopRight = static_cast<char>(0xBB);
constexpr char kBottomLeft = static_cast<char>(0xC8);
constexpr char kBottomRight = static_cast<char>(0xBC);
constexpr char kHorizontal = static_cast<char>(0xCD);
constexpr char kVertical = static_cast<char>(0xBA);
constexpr char kSolidBlock = static_cast<char>(0xDB);
constexpr char kRightArrow = static_cast<char>(0x1A);
}  // namespace glyphs

class ScreenText {
 public:
  ScreenText(platform::VideoHardware& hardware, const display::ScreenDescriptor& screen,
             const Fonts& fonts, core::ConfigRecord& config)
      : m_hw(hardware), m_screen(screen), m_fonts(fonts), m_config(config) {}

  // No screen text is drawn while a keyboard macro plays.
  void set_suppressed_when(std::function<bool()> suppressed) { m_suppressed = std::move(suppressed); }

  // Text state.
  int x = 0;              // pel position of the next character's top-left corner
  int y = 0;
  int left_margin = 0;    // where a carriage return goes
  int vertical_scale = 1; // 0 (half), 1, 2 or 4

  int current_font() const { return m_current_font; }
  int default_font() const { return m_default_font; }
  void set_current_font(int slot) { m_current_font = slot; }
  // Font leaves: fonts 3 and 4 only when loaded. Makes the font current and
  // default. False (and nothing changes) for an empty slot.
  bool select_font(int slot);
  void restore_default_font() { m_current_font = m_default_font; }
  int font_height() const { return m_fonts.height(m_current_font); }
  // Height of the last character drawn; line feeds move down by it.
  int glyph_height() const { return m_glyph_height; }

  std::uint16_t attribute() const { return static_cast<std::uint16_t>(m_config.text_attribute()); }
  void set_attribute(std::uint16_t a) { m_config.set_text_attribute(core::TextAttribute{a}); }

  // Draws character c at (x, y); does not move x.
  void draw_char(std::uint8_t c);
  // A text run: CR returns to the left margin, LF moves down one glyph
  // height, "~" draws 28 blanks, a zero byte ends it; x advances by 8 a cell.
  void draw_run(std::string_view text);
  // Up to n characters of text (to its first zero), then blanks to n cells.
  void draw_field(std::string_view text, int n);
  void draw_blanks(int n);
  // Inverts n cells with solid blocks drawn exclusive-or.
  void invert_cells(int n);
  // A double-lined box around the lines of text (separated by line feeds),
  // from (x, y), with the left margin at x.
  void draw_notice_box(std::string_view text);

  // Width in cells of the box draw_notice_box() draws.
  static int notice_box_cells(std::string_view text);

 private:
  bool suppressed() const { return m_suppressed && m_suppressed(); }
  void combine_row(int screen_line, std::uint8_t glyph_row, std::uint16_t attr);

  platform::VideoHardware& m_hw;
  const display::ScreenDescriptor& m_screen;
  const Fonts& m_fonts;
  core::ConfigRecord& m_config;
  std::function<bool()> m_suppressed;
  int m_current_font = 0;
  int m_default_font = 0;
  int m_glyph_height = 14;
};

}  // namespace veldra::ui
