/*
 * Passes a reader's picture on to the page placer and keeps its own count of bytes placed, held to
 * the picture's total so that overlong input never carries it past.
 */
#include "formats/frame/page_placer.h"

#include <algorithm>

namespace veldra::formats {

void PageLineSink::begin(const PictureSize& size) {
  m_size = size;
  m_placed = 0;
  m_placer.begin(size.width_bytes, size.height);
}

bool PageLineSink::place(const std::uint8_t* bytes, std::size_t n) {
  m_placed = std::min(m_size.total_bytes(), m_placed + n);
  return m_placer.place(bytes, n);
}

void PageLineSink::place_line(std::uint32_t line, const std::uint8_t* bytes) {
  if (line < m_size.height) m_placed = std::min(m_size.total_bytes(), m_placed + m_size.width_bytes);
  m_placer.place_line(line, bytes);
}

}  // namespace veldra::formats
