/*
 * Puts glyph rows into the page bitmap, and runs typing and the fat-bits editor on top of the
 * pointer loop. put_glyph_rows is the shared writer: each row is aligned into a 16-bit window over
 * two page bytes and combined by the text attribute. Typing draws each character on the screen and
 * into the page, then moves the pointer on. The fat-bits editor sets or clears the one page pel
 * under the magnified pointer.
 */
#include "draw/typing.h"

#include <algorithm>
#include <vector>

namespace veldra::draw {

void put_glyph_rows(core::PageStore& page, std::span<const std::uint8_t> rows, std::int32_t px, std::int32_t line,
                    std::uint16_t attr) {
  if (px < 0) return;
  const std::uint32_t w = page.width();
  const std::uint32_t column = static_cast<std::uint32_t>(px) >> 3;
  const int shift = px & 7;
  // keep marks the window bits outside the glyph's 8 pels: shift 3 gives keep 0xE01F.
  const auto keep = static_cast<std::uint16_t>(~(0xFF00u >> shift));
  if (column >= w) return;
  const bool second_byte = column + 1 < w;  // the cell may not run into the next line
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::int64_t y = line + static_cast<std::int64_t>(r);
    if (y < 0) continue;
    if (y >= page.length()) break;
    std::uint8_t* p = page.at(core::Cursor::One, static_cast<std::uint32_t>(y) * w + column);
    // Without a second byte the low half reads as 0 and is not written back, so glyph pels that
    // fall there are dropped.
    std::uint16_t window = static_cast<std::uint16_t>((p[0] << 8) | (second_byte ? p[1] : 0));
    // The shift by 8 - shift puts the row's top bit at window bit 15 - shift.
    std::uint16_t g = static_cast<std::uint16_t>(rows[r] << (8 - shift));
    if (attr & 1) g = static_cast<std::uint16_t>(~g);
    // Pairs of attributes share a combine: 0-1 replace the masked pels, 2-3 OR, 4-5 AND, and any
    // higher value XOR.
    switch (attr) {
      case 0:
      case 1: window = static_cast<std::uint16_t>((window & keep) | g); break;
      case 2:
      case 3: window = static_cast<std::uint16_t>(window | g); break;
      case 4:
      case 5: window = static_cast<std::uint16_t>(window & (g & ~keep)); break;
      default: window = static_cast<std::uint16_t>(window ^ (g & ~keep)); break;
    }
    p[0] = static_cast<std::uint8_t>(window >> 8);
    if (second_byte) p[1] = static_cast<std::uint8_t>(window);
  }
}

// Scale 0 halves the glyph by ORing row pairs (height 14 gives 7 rows, and an odd last row is
// dropped). Scales 2 and 4 repeat each row that many times, and any other scale copies each row
// once.
void Typing::draw_into_page(std::uint8_t c, std::int32_t px, std::int32_t line) {
  const int font = m_text.current_font();
  const int h = m_fonts.height(font);
  if (h == 0 || px < 0) return;
  const std::uint8_t* glyph = m_fonts.glyph(font, c);
  const int scale = static_cast<int>(m_config.character_scale());
  std::vector<std::uint8_t> rows;
  if (scale == 0) {
    for (int r = 0; r + 1 < h; r += 2) rows.push_back(static_cast<std::uint8_t>(glyph[r] | glyph[r + 1]));
  } else {
    const int repeat = (scale == 2 || scale == 4) ? scale : 1;
    for (int r = 0; r < h; ++r)
      for (int k = 0; k < repeat; ++k) rows.push_back(glyph[r]);
  }
  put_glyph_rows(m_page, rows, px, line, m_text.attribute());
}

// The character goes to the screen through draw_char and into the page at the same place.
// Backspace (0x08) only moves the pointer back one 8-pel cell and erases nothing.
void Typing::type_key(const ui::KeyValue& key) {
  const std::uint8_t c = key.character();
  m_pointer.start = m_pointer.position();
  m_text.x = m_pointer.x;
  m_text.y = m_pointer.y;
  m_pointer.remove();
  if (c == 0x08) {
    m_pointer.x -= 8;
  } else {
    m_text.draw_char(c);
    const PagePoint at = {static_cast<std::int32_t>(m_view.origin_column()) * 8 + m_pointer.x,
                          static_cast<std::int32_t>(m_view.origin_line()) + m_pointer.y};
    draw_into_page(c, at.pel, at.line);
    m_pointer.x += 8;
  }
  // The finger is redrawn before clamp_and_scroll, which refreshes the view only when the pointer
  // has left the screen.
  m_pointer.draw();
  if (m_pointer.location_display) m_pointer.show_location();
  m_pointer.clamp_and_scroll();
}

// Enter sends the pointer to column 0, 14 pels down, and starts the loop again with a refresh and
// the scale and font reset. Any other key that ends the loop leaves typing with scale 1.
void Typing::run() {
  for (;;) {
    m_view.refresh();
    const auto scale = static_cast<std::uint16_t>(m_config.character_scale());
    m_text.vertical_scale = scale;
    m_text.restore_default_font();  // the typing font
    const ui::KeyValue key = m_pointer.loop(PointerMode::Type, [this](const ui::KeyValue& k, ActionCause cause) {
      if (cause == ActionCause::Key) type_key(k);
    });
    if (key.key_class == ui::kEnter) {
      m_pointer.x = 0;
      m_pointer.y += 14;
      m_pointer.clamp_and_scroll();
      continue;
    }
    m_text.vertical_scale = 1;
    return;
  }
}

PagePoint FatBitsEditor::dot() const {
  return {static_cast<std::int32_t>(m_view.origin_column()) * 8 + m_pointer.x / 8,
          static_cast<std::int32_t>(m_view.origin_line()) + m_pointer.y / 8};
}

// Dots outside the page are ignored; mask selects the pel within its byte, top bit first.
void FatBitsEditor::set_dot(bool on) {
  const PagePoint p = dot();
  if (p.pel < 0 || p.line < 0 || p.byte() >= static_cast<std::int32_t>(m_page.width()) ||
      p.line >= static_cast<std::int32_t>(m_page.length()))
    return;
  std::uint8_t* byte = m_page.at(core::Cursor::One, static_cast<std::uint32_t>(p.line) * m_page.width() +
                                                       static_cast<std::uint32_t>(p.byte()));
  const auto mask = static_cast<std::uint8_t>(0x80 >> p.bit());
  *byte = static_cast<std::uint8_t>(on ? (*byte | mask) : (*byte & ~mask));
}

// Enter returns from the loop and sets the dot, and the loop is then entered again; space is
// handled inside the action and clears the dot. Each action refreshes the view.
void FatBitsEditor::run() {
  m_view.set_fat_bits(true);
  m_view.refresh();
  m_pointer.prompt(kPrompt);
  for (;;) {
    const ui::KeyValue key = m_pointer.loop(PointerMode::FatBits, [this](const ui::KeyValue& k, ActionCause) {
      if (k.character() == ' ') set_dot(false);
      m_view.refresh();
    });
    if (key.key_class == ui::kEsc) break;
    if (key.key_class == ui::kEnter) {
      set_dot(true);
      m_view.refresh();
    }
  }
  m_view.set_fat_bits(false);
  m_view.refresh();
}

}  // namespace veldra::draw
