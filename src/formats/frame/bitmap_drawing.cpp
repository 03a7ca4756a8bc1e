/*
 * Draws into a one-bit-per-pel Bitmap, where the leftmost pel of each byte is its top bit. line()
 * counts the line and hands line_dots its own set() and inside(), so every dot is clipped to the
 * bitmap. glyph() overwrites eight pels per row with rows from the copied font, and xor_cell()
 * flips whole bytes. line_dots knows nothing of the bitmap, only the two callbacks it is given.
 * The font height is fixed at construction; a font too short for its own height byte leaves it at
 * 0, and glyph() then draws nothing.
 */
#include "formats/frame/bitmap_drawing.h"

#include <algorithm>
#include <cstdlib>

namespace veldra::formats {

void line_dots(core::PagePoint from, core::PagePoint to, const std::function<void(std::int32_t, std::int32_t)>& dot,
               const std::function<bool(std::int32_t, std::int32_t)>& inside) {
  // The page's walk: from `to` towards `from`, one axis step at a time with
  // the error term; a diagonal step lays only the dot where it arrives. The
  // walk ends at `from` (not laid) or where it leaves the picture.
  const std::int64_t dx = std::int64_t{from.pel} - to.pel, dy = std::int64_t{from.line} - to.line;
  // A zero-length line lays no dot, not even `to`.
  if (dx == 0 && dy == 0) return;
  const std::int64_t adx = std::llabs(dx), ady = std::llabs(dy);
  // Only a slanted line is x- or y-major; a horizontal or vertical line steps its one axis and
  // never skips. When |dy| equals |dx| the line counts as x-major.
  const bool x_major = dx != 0 && dy != 0 && ady <= adx;
  const bool y_major = dx != 0 && dy != 0 && ady > adx;
  const int sx = dx > 0 ? 1 : (dx < 0 ? -1 : 0);
  const int sy = dy > 0 ? 1 : (dy < 0 ? -1 : 0);
  std::int64_t e = 0;
  bool skip = false;
  std::int32_t x = to.pel, y = to.line;
  for (;;) {
    if (skip)
      skip = false;
    else
      dot(x, y);
    if (dy == 0) {
      x += sx;
    } else if (dx == 0) {
      y += sy;
    } else if (e > 0) {
      y += sy;
      skip = x_major;
      e -= adx;
    } else {
      x += sx;
      skip = y_major;
      e += ady;
    }
    // The dot at `to` is laid before any check, so dot() must clip for itself, as set() does.
    if (!inside(x, y) || (x == from.pel && y == from.line)) return;
  }
}

BitmapDrawing::BitmapDrawing(Bitmap& bitmap, std::span<const std::uint8_t> font)
    : m_bitmap(bitmap), m_font(font.begin(), font.end()) {
  // The height byte is kept only when all 256 glyphs of that height follow it; otherwise the
  // height stays 0 and glyph() returns at once.
  if (!m_font.empty() && m_font.size() >= 1 + 256u * m_font[0]) m_height = m_font[0];
}

void BitmapDrawing::set(std::int32_t x, std::int32_t y) {
  if (!inside(x, y)) return;
  // Pel 0 is the top bit of its byte: x 10 sets 0x20 in byte 1.
  m_bitmap.line(static_cast<std::uint32_t>(y))[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
}

bool BitmapDrawing::inside(std::int32_t x, std::int32_t y) const {
  // The width test is by whole bytes, so every pel of the last byte counts as inside, up to x = 8
  // * width_bytes - 1.
  return x >= 0 && y >= 0 && static_cast<std::uint32_t>(x >> 3) < m_bitmap.width_bytes &&
         static_cast<std::uint32_t>(y) < m_bitmap.height;
}

void BitmapDrawing::line(core::PagePoint from, core::PagePoint to) {
  ++m_lines;
  line_dots(
      from, to, [this](std::int32_t x, std::int32_t y) { set(x, y); },
      [this](std::int32_t x, std::int32_t y) { return inside(x, y); });
}

void BitmapDrawing::glyph(std::int32_t x, std::int32_t y, std::uint8_t code) {
  // A glyph that starts left of the page is dropped whole, not clipped.
  if (m_height == 0 || x < 0) return;
  const std::uint8_t* rows = &m_font[1 + std::size_t{code} * static_cast<std::size_t>(m_height)];
  const std::uint32_t column = static_cast<std::uint32_t>(x) >> 3;
  const int shift = x & 7;
  if (column >= m_bitmap.width_bytes) return;
  // Without a next byte, the low half of the window is never written back, which cuts the glyph
  // off at the right edge.
  const bool second = column + 1 < m_bitmap.width_bytes;
  // At x 13 (column 1, shift 5) the glyph row shifted by 3 fills bits 3 to 10 of the window, the
  // last three pels of byte 1 and the first five of byte 2; keep is 0xF807 and clears exactly
  // those.
  const auto keep = static_cast<std::uint16_t>(~(0xFF00u >> shift));
  for (int r = 0; r < m_height; ++r) {
    const std::int64_t line = std::int64_t{y} + r;
    // Rows above the top are passed over; the first row past the bottom ends the glyph, since
    // later rows lie lower still.
    if (line < 0) continue;
    if (line >= m_bitmap.height) break;
    std::uint8_t* p = m_bitmap.line(static_cast<std::uint32_t>(line)) + column;
    std::uint16_t window = static_cast<std::uint16_t>((p[0] << 8) | (second ? p[1] : 0));
    window = static_cast<std::uint16_t>((window & keep) | (rows[r] << (8 - shift)));
    p[0] = static_cast<std::uint8_t>(window >> 8);
    if (second) p[1] = static_cast<std::uint8_t>(window);
  }
}

void BitmapDrawing::xor_cell(std::int32_t left_byte, std::int32_t top, std::uint32_t width_bytes,
                             std::span<const std::uint8_t> rows) {
  if (width_bytes == 0) return;
  // Only whole rows are used; bytes past the last multiple of width_bytes are ignored.
  const std::size_t count = rows.size() / width_bytes;
  for (std::size_t r = 0; r < count; ++r) {
    const std::int64_t line = std::int64_t{top} + static_cast<std::int64_t>(r);
    // Rows and bytes off the bitmap are clipped one at a time, so a cell partly off the page still
    // changes the part on it. XOR means drawing the same cell twice restores the bitmap.
    if (line < 0 || line >= m_bitmap.height) continue;
    for (std::uint32_t b = 0; b < width_bytes; ++b) {
      const std::int64_t column = std::int64_t{left_byte} + b;
      if (column < 0 || column >= m_bitmap.width_bytes) continue;
      m_bitmap.line(static_cast<std::uint32_t>(line))[column] ^= rows[r * width_bytes + b];
    }
  }
}

}  // namespace veldra::formats
