#pragma once
// What a CAPCard job sends: the device area cut to the largest area at
// 300 DPI, its rows passed through the I/O buffer in chunks, one line record
// (platform/capcard.h) per row for the card's resident driver.

#include <cstdint>

#include "core/device_area.h"
#include "core/page_geometry.h"
#include "platform/capcard.h"

namespace veldra::print {

// The preparation's clamp: rows are taken from the range's left edge and cut
// to the limits of the resolution.
core::Range clamp_to_limits(const core::Range& range, std::uint8_t resolution_code);

// The record that sends row `row` of the range, `width` bytes at `offset` in
// the I/O buffer, to the card: at the start column, on the line below the
// start line plus the rows sent before it.
platform::CapcardLineRecord capcard_line_record(const core::DeviceArea& area, std::uint32_t row, std::uint32_t width,
                                                std::uint32_t offset);

}  // namespace veldra::print
