#pragma once
// The screen as a window onto the virtual page: the view origin and its
// limits, the refresh that copies the window into display memory in the
// layout of the current mode (planes, reduction, fat bits, the two halves of
// the 1280 board), the scrolling steps and the grid.

#include <cstdint>

#include "core/feedback.h"
#include "core/page_store.h"
#include "display/screen_descriptor.h"
#include "platform/video.h"

namespace veldra::display {

class View {
 public:
  View(core::PageStore& page, platform::VideoHardware& hardware, const ScreenDescriptor& screen,
       core::Feedback& sound)
      : m_page(page), m_hw(hardware), m_screen(screen), m_sound(sound) {}

  // The page byte shown in the screen's top-left byte: line * W + column.
  std::uint32_t origin() const { return m_origin; }
  void set_origin(std::uint32_t origin) { m_origin = origin; }
  std::uint32_t origin_line() const { return m_origin / m_page.width(); }
  std::uint32_t origin_column() const { return m_origin % m_page.width(); }

  bool fat_bits() const { return m_fat_bits; }
  void set_fat_bits(bool on) { m_fat_bits = on; }
  int reduction() const { return m_reduction; }
  void set_reduction(int r) { m_reduction = r; }

  // Page lines one screen covers.
  int screen_page_lines() const;
  void recompute_limits();
  std::uint32_t bottom_limit() const { return m_bottom_limit; }
  std::uint32_t fat_bottom_limit() const { return m_fat_bottom_limit; }

  // Redraws the whole screen from the page.
  void refresh();
  // Counts the refreshes: whatever was drawn over the picture (the pointer,
  // a highlight) is gone once the count has changed.
  std::uint64_t refresh_count() const { return m_refreshes; }

  // Scrolling; each blops where it meets an edge.
  void scroll_left(int bytes);
  void scroll_right(int bytes);
  void scroll_up(std::uint32_t bytes);
  void scroll_down(std::uint32_t bytes);
  void home() { m_origin = 0; }
  void end() { m_origin = current_limit(); }
  void top_same_column() { m_origin = origin_column(); }
  void bottom_same_column();
  void screen_left() { scroll_left(m_screen.bytes_per_line); }
  void screen_right() { scroll_right(m_screen.bytes_per_line); }

  // XORs a 16 x 16 grid onto the screen.
  void draw_grid();

 private:
  std::uint32_t current_limit() const { return m_fat_bits ? m_fat_bottom_limit : m_bottom_limit; }
  // Copies n page bytes from page byte `address` on, crossing blocks.
  void read_page(std::uint32_t address, std::uint8_t* out, std::size_t n);
  // Builds one screen line of S bytes from the page at `address`.
  void build_line(std::uint32_t address, std::uint8_t* out);
  void write_line(int screen_line, const std::uint8_t* bytes);
  void refresh_halves();
  void refresh_fat();
  void refresh_normal();

  core::PageStore& m_page;
  platform::VideoHardware& m_hw;
  const ScreenDescriptor& m_screen;
  core::Feedback& m_sound;
  std::uint32_t m_origin = 0;
  std::uint32_t m_bottom_limit = 0;
  std::uint32_t m_fat_bottom_limit = 0;
  bool m_fat_bits = false;
  int m_reduction = 1;
  std::uint64_t m_refreshes = 0;
};

}  // namespace veldra::display
