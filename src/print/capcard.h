#pragma once
// The device area (the stored range and start location shared by CAPCard
// printing and scanning) and what a CAPCard job sends: one line record per
// picture line, handed to the card's resident driver.

#include <array>
#include <cstdint>
#include <vector>

#include "core/page_geometry.h"

namespace veldra::print {

struct DeviceArea {
  // The stored range, exactly as the range selection returned it (corners
  // not put in order).
  std::uint16_t left_byte = 0;
  std::uint16_t top_line = 0;
  std::uint16_t right_byte = 0;
  std::uint16_t bottom_line = 0;
  // The start location chosen with LOCATE.
  std::uint16_t start_column = 0;  // bytes
  std::uint16_t start_line = 0;
};

// An area whose corners share a byte column or a line is refused (the area
// message); the start location is not looked at.
bool device_area_empty(const DeviceArea& area);

// Scan resolution codes; CAPCard printing uses 300 DPI.
inline constexpr std::uint8_t kResolution75 = 0x00;
inline constexpr std::uint8_t kResolution150 = 0x10;
inline constexpr std::uint8_t kResolution200 = 0x20;
inline constexpr std::uint8_t kResolution300 = 0x30;

struct AreaLimits {
  std::uint32_t max_width_bytes;
  std::uint32_t max_height_lines;
};
// 75 DPI 79 x 877, 150 DPI 159 x 1754, 200 DPI 212 x 2339, 300 DPI 318 x 3508.
// Bits 5-4 of the code choose the row.
AreaLimits area_limits(std::uint8_t resolution_code);

// The preparation's clamp of a range put in order: rows are taken from the
// range's left edge and cut to the limits of the resolution.
core::Range clamp_to_limits(const core::Range& range, std::uint8_t resolution_code);

// The record the CAPCard driver takes for each line: seven 16-bit words.
struct CapcardLineRecord {
  std::uint16_t column;       // start column on the card's page, in bytes
  std::uint16_t line;         // line on the card's page: start line + lines sent + 1
  std::uint16_t width;        // line width in bytes
  std::uint16_t count;        // lines described: always 1
  std::uint16_t offset;       // offset of the line's bytes in the data buffer
  std::uint16_t segment;      // segment of the data buffer
  std::uint16_t stride;       // bytes per line of the data buffer (= width)

  // The 14 bytes as the driver reads them, each word low byte first.
  std::array<std::uint8_t, 14> bytes() const;
};

struct CapcardLine {
  CapcardLineRecord record;
  std::uint32_t range_row;  // which row of the (clamped) range the record sends
};

// What CAPCard GO sends for the range (already put in order by the range
// selection): the range is clamped to 318 bytes by 3508 lines, and each line
// gets a record; `offset` is the row's place in its chunk of the I/O buffer
// (core::PageExtractor's chunks) whose segment is `buffer_segment`. An empty
// range gives no records.
struct CapcardJob {
  core::Range window;  // the clamped range
  std::vector<CapcardLine> lines;
};
CapcardJob plan_capcard_job(const DeviceArea& area, const core::Range& range, std::uint16_t buffer_segment = 0);

}  // namespace veldra::print
