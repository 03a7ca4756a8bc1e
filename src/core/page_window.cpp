/*
 * PagePlacer writes incoming picture bytes into its clipped window through the write cursor. place
 * keeps line and column across calls so a stream can be split anywhere, and place_line takes whole
 * lines in any order; begin must come first, as it sets the copy width and the line count.
 * PageExtractor reads the window's rows through the read cursor, zero-filling what lies off the
 * page, one row at a time or in chunks.
 */
#include "core/page_window.h"

#include <algorithm>
#include <cstring>

#include "core/page_lines.h"

namespace veldra::core {

void PagePlacer::begin(std::uint32_t width_bytes, std::uint32_t height) {
  m_picture_width = width_bytes;
  m_copy = std::min(width_bytes, m_window.width_bytes);
  // A zero width gives no lines; otherwise place would take 0 bytes forever.
  m_lines = width_bytes == 0 ? 0 : std::min(height, m_window.height_lines);
  m_line = 0;
  m_column = 0;
}

bool PagePlacer::place(const std::uint8_t* bytes, std::size_t n) {
  while (n > 0 && m_line < m_lines) {
    // take stops at the end of the picture line. Example: a 100-byte picture in a 64-byte window
    // copies bytes 0-63 and skips 64-99.
    const std::uint32_t left_in_line = m_picture_width - m_column;
    const std::uint32_t take = static_cast<std::uint32_t>(std::min<std::size_t>(n, left_in_line));
    // The part of this piece that falls inside the window's columns.
    if (m_column < m_copy) {
      const std::uint32_t copy = std::min(take, m_copy - m_column);
      // The line is fetched again for each piece, because the cursor may have moved since the last
      // one.
      std::uint8_t* line = m_page.line(kWriteCursor, m_window.top_line + m_line);
      std::memcpy(line + m_window.left_byte + m_column, bytes, copy);
    }
    bytes += take;
    n -= take;
    m_column += take;
    if (m_column == m_picture_width) {
      m_column = 0;
      ++m_line;
    }
  }
  return done();
}

void PagePlacer::place_line(std::uint32_t line, const std::uint8_t* bytes) {
  if (line >= m_lines || m_copy == 0) return;
  std::uint8_t* target = m_page.line(kWriteCursor, m_window.top_line + line);
  std::memcpy(target + m_window.left_byte, bytes, m_copy);
}

std::uint32_t PageExtractor::rows_per_chunk(std::uint32_t width_bytes) {
  if (width_bytes == 0) return 0;
  // Rounds up so a chunk is at least kChunkBytes. Example: width 100 gives 159 rows, which is
  // 15900 bytes.
  return static_cast<std::uint32_t>((kChunkBytes + width_bytes - 1) / width_bytes);
}

bool PageExtractor::next_row(std::uint8_t* out) {
  if (m_next >= m_window.height_lines) return false;
  const std::uint32_t w = m_window.width_bytes;
  const std::uint32_t on_page = clip_to_page(m_page, {m_window.left_byte, 0, w, 1}).width_bytes;
  const std::uint32_t y = m_window.top_line + m_next;
  if (y < m_page.length()) {
    std::memcpy(out, m_page.line(kReadCursor, y) + m_window.left_byte, on_page);
    if (on_page < w) std::memset(out + on_page, 0, w - on_page);
  } else {
    std::memset(out, 0, w);
  }
  ++m_next;
  return true;
}

std::uint32_t PageExtractor::next_chunk(std::uint8_t* buffer, std::size_t capacity) {
  const std::uint32_t w = m_window.width_bytes;
  if (w == 0 || capacity < w) return 0;
  // Also limited to whole rows that fit the capacity.
  const std::size_t rows = std::min<std::size_t>(rows_per_chunk(w), capacity / w);
  std::uint32_t count = 0;
  while (count < rows && next_row(buffer + std::size_t{count} * w)) ++count;
  return count;
}

}  // namespace veldra::core
