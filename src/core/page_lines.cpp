/*
 * Fills a padded row from one page line through the read cursor, zeroing every byte that lies off
 * the page.
 */
#include "core/page_lines.h"

#include <algorithm>
#include <cstring>

namespace veldra::core {

void read_padded_row(PageStore& page, std::int64_t line, std::uint32_t left, std::uint32_t width,
                     std::uint8_t* row) {
  const std::size_t size = padded_row_bytes(width);
  if (line < 0 || line >= page.length()) {
    std::memset(row, 0, size);
    return;
  }
  const std::uint32_t w = page.width();
  const std::uint8_t* bytes = page.line(kReadCursor, static_cast<std::uint32_t>(line));
  // The left > 0 test keeps left - 1 from wrapping in unsigned arithmetic.
  row[0] = left > 0 && left - 1 < w ? bytes[left - 1] : 0;
  const std::uint32_t on_page = left >= w ? 0 : std::min(width, w - left);
  if (on_page > 0) std::memcpy(row + 1, bytes + left, on_page);
  // Zeroes both the part off the page and the slack; the right neighbour is filled afterwards only
  // if it is on the page. Example: w 128, left 120, width 16 gives 8 bytes copied, row[9..26]
  // zeroed, and right 136 leaves row[17] at 0.
  std::memset(row + 1 + on_page, 0, size - 1 - on_page);
  const std::uint64_t right = static_cast<std::uint64_t>(left) + width;
  if (right < w) row[width + 1] = bytes[right];
}

}  // namespace veldra::core
