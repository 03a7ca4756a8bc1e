/*
 * Tests the stored area for zero width or height, and looks up the largest area in a table with
 * one row per resolution.
 */
#include "core/device_area.h"

namespace veldra::core {

bool device_area_empty(const DeviceArea& area) {
  return area.left_byte == area.right_byte || area.top_line == area.bottom_line;
}

AreaLimits area_limits(std::uint8_t resolution_code) {
  static constexpr AreaLimits kLimits[4] = {{79, 877}, {159, 1754}, {212, 2339}, {318, 3508}};
  return kLimits[platform::resolution_index(resolution_code)];
}

}  // namespace veldra::core
