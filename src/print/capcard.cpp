#include "print/capcard.h"

#include <algorithm>

#include "core/page_window.h"

namespace veldra::print {

bool device_area_empty(const DeviceArea& area) {
  return area.left_byte == area.right_byte || area.top_line == area.bottom_line;
}

AreaLimits area_limits(std::uint8_t resolution_code) {
  static constexpr AreaLimits kLimits[4] = {{79, 877}, {159, 1754}, {212, 2339}, {318, 3508}};
  return kLimits[(resolution_code >> 4) & 3];
}

core::Range clamp_to_limits(const core::Range& range, std::uint8_t resolution_code) {
  const AreaLimits limits = area_limits(resolution_code);
  core::Range w = range;
  w.width_bytes = std::min(w.width_bytes, limits.max_width_bytes);
  w.height_lines = std::min(w.height_lines, limits.max_height_lines);
  return w;
}

std::array<std::uint8_t, 14> CapcardLineRecord::bytes() const {
  const std::uint16_t words[7] = {column, line, width, count, offset, segment, stride};
  std::array<std::uint8_t, 14> out{};
  for (int i = 0; i < 7; ++i) {
    out[2 * i] = static_cast<std::uint8_t>(words[i] & 0xFF);
    out[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
  }
  return out;
}

CapcardJob plan_capcard_job(const DeviceArea& area, const core::Range& range, std::uint16_t buffer_segment) {
  CapcardJob job;
  job.window = clamp_to_limits(range, kResolution300);
  const std::uint32_t w = job.window.width_bytes;
  const std::uint32_t h = job.window.height_lines;
  if (w == 0 || h == 0) return job;
  const std::uint32_t chunk_rows = core::PageExtractor::rows_per_chunk(w);
  job.lines.reserve(h);
  for (std::uint32_t i = 0; i < h; ++i) {
    CapcardLine l;
    l.range_row = i;
    l.record.column = area.start_column;
    l.record.line = static_cast<std::uint16_t>(area.start_line + i + 1);
    l.record.width = static_cast<std::uint16_t>(w);
    l.record.count = 1;
    l.record.offset = static_cast<std::uint16_t>((i % chunk_rows) * w);
    l.record.segment = buffer_segment;
    l.record.stride = static_cast<std::uint16_t>(w);
    job.lines.push_back(l);
  }
  return job;
}

}  // namespace veldra::print
