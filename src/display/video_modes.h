#pragma once
// The graphics modes the program can show the picture in: entering them,
// finding the adapter when no mode is configured, the colour planes of the
// 16-colour modes, the CGA colour keys and the way back to the start-up mode.

#include <cstdint>
#include <functional>

#include "core/config_record.h"
#include "display/screen_descriptor.h"
#include "platform/video.h"

namespace veldra::display {

class VideoModes {
 public:
  VideoModes(platform::VideoHardware& hardware, ScreenDescriptor& screen, core::ConfigRecord& config)
      : m_hw(hardware), m_screen(screen), m_config(config) {}

  // Called after every mode set, so that the view limits follow the screen.
  void on_mode_set(std::function<void()> callback) { m_on_mode_set = std::move(callback); }

  // Start-up: remember the video mode to return to at exit.
  void read_startup_mode() { m_startup_mode = m_hw.mode(); }
  std::uint8_t startup_mode() const { return m_startup_mode; }

  // Start-up: the configured mode, or the adapter search for 00h and ids
  // that are not in the mode table.
  void enter_configured(std::uint8_t mode_id);
  // The entry routine of a mode id (the first row of the table with that
  // id). False when the board's presence test fails: nothing changes then.
  bool enter(std::uint8_t mode_id);
  // COMPAQ shares the AT&T mode but has no ROM signature to test.
  bool enter_compaq();
  void adapter_search();
  static bool known_mode(std::uint8_t mode_id);

  // PLANES leaves: 1 or 4.
  void set_planes_setting(std::uint8_t planes);
  // F3 and F4 in VIEW mode.
  void toggle_colours();
  void toggle_palette();
  // Exit: back to the start-up video mode.
  void leave_graphics();

  // Presence tests.
  bool ega_present() const { return m_hw.ega_information_changes_cx(); }
  bool vga_present() const { return m_hw.display_combination_supported(); }
  bool hercules_present();
  bool olivetti_present() const;

  std::uint8_t background_counter() const { return m_background; }
  std::uint8_t palette_counter() const { return m_palette; }

 private:
  struct Geometry {
    std::uint16_t segment, bytes_per_line, lines_per_bank, banks;
  };
  void common_mode_set(std::uint8_t mode_id, const Geometry& geometry);
  void leave_1280_high_modes();

  platform::VideoHardware& m_hw;
  ScreenDescriptor& m_screen;
  core::ConfigRecord& m_config;
  std::function<void()> m_on_mode_set;
  std::uint8_t m_startup_mode = 3;
  std::uint8_t m_background = 0;
  std::uint8_t m_palette = 0;
};

}  // namespace veldra::display
