#pragma once
// Emulated display hardware: display memory at segments A000h, B000h and
// B800h, the few I/O ports the program programs, the video BIOS services it
// calls and the presence tests. The window and the screenshot writer turn the
// memory into pels according to the current mode; nothing that draws knows
// how it is presented.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace veldra::platform {

// The display board the emulated machine has. Each answers the BIOS presence
// tests as that board would; all of them accept every mode number the program
// uses, so the modes of the other boards can still be tried from the menu.
enum class Adapter { Vga, VgaMono, Ega, EgaMono, Cga, Hercules, Att };

bool parse_adapter(const std::string& name, Adapter& out);

// An image of the screen in the mode's own pels.
struct ScreenImage {
  int width = 0;
  int height = 0;
  bool two_colour = true;          // only black and one other colour can occur
  std::vector<std::uint8_t> rgb;   // width * height * 3
};

class VideoHardware {
 public:
  explicit VideoHardware(Adapter adapter);

  Adapter adapter() const { return m_adapter; }

  // Display memory, addressed as the program addresses it.
  std::uint8_t read(std::uint16_t segment, std::uint16_t offset);
  void write(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
  std::uint16_t read_word(std::uint16_t segment, std::uint16_t offset);
  void write_word(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);
  // Writes a run of bytes (the refresh writes whole screen lines).
  void write_run(std::uint16_t segment, std::uint16_t offset, const std::uint8_t* bytes,
                 std::size_t count);
  // Byte of the system ROM (the Olivetti signature test reads it).
  std::uint8_t rom_byte(std::uint16_t segment, std::uint16_t offset) const;

  // I/O ports.
  void out(std::uint16_t port, std::uint8_t value);
  std::uint8_t in(std::uint16_t port) const;
  // Every port write, in order (tests check the boards' programming).
  const std::vector<std::pair<std::uint16_t, std::uint8_t>>& port_writes() const {
    return m_port_writes;
  }
  void clear_port_log() { m_port_writes.clear(); }

  // Video BIOS.
  void set_mode(std::uint8_t mode);                          // function 00h
  std::uint8_t mode() const { return m_mode; }               // function 0Fh
  void set_colour(std::uint8_t bh, std::uint8_t bl);         // function 0Bh
  void set_all_palette(const std::array<std::uint8_t, 17>& registers);  // 10h/02h
  bool ega_information_changes_cx() const;                   // 12h, BL = 10h
  bool display_combination_supported() const;                // 1Ah, AL = 00h

  // The picture the monitor shows now.
  ScreenImage render() const;
  // Bumped by every change of display memory, mode or colours, so that the
  // window presents only when something changed.
  std::uint64_t generation() const { return m_generation; }

 private:
  std::uint8_t* b_segment_byte(std::uint32_t linear);
  bool planar_a000() const;

  Adapter m_adapter;
  std::uint8_t m_mode;
  std::array<std::vector<std::uint8_t>, 4> m_planes;  // A000h, one 64 KB plane each
  std::vector<std::uint8_t> m_second_half;            // 1280 board, upper half of 1280x800
  std::vector<std::uint8_t> m_b_memory;               // B0000h-BFFFFh
  std::array<std::uint8_t, 4> m_latch{};
  std::uint8_t m_sequencer_index = 0;
  std::uint8_t m_map_mask = 0x0F;
  std::uint8_t m_graphics_index = 0;
  std::uint8_t m_bit_mask = 0xFF;
  std::uint8_t m_read_map = 0;
  std::uint8_t m_board_1280 = 0;                      // last value at port 3DFh
  std::uint8_t m_background = 0;                      // CGA colour 0..31
  std::uint8_t m_cga_palette = 0;
  std::array<std::uint8_t, 17> m_palette{};
  std::array<std::uint8_t, 65536> m_ports{};
  std::vector<std::pair<std::uint16_t, std::uint8_t>> m_port_writes;
  std::uint64_t m_generation = 0;
};

}  // namespace veldra::platform
