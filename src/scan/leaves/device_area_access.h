#pragma once
// The device area as the scanning leaves use it: the stored range and start
// location that RANGE and LOCATE set (shared with CAPCard printing), the
// preparation that checks the area and cuts it to the limits of the scan
// resolution, and the device notice that reports a problem and leaves the
// menu level.

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/page_geometry.h"
#include "print/capcard.h"

namespace veldra::scan {

class DeviceAreaAccess {
 public:
  virtual ~DeviceAreaAccess() = default;

  virtual void range() = 0;
  virtual void locate() = 0;
  // Refreshes; an empty area ends in the device notice with the area
  // message; otherwise the area in order, cut to the limits of the current
  // resolution code.
  virtual core::Range prepare() = 0;
  // The boxed notice at (64, 48), a key, a blip, a refresh; then what
  // set_before_leaving() gave, and the menu level is left.
  [[noreturn]] virtual void device_notice(std::string_view boxed_text) = 0;
  // What runs before a device notice leaves (the board gives back its
  // memory).
  virtual void set_before_leaving(std::function<void()> release) = 0;

  virtual print::DeviceArea& area() = 0;
  // The scan resolution code (00h, 10h, 20h, 30h); CAPCard printing sets 30h.
  virtual std::uint8_t resolution_code() const = 0;
  virtual void set_resolution_code(std::uint8_t code) = 0;
};

}  // namespace veldra::scan
