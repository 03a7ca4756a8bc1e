#pragma once
// What a CAPCard job sends: the device area cut to the largest area at
// 300 DPI, its rows passed through the I/O buffer in chunks, one line record
// (platform/capcard.h) per row for the card's resident driver.

#include <cstdint>

#include "core/device_area.h"
#include "platform/capcard.h"

namespace veldra::print {

// A range put in order (left byte, top line, width in whole bytes, height).
struct AreaWindow {
  std::uint32_t left_byte = 0;
  std::uint32_t top_line = 0;
  std::uint32_t width_bytes = 0;
  std::uint32_t height_lines = 0;
};
// The preparation's clamp: rows are taken from the range's left edge and cut
// to the limits of the resolution.
AreaWindow clamp_to_limits(const AreaWindow& range, std::uint8_t resolution_code);

// The page extractor fills the buffer with whole rows until it holds 15,872
// bytes or more.
inline constexpr std::uint32_t kExtractorChunkBytes = 15872;
std::uint32_t rows_per_chunk(std::uint32_t width_bytes);

// The record that sends row `row` of the range, `width` bytes at `offset` in
// the I/O buffer, to the card: at the start column, on the line below the
// start line plus the rows sent before it.
platform::CapcardLineRecord capcard_line_record(const core::DeviceArea& area, std::uint32_t row, std::uint32_t width,
                                                std::uint32_t offset);

}  // namespace veldra::print
