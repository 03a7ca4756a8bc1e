/*
 * Carries out RANGE, LOCATE and the preparation over one stored device area. The pointer's corners
 * or point are stored as byte columns and lines, with negative values stored as 0. The preparation
 * orders the corners and clamps the size. An empty area ends in the device notice, which waits for
 * a key and throws to leave the menu level.
 */
#include "print/leaves/device_area.h"

#include <algorithm>

#include "core/boxed_text.h"
#include "core/resume.h"

namespace veldra::print {

using core::boxed;

const std::string& DeviceAreaLeaves::start_location_prompt() {
  // Built on the first call and kept, so every call returns the same string.
  static const std::string box =
      boxed({" Move the pointer to the start location ", "   (Alt-C to clear, Alt-I for Index)    "}, 40);
  return box;
}

const std::string& DeviceAreaLeaves::area_message() {
  static const std::string box = boxed({" You must specify a range and starting  ", " position before you can scan or print. ",
                                        "     PRESS ANY KEY TO CONTINUE          "},
                                       40);
  return box;
}

void DeviceAreaLeaves::range() {
  // Any ending other than Enter, such as Esc, leaves the stored corners unchanged.
  if (m_pointer.choose_range().key_class != ui::kEnter) {
    m_view.refresh();
    return;
  }
  const core::PagePoint& a = m_pointer.start;
  const core::PagePoint& b = m_pointer.end;
  m_area.left_byte = static_cast<std::uint16_t>(std::max(0, a.byte()));
  m_area.top_line = static_cast<std::uint16_t>(std::max(0, a.line));
  m_area.right_byte = static_cast<std::uint16_t>(std::max(0, b.byte()));
  m_area.bottom_line = static_cast<std::uint16_t>(std::max(0, b.line));
  m_view.refresh();
}

void DeviceAreaLeaves::locate() {
  m_view.refresh();
  m_text.left_margin = 64;
  m_text.x = 64;
  m_text.y = 40;
  m_text.draw_run(start_location_prompt());
  // The margin is reset once the box is drawn, so text drawn later starts at column 0 again.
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

core::Range DeviceAreaLeaves::in_order(const core::DeviceArea& area) {
  core::Range w;
  w.left_byte = std::min(area.left_byte, area.right_byte);
  w.top_line = std::min(area.top_line, area.bottom_line);
  // Corners may be stored in either order: left 30 and right 10 give left 10 and width 20. Equal
  // corners give width 0.
  w.width_bytes = static_cast<std::uint32_t>(std::max(area.left_byte, area.right_byte) - w.left_byte);
  w.height_lines = static_cast<std::uint32_t>(std::max(area.top_line, area.bottom_line) - w.top_line);
  return w;
}

core::Range DeviceAreaLeaves::prepare() {
  m_view.refresh();
  // device_notice always throws, so the clamp runs only for an area that is not empty.
  if (core::device_area_empty(m_area)) device_notice(area_message());
  return clamp_to_limits(in_order(m_area), m_resolution_code);
}

void DeviceAreaLeaves::device_notice(std::string_view boxed_text) {
  m_view.refresh();
  m_text.left_margin = 64;
  m_text.x = 64;
  m_text.y = 48;
  m_text.draw_run(boxed_text);
  m_keys.read();
  m_sound.blip();
  m_view.refresh();
  m_text.left_margin = 0;
  // The hook runs after the screen is restored and before the throw that leaves the level.
  if (on_device_notice) on_device_notice();
  throw core::LeaveMenuLevel{};
}

}  // namespace veldra::print
