#pragma once
// The device area (core/device_area.h) as the menus use it: RANGE and
// LOCATE under PRINT/CAPCard and under every SCAN submenu store the same
// range and start location, and the preparation before a CAPCard job or a scan checks the
// area, puts it in order and cuts it to the limits of the resolution. The
// device notice reports a problem and leaves the menu level.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/device_area.h"
#include "core/page_geometry.h"
#include "display/view.h"
#include "draw/pointer.h"
#include "platform/scan_codes.h"
#include "print/capcard.h"
#include "ui/keys.h"
#include "ui/screen_text.h"
#include "ui/sound.h"

namespace veldra::print {

class DeviceAreaLeaves {
 public:
  // The two boxes, as they are drawn.
  static const std::string& start_location_prompt();
  static const std::string& area_message();

  DeviceAreaLeaves(draw::Pointer& pointer, display::View& view, ui::ScreenText& text, ui::KeyRoutine& keys,
                   ui::Sound& sound)
      : m_pointer(pointer), m_view(view), m_text(text), m_keys(keys), m_sound(sound) {}

  // RANGE: the range chosen with the pointer becomes the stored range (Esc
  // keeps the old one). The chosen range is also the pointer's current
  // range, the one the print menu's GO prints.
  void range();
  // LOCATE: the point chosen becomes the start location.
  void locate();
  // The preparation: refreshes; an empty area ends in the device notice
  // with the area message; otherwise the area in order, cut to the limits
  // of the current resolution code.
  core::Range prepare();
  // Refresh, the notice at (64, 48), a key, blip, refresh; then `release`
  // (a board that holds memory gives it back) and the menu level is left.
  [[noreturn]] void device_notice(std::string_view boxed_text);
  // What a board that holds memory does before a device notice leaves.
  std::function<void()> on_device_notice;

  const core::DeviceArea& area() const { return m_area; }
  core::DeviceArea& area() { return m_area; }
  // The scan resolution code (platform/scan_codes.h): the SCAN settings
  // store it, CAPCard GO sets 300 DPI; the preparation's limits follow it.
  std::uint8_t resolution_code() const { return m_resolution_code; }
  void set_resolution_code(std::uint8_t code) { m_resolution_code = code; }

  // The stored range in order: width in bytes and height in lines between
  // the stored corners.
  static core::Range in_order(const core::DeviceArea& area);

 private:
  draw::Pointer& m_pointer;
  display::View& m_view;
  ui::ScreenText& m_text;
  ui::KeyRoutine& m_keys;
  ui::Sound& m_sound;
  core::DeviceArea m_area;
  std::uint8_t m_resolution_code = platform::kResolution75;
};

}  // namespace veldra::print
