/*
 * Maps mode ids to display geometry and programs the adapter for them. enter handles each id: some
 * probe first and refuse when the board is absent, and some write ports around common_mode_set.
 * common_mode_set fills the shared ScreenDescriptor, sets the mode, chooses planes and palette for
 * 10h-12h, and runs the mode-set callback. enter_configured tries the configured id and falls back
 * to adapter_search, which picks a mode from probes and the start-up mode. leave_graphics restores
 * the start-up mode.
 */
#include "display/video_modes.h"

#include <array>
#include <cstring>

namespace veldra::display {

namespace {

constexpr std::uint16_t kSegA000 = 0xA000;
constexpr std::uint16_t kSegB000 = 0xB000;
constexpr std::uint16_t kSegB800 = 0xB800;

// Every id here has a case in enter.
constexpr std::uint8_t kKnownModes[] = {0x04, 0x06, 0x08, 0x0F, 0x10, 0x11, 0x12, 0x25, 0x40,
                                        0x43, 0x50, 0x53, 0x59, 0x73, 0x7C, 0x88, 0xC8};

constexpr std::array<std::uint8_t, 17> kStandardPalette = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38,
    0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00};

}  // namespace

bool VideoModes::known_mode(std::uint8_t mode_id) {
  for (std::uint8_t m : kKnownModes)
    if (m == mode_id) return true;
  return false;
}

// The descriptor is filled before the mode is set; planes start at 1 and become 4 only for 10h-12h
// when configured so.
void VideoModes::common_mode_set(std::uint8_t mode_id, const Geometry& g) {
  m_screen.mode_id = mode_id;
  m_screen.segment = g.segment;
  m_screen.bytes_per_line = g.bytes_per_line;
  m_screen.lines_per_bank = g.lines_per_bank;
  m_screen.banks = g.banks;
  m_hw.set_mode(mode_id);
  m_screen.planes = 1;
  if (mode_id >= 0x10 && mode_id <= 0x12) {
    m_screen.planes = m_config.planes() == 4 ? 4 : 1;
    m_hw.set_all_palette(kStandardPalette);
  }
  // Runs last, so the callback sees the complete new geometry.
  if (m_on_mode_set) m_on_mode_set();
}

// Writes port 3DFh only when leaving 88h or C8h; any other mode is left as it is.
void VideoModes::leave_1280_high_modes() {
  if (m_screen.mode_id == 0x88) m_hw.out(0x3DF, 0x80);
  if (m_screen.mode_id == 0xC8) m_hw.out(0x3DF, 0xC0);
}

// Saves the word at B000:1B58, writes two test values and reads each back. It restores the saved
// word only when both read back unchanged.
bool VideoModes::hercules_present() {
  const std::uint16_t kept = m_hw.read_word(kSegB000, 0x1B58);
  m_hw.write_word(kSegB000, 0x1B58, 0x0055);
  if ((m_hw.read_word(kSegB000, 0x1B58) ^ 0x0055) != 0) return false;
  m_hw.write_word(kSegB000, 0x1B58, 0x686F);
  if (m_hw.read_word(kSegB000, 0x1B58) != 0x686F) return false;
  m_hw.write_word(kSegB000, 0x1B58, kept);
  return true;
}

// Scans 32 bytes from offset 40h of ROM segment FC00h for '('. The first one found decides the
// result: the next 17 bytes must match the signature.
bool VideoModes::olivetti_present() const {
  static const char kSignature[] = "C)   OLIVETTI 1984";
  for (std::uint16_t i = 0; i < 32; ++i) {
    if (m_hw.rom_byte(0xFC00, static_cast<std::uint16_t>(0x40 + i)) != '(') continue;
    bool match = true;
    for (std::uint16_t k = 0; k < 17 && match; ++k)
      match = m_hw.rom_byte(0xFC00, static_cast<std::uint16_t>(0x41 + i + k)) ==
              static_cast<std::uint8_t>(kSignature[k]);
    return match;
  }
  return false;
}

bool VideoModes::enter(std::uint8_t mode_id) {
  switch (mode_id) {
    case 0x04:
      leave_1280_high_modes();
      common_mode_set(0x04, {kSegB800, 80, 100, 2});
      // Give the adapter the colours last chosen with F3 and F4.
      --m_background;
      --m_palette;
      toggle_colours();
      toggle_palette();
      return true;
    case 0x06:
      leave_1280_high_modes();
      common_mode_set(0x06, {kSegB800, 80, 100, 2});
      return true;
    case 0x08:
      // 91 bytes per line, 512 lines in one bank.
      common_mode_set(0x08, {kSegA000, 91, 512, 1});
      m_hw.out(0x3B0, 0x01);
      m_hw.out(0x3B8, 0x00);
      m_hw.out(0x3D8, 0x08);
      return true;
    case 0x0F:
      if (!ega_present()) return false;
      common_mode_set(0x0F, {kSegA000, 80, 350, 1});
      return true;
    case 0x10: {
      if (!ega_present()) return false;
      m_hw.out(0x3CE, 8);
      m_hw.out(0x3CF, 0xFF);
      m_hw.out(0x3C4, 2);
      m_hw.out(0x3C5, 0x0F);
      // The register writes above open all planes and bits, then 64 KB of A000h is zeroed in 16
      // runs. at is 32-bit, so the loop can reach 65536 and stop.
      static const std::uint8_t kZero[4096] = {};
      for (std::uint32_t at = 0; at < 65536; at += sizeof kZero)
        m_hw.write_run(kSegA000, static_cast<std::uint16_t>(at), kZero, sizeof kZero);
      common_mode_set(0x10, {kSegA000, 80, 350, 1});
      return true;
    }
    case 0x11: common_mode_set(0x11, {kSegA000, 80, 480, 1}); return true;
    case 0x12: common_mode_set(0x12, {kSegA000, 80, 480, 1}); return true;
    case 0x25: common_mode_set(0x25, {kSegA000, 80, 480, 1}); return true;
    case 0x40:
      if (!olivetti_present()) return false;
      common_mode_set(0x40, {kSegB800, 80, 100, 4});
      return true;
    case 0x43: {
      if (!hercules_present()) return false;
      // 4 banks of 87 lines, giving 348 screen lines of 90 bytes.
      common_mode_set(0x43, {kSegB000, 90, 87, 4});
      m_hw.out(0x3BF, 0x03);
      m_hw.out(0x3B8, 0x02);
      static const std::uint8_t kCrtc[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02,
                                             0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
      // Each of the twelve values goes to its register index through the index port 3B4h, then the
      // data port 3B5h.
      for (std::uint8_t r = 0; r < 12; ++r) {
        m_hw.out(0x3B4, r);
        m_hw.out(0x3B5, kCrtc[r]);
      }
      static const std::uint8_t kZero[4096] = {};
      // Clears 32 KB of B000h before the last control write.
      for (std::uint32_t at = 0; at < 32768; at += sizeof kZero)
        m_hw.write_run(kSegB000, static_cast<std::uint16_t>(at), kZero, sizeof kZero);
      m_hw.out(0x3B8, 0x0A);
      return true;
    }
    case 0x50: common_mode_set(0x50, {kSegA000, 80, 480, 1}); return true;
    case 0x53: common_mode_set(0x53, {kSegA000, 100, 560, 1}); return true;
    case 0x59: common_mode_set(0x59, {kSegA000, 90, 512, 1}); return true;
    case 0x73: common_mode_set(0x73, {kSegA000, 80, 480, 1}); return true;
    case 0x7C: common_mode_set(0x7C, {kSegA000, 64, 512, 1}); return true;
    case 0x88:
    case 0xC8:
      m_hw.out(0x3DF, mode_id);
      m_hw.out(0x3DD, 0x00);
      m_hw.out(0x3DE, 0x00);
      // Both modes have 400 lines; C8h uses 160 bytes per line, 88h uses 80.
      common_mode_set(mode_id, {kSegA000, static_cast<std::uint16_t>(mode_id == 0xC8 ? 160 : 80), 400, 1});
      return true;
    default: return false;
  }
}

// Same geometry as 40h, without the ROM probe.
bool VideoModes::enter_compaq() {
  common_mode_set(0x40, {kSegB800, 80, 100, 4});
  return true;
}

void VideoModes::enter_configured(std::uint8_t mode_id) {
  if (mode_id == 0 || !known_mode(mode_id)) {
    adapter_search();
    return;
  }
  // A configured board that is not there leaves no mode at all; search for
  // the adapter instead so that the program can still be used.
  if (!enter(mode_id)) adapter_search();
}

void VideoModes::adapter_search() {
  // From start-up mode 7 it tries 11h or 0Fh, then 43h, before the searches that follow.
  if (m_startup_mode == 7) {
    if (ega_present() && enter(vga_present() ? 0x11 : 0x0F)) return;
    if (hercules_present()) {
      enter(0x43);
      return;
    }
  }
  if (olivetti_present()) {
    enter(0x40);
    return;
  }
  if (!ega_present()) {
    enter(0x06);
    return;
  }
  // If 12h or 10h is refused, it falls back to 06h.
  if (!enter(vga_present() ? 0x12 : 0x10)) enter(0x06);
}

// The setting is always stored, but the descriptor uses it only in modes 0Fh-12h.
void VideoModes::set_planes_setting(std::uint8_t planes) {
  m_config.set_planes(planes);
  if (m_screen.mode_id >= 0x0F && m_screen.mode_id <= 0x12)
    m_screen.planes = planes;
  else
    m_screen.planes = 1;
  if (m_on_mode_set) m_on_mode_set();
}

// Each call advances the value and writes it to colour register 0.
void VideoModes::toggle_colours() {
  ++m_background;
  m_hw.set_colour(0, m_background);
}

void VideoModes::toggle_palette() {
  ++m_palette;
  m_hw.set_colour(1, m_palette);
}

void VideoModes::leave_graphics() {
  m_hw.set_mode(m_startup_mode);
  // Mode 08h needs two port writes after the mode is restored.
  if (m_screen.mode_id == 0x08) {
    m_hw.out(0x3B8, 0x28);
    m_hw.out(0x3D8, 0x00);
  }
}

}  // namespace veldra::display
