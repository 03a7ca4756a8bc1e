/*
 * Passes the core drawing surface's requests on to the page, the view, the drawing primitives, the
 * pointer, the fonts and the configuration. Glyphs go through put_glyph_rows with the default font
 * and the current text attribute. Cells are XORed straight into the page, and typing with a soft
 * font runs the shared pointer loop.
 */
#include "draw/page_drawing.h"

#include "draw/typing.h"

namespace veldra::draw {

void PageDrawing::line(PagePoint from, PagePoint to) { m_drawing.line(from, to); }

void PageDrawing::glyph(std::int32_t x, std::int32_t y, std::uint8_t code) {
  const int font = m_text.default_font();
  const int h = m_fonts.height(font);
  // A font of height zero has no rows to copy, so nothing is drawn; glyph_height reports the same
  // zero to callers.
  if (h == 0) return;
  put_glyph_rows(m_page, std::span<const std::uint8_t>(m_fonts.glyph(font, code), static_cast<std::size_t>(h)), x, y,
                 m_text.attribute());
}

int PageDrawing::glyph_height() const { return m_fonts.height(m_text.default_font()); }

bool PageDrawing::load_font(int slot, std::span<const std::uint8_t> data) { return m_fonts.load_piece(slot, data); }

void PageDrawing::reset_character_scale() { m_config.set_character_scale(core::CharacterScale::Normal); }

void PageDrawing::xor_cell(std::int32_t left_byte, std::int32_t top, std::uint32_t width_bytes,
                           std::span<const std::uint8_t> rows) {
  if (width_bytes == 0) return;
  const std::int64_t w = m_page.width();
  // Only whole rows count: with width_bytes 3 and 10 row bytes, count is 3 and the last byte is
  // ignored. Rows and bytes outside the page are skipped one at a time, so a cell partly off the
  // page still changes its visible bytes.
  const std::size_t count = rows.size() / width_bytes;
  for (std::size_t r = 0; r < count; ++r) {
    const std::int64_t y = std::int64_t{top} + static_cast<std::int64_t>(r);
    if (y < 0 || y >= m_page.length()) continue;
    for (std::uint32_t b = 0; b < width_bytes; ++b) {
      const std::int64_t column = std::int64_t{left_byte} + b;
      if (column < 0 || column >= w) continue;
      *m_page.at(core::Cursor::One, static_cast<std::uint32_t>(y * w + column)) ^= rows[r * width_bytes + b];
    }
  }
}

bool PageDrawing::type_with_pointer(const std::function<int(std::uint8_t character, PagePoint at)>& type) {
  m_view.refresh();
  // Movements, jumps and keys without a character do nothing. The finger comes off before `type`
  // draws, and the view is refreshed before the finger is drawn again. The callback's return value
  // moves the pointer right.
  auto action = [&](const ui::KeyValue& key, ActionCause cause) {
    if (cause != ActionCause::Key) return;
    const std::uint8_t c = key.character();
    if (c == 0) return;  // keys without a character type nothing
    m_pointer.remove();
    const int move = type(c, m_pointer.position());
    m_view.refresh();
    m_pointer.x += move;
    m_pointer.clamp_and_scroll();
    m_pointer.draw();
  };
  // loop returns on Esc, Enter or F2; only Esc ends the typing here, and the other two start the
  // loop again.
  while (m_pointer.loop(PointerMode::SoftFont, action).key_class != ui::kEsc) {
  }
  return true;
}

}  // namespace veldra::draw
