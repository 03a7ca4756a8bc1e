#pragma once
// The device area of the print leaves, as the scanning leaves reach it: the
// same stored range, start location and resolution code that CAPCard
// printing uses.

#include "print/leaves/device_area.h"
#include "scan/leaves/device_area_access.h"

namespace veldra::scan {

class PrintDeviceArea final : public DeviceAreaAccess {
 public:
  explicit PrintDeviceArea(print::DeviceAreaLeaves& leaves) : m_leaves(leaves) {}

  void range() override { m_leaves.range(); }
  void locate() override { m_leaves.locate(); }
  core::Range prepare() override { return m_leaves.prepare(); }
  [[noreturn]] void device_notice(std::string_view boxed_text) override { m_leaves.device_notice(boxed_text); }
  void set_before_leaving(std::function<void()> release) override { m_leaves.on_device_notice = std::move(release); }
  print::DeviceArea& area() override { return m_leaves.area(); }
  std::uint8_t resolution_code() const override { return m_leaves.resolution_code; }
  void set_resolution_code(std::uint8_t code) override { m_leaves.resolution_code = code; }

 private:
  print::DeviceAreaLeaves& m_leaves;
};

}  // namespace veldra::scan
