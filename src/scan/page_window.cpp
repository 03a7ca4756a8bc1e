/*
 * Moves rows between the virtual page and a rectangular window of it. PagePlacer writes incoming
 * rows into successive window rows through the write cursor and stops once the window's height or
 * the page's bottom is reached. PageExtractor copies successive window rows through the read
 * cursor into a caller's buffer, a chunk at a time. Each keeps a row counter that only reset()
 * rewinds, so a new pass over the same window needs reset() first.
 */
#include "scan/page_window.h"

#include <algorithm>
#include <cstring>

#include "core/page_lines.h"

namespace veldra::scan {

namespace {

// Bytes of a window row that lie on the page.
std::uint32_t bytes_on_page(const core::PageStore& page, const Window& w) {
  // A window starting right of the page has no bytes on it; otherwise the row is clipped, e.g.
  // page width 128, left byte 120, width 16 gives 8.
  if (w.left_byte >= page.width()) return 0;
  return std::min<std::uint32_t>(w.width_bytes, page.width() - w.left_byte);
}

}  // namespace

bool PagePlacer::full() const {
  // Full counts against the smaller of the window height and the lines below its top; e.g. page
  // 100 lines, top 90, height 20 is full after 10 rows.
  const std::uint32_t lines_left = m_window.top_line < m_page.length() ? m_page.length() - m_window.top_line : 0;
  return m_rows >= std::min(m_window.height_lines, lines_left);
}

bool PagePlacer::place(const std::uint8_t* rows, std::size_t bytes) {
  // With width 0 `at` would never advance.
  if (m_window.width_bytes == 0) return false;
  const std::uint32_t on_page = bytes_on_page(m_page, m_window);
  // Only whole rows are placed; a trailing partial row is dropped.
  for (std::size_t at = 0; at + m_window.width_bytes <= bytes && !full(); at += m_window.width_bytes) {
    std::uint8_t* line = m_page.line(core::kWriteCursor, m_window.top_line + m_rows);
    std::memcpy(line + m_window.left_byte, rows + at, on_page);
    ++m_rows;
  }
  return !full();
}

std::uint32_t PageExtractor::next_chunk(std::uint8_t* buffer, std::size_t capacity) {
  const std::uint32_t w = m_window.width_bytes;
  if (w == 0 || capacity < w) return 0;
  const std::uint32_t on_page = bytes_on_page(m_page, m_window);
  std::uint32_t count = 0;
  std::size_t used = 0;
  while (m_rows < m_window.height_lines && used < kChunkBytes && used + w <= capacity) {
    std::uint8_t* out = buffer + used;
    // Zeroing first makes bytes right of the page, and rows below it, read as 0.
    std::memset(out, 0, w);
    const std::uint32_t y = m_window.top_line + m_rows;
    if (y < m_page.length()) std::memcpy(out, m_page.line(core::kReadCursor, y) + m_window.left_byte, on_page);
    used += w;
    ++m_rows;
    ++count;
  }
  return count;
}

}  // namespace veldra::scan
