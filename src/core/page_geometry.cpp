/*
 * Cuts a range to the page's width and length.
 */
#include "core/page_geometry.h"

#include <algorithm>

namespace veldra::core {

// Each axis is cut on its own. Example: width 128 with left 120 and width 20 gives 8; a left edge
// at or past 128 gives 0.
Range clip_to_page(const PageStore& page, const Range& range) {
  Range r = range;
  const std::uint32_t w = page.width();
  const std::uint32_t n = page.length();
  r.width_bytes = r.left_byte >= w ? 0 : std::min(r.width_bytes, w - r.left_byte);
  r.height_lines = r.top_line >= n ? 0 : std::min(r.height_lines, n - r.top_line);
  return r;
}

}  // namespace veldra::core
