/*
 * Cuts a range to the width and height the resolution code allows, leaving its left byte and top
 * line as they are, and builds the line record that sends one row from the I/O buffer to the card.
 */
#include "print/capcard.h"

#include <algorithm>

#include "core/page_window.h"

namespace veldra::print {

core::Range clamp_to_limits(const core::Range& range, std::uint8_t resolution_code) {
  const core::AreaLimits limits = core::area_limits(resolution_code);
  core::Range w = range;
  w.width_bytes = std::min(w.width_bytes, limits.max_width_bytes);
  w.height_lines = std::min(w.height_lines, limits.max_height_lines);
  return w;
}

platform::CapcardLineRecord capcard_line_record(const core::DeviceArea& area, std::uint32_t row, std::uint32_t width,
                                                std::uint32_t offset) {
  platform::CapcardLineRecord record;
  record.column = area.start_column;
  record.line = static_cast<std::uint16_t>(area.start_line + row + 1);
  record.width = static_cast<std::uint16_t>(width);
  record.count = 1;
  record.offset = static_cast<std::uint16_t>(offset);
  record.stride = static_cast<std::uint16_t>(width);
  return record;
}

}  // namespace veldra::print
