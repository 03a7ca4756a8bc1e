/*
 * Draws characters pel by pel into display memory, and builds text runs, padded fields and framed
 * notice boxes out of single characters. draw_char() takes the glyph rows of the current font and,
 * according to vertical_scale, passes screen lines to combine_row(). combine_row() merges one
 * glyph row into two display bytes under the configured attribute. The higher routines only move
 * the public x and y between draw_char() calls (8 pels per cell, one font or glyph height per
 * line), so callers position text by setting x, y and left_margin first.
 */
#include "ui/screen_text.h"

#include <algorithm>

namespace veldra::ui {

bool ScreenText::select_font(int slot) {
  // A slot outside Fonts::kSlots, or one with no loaded font, leaves both the current and the
  // default font unchanged.
  if (slot < 0 || slot >= Fonts::kSlots || m_fonts.empty(slot)) return false;
  m_current_font = m_default_font = slot;
  return true;
}

void ScreenText::combine_row(int screen_line, std::uint8_t glyph_row, std::uint16_t attr) {
  if (m_screen.banks == 0) return;  // no graphics mode
  // Example: x = 13 gives shift 5 and byte offset 1. A full row 0xFF becomes the window 0x07F8,
  // and the cell mask is also 0x07F8. Together they cover the last three pels of that byte and the
  // first five of the next.
  const int shift = x & 7;
  const auto offset = static_cast<std::uint16_t>(m_screen.line_offset(screen_line) + (x >> 3));
  // The glyph row placed in a 16-pel window that starts at the display byte
  // holding the character's first pel.
  std::uint16_t window = static_cast<std::uint16_t>(glyph_row << (8 - shift));
  const std::uint16_t cell = static_cast<std::uint16_t>(0xFF00u >> shift);
  // The odd attributes are the black-on-white ones; they flip every bit of the window.
  if (attr & 1) window = static_cast<std::uint16_t>(~window);
  const auto next = static_cast<std::uint16_t>(offset + 1);
  // The two bytes are joined high byte first, so the window's bits line up with the screen pels
  // from left to right.
  std::uint16_t screen = static_cast<std::uint16_t>((m_hw.read(m_screen.segment, offset) << 8) |
                                                    m_hw.read(m_screen.segment, next));
  switch (attr) {
    case kWhiteOnBlack:
    case kBlackOnWhite: screen = static_cast<std::uint16_t>((screen & ~cell) | window); break;
    case kWhiteOnBlackOr:
    case kBlackOnWhiteOr: screen = static_cast<std::uint16_t>(screen | window); break;
    case kWhiteOnBlackAnd:
    case kBlackOnWhiteAnd: screen = static_cast<std::uint16_t>(screen & window & cell); break;
    // Exclusive-or is limited to the cell mask, so pels outside the character keep their values.
    default: screen = static_cast<std::uint16_t>(screen ^ (window & cell)); break;
  }
  m_hw.write(m_screen.segment, offset, static_cast<std::uint8_t>(screen >> 8));
  m_hw.write(m_screen.segment, next, static_cast<std::uint8_t>(screen));
}

void ScreenText::draw_char(std::uint8_t c) {
  if (suppressed()) return;
  const int h = m_fonts.height(m_current_font);
  if (h == 0) return;
  const std::uint8_t* glyph = m_fonts.glyph(m_current_font, c);
  // This records the unscaled font height, and draw_run moves down by it on a line feed even after
  // a scaled glyph.
  m_glyph_height = h;
  const std::uint16_t attr = attribute();
  int line = y;
  switch (vertical_scale) {
    case 0:
      // Half scale ORs each pair of rows into one line. A 14-row font takes 7 lines, and an odd
      // last row is dropped.
      for (int row = 0; row + 1 < h; row += 2) combine_row(line++, glyph[row] | glyph[row + 1], attr);
      break;
    case 2:
    case 4:
      for (int row = 0; row < h; ++row)
        for (int k = 0; k < vertical_scale; ++k) combine_row(line++, glyph[row], attr);
      break;
    // Scale 1, and any value other than 0, 2 or 4, draws one screen line per glyph row.
    default:
      for (int row = 0; row < h; ++row) combine_row(line++, glyph[row], attr);
      break;
  }
}

void ScreenText::draw_run(std::string_view text) {
  for (char ch : text) {
    const auto c = static_cast<std::uint8_t>(ch);
    // A zero byte ends the run even if the view goes on. CR and LF each only move one coordinate,
    // so starting a new line at the margin needs both.
    if (c == 0) break;
    if (c == '\r') {
      x = left_margin;
    } else if (c == '\n') {
      y += m_glyph_height;
    } else if (c == '~') {
      draw_blanks(28);
    } else {
      draw_char(c);
      x += 8;
    }
  }
}

void ScreenText::draw_field(std::string_view text, int n) {
  int i = 0;
  for (; i < n && i < static_cast<int>(text.size()) && text[static_cast<std::size_t>(i)] != 0; ++i) {
    draw_char(static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]));
    x += 8;
  }
  // A negative or zero remainder draws nothing, because the blank loop does not run.
  draw_blanks(n - i);
}

void ScreenText::draw_blanks(int n) {
  for (int i = 0; i < n; ++i) {
    draw_char(' ');
    x += 8;
  }
}

void ScreenText::invert_cells(int n) {
  const std::uint16_t saved = attribute();
  set_attribute(kWhiteOnBlackXor);
  for (int i = 0; i < n; ++i) {
    draw_char(static_cast<std::uint8_t>(glyphs::kSolidBlock));
    x += 8;
  }
  // x ends n cells to the right, and the caller's attribute is put back.
  set_attribute(saved);
}

namespace {
template <typename Fn>
void for_each_line(std::string_view text, Fn fn) {
  // Text after the first zero is ignored. An empty text still gives one empty line, and a trailing
  // line feed gives a final empty line, so each of these becomes a box row.
  const std::size_t end = std::min(text.find('\0'), text.size());
  text = text.substr(0, end);
  std::size_t start = 0;
  while (true) {
    const std::size_t lf = text.find('\n', start);
    fn(text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start));
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
}
}  // namespace

int ScreenText::notice_box_cells(std::string_view text) {
  int widest = 0;
  for_each_line(text, [&](std::string_view line) { widest = std::max(widest, static_cast<int>(line.size())); });
  // Each side adds a frame cell and a blank, so a 16-character widest line gives 20 cells.
  return widest + 4;
}

void ScreenText::draw_notice_box(std::string_view text) {
  const int w = notice_box_cells(text) - 4;
  const int h = font_height();
  left_margin = x;
  const int left = x;
  // Every row is w + 4 cells: a frame character, w + 2 cells, another.
  auto row = [&](char first, const std::function<void()>& middle, char last) {
    x = left;
    draw_char(static_cast<std::uint8_t>(first));
    x += 8;
    middle();
    draw_char(static_cast<std::uint8_t>(last));
  };
  auto rule = [&] {
    for (int i = 0; i < w + 2; ++i) {
      draw_char(static_cast<std::uint8_t>(glyphs::kHorizontal));
      x += 8;
    }
  };
  row(glyphs::kTopLeft, rule, glyphs::kTopRight);
  for_each_line(text, [&](std::string_view line) {
    // Each line is drawn one font height below the previous row, starting just under the top
    // frame.
    y += h;
    row(glyphs::kVertical, [&] {
      draw_blanks(1);
      // One blank and then w + 1 padded cells make w + 2 inner cells, the same width as the
      // horizontal rule.
      draw_field(line, w + 1);
    }, glyphs::kVertical);
  });
  y += h;
  row(glyphs::kBottomLeft, rule, glyphs::kBottomRight);
  // x is left at the box's left edge, and y on the bottom frame row.
  x = left;
}

}  // namespace veldra::ui
