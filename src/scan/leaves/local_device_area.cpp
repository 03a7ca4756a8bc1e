/*
 * Implements the device area that the scanning leaves keep for themselves. RANGE and LOCATE take
 * points from the pointer into m_area. prepare() turns the stored corners into an ordered window
 * cut to the resolution's limits. device_notice() shows a boxed message, waits for a key and
 * leaves the menu level by throwing, and prepare() relies on it never returning when the area is
 * empty.
 */
#include "scan/leaves/local_device_area.h"

#include <algorithm>

#include "core/resume.h"
#include "scan/scan_protocol.h"

namespace veldra::scan {

// Built once and kept for the program's life, boxed 40 columns wide.
const std::string& LocalDeviceArea::start_location_prompt() {
  static const std::string box =
      boxed({" Move the pointer to the start location ", "   (Alt-C to clear, Alt-I for Index)    "}, 40);
  return box;
}

const std::string& LocalDeviceArea::area_message() {
  static const std::string box = boxed({" You must specify a range and starting  ", " position before you can scan or print. ",
                                        "     PRESS ANY KEY TO CONTINUE          "},
                                       40);
  return box;
}

void LocalDeviceArea::range() {
  // Any ending other than Enter cancels and leaves the stored range unchanged.
  if (m_pointer.choose_range().key_class != ui::kEnter) {
    m_view.refresh();
    return;
  }
  const core::PagePoint& a = m_pointer.start;
  const core::PagePoint& b = m_pointer.end;
  // Negative coordinates are clamped to 0 before they are narrowed to 16 bits.
  m_area.left_byte = static_cast<std::uint16_t>(std::max(0, a.byte()));
  m_area.top_line = static_cast<std::uint16_t>(std::max(0, a.line));
  m_area.right_byte = static_cast<std::uint16_t>(std::max(0, b.byte()));
  m_area.bottom_line = static_cast<std::uint16_t>(std::max(0, b.line));
  m_view.refresh();
}

void LocalDeviceArea::locate() {
  m_view.refresh();
  m_text.left_margin = 64;
  m_text.x = 64;
  m_text.y = 40;
  m_text.draw_run(start_location_prompt());
  // The margin is set to the box's x only while drawing, and put back to 0 so later text starts at
  // the left edge.
  m_text.left_margin = 0;
  if (!m_pointer.take_point()) {
    m_view.refresh();
    return;
  }
  const core::PagePoint p = m_pointer.position();
  m_area.start_column = static_cast<std::uint16_t>(std::max(0, p.byte()));
  m_area.start_line = static_cast<std::uint16_t>(std::max(0, p.line));
  m_view.refresh();
}

print::AreaWindow LocalDeviceArea::prepare() {
  m_view.refresh();
  if (print::device_area_empty(m_area)) device_notice(area_message());
  print::AreaWindow w;
  // The corners may have been picked in either order. Left byte 30 and right byte 10 give a window
  // at byte 10 that is 20 bytes wide.
  w.left_byte = std::min(m_area.left_byte, m_area.right_byte);
  w.top_line = std::min(m_area.top_line, m_area.bottom_line);
  w.width_bytes = static_cast<std::uint32_t>(std::max(m_area.left_byte, m_area.right_byte) - w.left_byte);
  w.height_lines = static_cast<std::uint32_t>(std::max(m_area.top_line, m_area.bottom_line) - w.top_line);
  return print::clamp_to_limits(w, m_resolution);
}

void LocalDeviceArea::device_notice(std::string_view boxed_text) {
  m_view.refresh();
  m_text.left_margin = 64;
  m_text.x = 64;
  m_text.y = 48;
  m_text.draw_run(boxed_text);
  m_keys.read();
  m_sound.blip();
  m_view.refresh();
  m_text.left_margin = 0;
  // The release runs before the throw, because the throw skips the caller's own cleanup.
  if (m_release) m_release();
  throw core::LeaveMenuLevel{};
}

}  // namespace veldra::scan
