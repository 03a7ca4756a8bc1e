#include "formats/page_placer.h"

#include <algorithm>
#include <cstring>

#include "core/byte_spans.h"

namespace veldra::formats {

namespace {
// Lines are written through cursor One and read through cursor Two, as the
// image operations do, so a reader and a writer of the page never fight
// over a half of the expanded-memory frame.
constexpr core::Cursor kWrite = core::Cursor::One;
constexpr core::Cursor kRead = core::Cursor::Two;
}  // namespace

PlacementWindow clip_to_page(const core::PageStore& page, const PlacementWindow& window) {
  PlacementWindow w = window;
  const std::uint32_t width = page.width();
  const std::uint32_t length = page.length();
  w.width_bytes = w.left_byte >= width ? 0 : std::min(w.width_bytes, width - w.left_byte);
  w.height_lines = w.top_line >= length ? 0 : std::min(w.height_lines, length - w.top_line);
  return w;
}

void PagePlacer::begin(const PictureSize& size) {
  m_picture_width = size.width_bytes;
  m_copy = std::min(size.width_bytes, m_window.width_bytes);
  m_lines = m_picture_width == 0 ? 0 : std::min(size.height, m_window.height_lines);
  m_line = 0;
  m_column = 0;
  m_placed = 0;
}

void PagePlacer::put(std::uint8_t* target, const std::uint8_t* bytes, std::size_t n) const {
  if (m_xor) {
    core::xor_bytes(target, bytes, n);
  } else {
    std::memcpy(target, bytes, n);
  }
}

bool PagePlacer::place(const std::uint8_t* bytes, std::size_t n) {
  while (n > 0 && m_line < m_lines) {
    const std::uint32_t left_in_line = m_picture_width - m_column;
    const std::uint32_t take = static_cast<std::uint32_t>(std::min<std::size_t>(n, left_in_line));
    // The part of this piece that falls inside the window's columns.
    if (m_column < m_copy) {
      const std::uint32_t copy = std::min(take, m_copy - m_column);
      std::uint8_t* line = m_page.line(kWrite, m_window.top_line + m_line);
      put(line + m_window.left_byte + m_column, bytes, copy);
    }
    bytes += take;
    n -= take;
    m_placed += take;
    m_column += take;
    if (m_column == m_picture_width) {
      m_column = 0;
      ++m_line;
    }
  }
  return done();
}

void PagePlacer::place_line(std::uint32_t line, const std::uint8_t* bytes) {
  m_placed += m_picture_width;
  if (line >= m_lines || m_copy == 0) return;
  std::uint8_t* target = m_page.line(kWrite, m_window.top_line + line);
  put(target + m_window.left_byte, bytes, m_copy);
}

bool PageExtractor::next_row(std::uint8_t* out) {
  if (m_next >= m_window.height_lines) return false;
  const std::uint8_t* line = m_page.line(kRead, m_window.top_line + m_next);
  std::memcpy(out, line + m_window.left_byte, m_window.width_bytes);
  ++m_next;
  return true;
}

}  // namespace veldra::formats
