#pragma once
// The device area: the stored range and start location that RANGE and
// LOCATE set under PRINT/CAPCard and under every SCAN submenu (one area for
// both), and the largest area a scan or a CAPCard job takes at each
// resolution.

#include <cstdint>

#include "platform/scan_codes.h"

namespace veldra::core {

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

struct AreaLimits {
  std::uint32_t max_width_bytes;
  std::uint32_t max_height_lines;
};
// 75 DPI 79 x 877, 150 DPI 159 x 1754, 200 DPI 212 x 2339, 300 DPI 318 x 3508
//; the code's resolution bits choose.
AreaLimits area_limits(std::uint8_t resolution_code);

}  // namespace veldra::core
