#include "print/page_rows.h"

#include <algorithm>
#include <cstring>

namespace veldra::print {

namespace {

// The job reads the page downwards; the row this many lines below the one
// asked for is requested from main memory now, so it is on its way while
// the current one is encoded and sent.
constexpr std::uint32_t kRowsAhead = 2;

inline void prefetch(const std::uint8_t* p, std::size_t n) {
#if defined(__GNUC__) || defined(__clang__)
  for (std::size_t i = 0; i < n; i += 64) __builtin_prefetch(p + i);
#else
  (void)p;
  (void)n;
#endif
}

}  // namespace

PageRows::PageRows(core::PageStore& page, std::uint32_t left_byte, std::uint32_t top_line,
                   std::uint32_t width_bytes, core::Cursor cursor)
    : m_page(page), m_left(left_byte), m_top(top_line), m_width(width_bytes), m_cursor(cursor) {}

const std::uint8_t* PageRows::row(std::uint32_t y) {
  const std::uint64_t line = std::uint64_t{m_top} + y;
  if (line >= m_page.length()) return nullptr;
  const std::uint8_t* p = m_page.line(m_cursor, static_cast<std::uint32_t>(line));
  const std::uint32_t page_width = m_page.width();
  if (m_left + std::uint64_t{m_width} <= page_width) {
    // Only inside the block this line lies in: that memory is mapped now.
    const std::uint64_t ahead = line + kRowsAhead;
    const std::uint64_t from = ahead * page_width + m_left;
    if (ahead < m_page.length() &&
        (from + m_width - 1) / core::PageStore::kBlockBytes == line * page_width / core::PageStore::kBlockBytes)
      prefetch(p + std::uint64_t{kRowsAhead} * page_width + m_left, m_width);
    return p + m_left;
  }
  // A range that reaches past the right edge of the page.
  m_padded.assign(m_width, 0);
  if (m_left < page_width) std::memcpy(m_padded.data(), p + m_left, std::min(m_width, page_width - m_left));
  return m_padded.data();
}

}  // namespace veldra::print
