/*
 * Keeps display memory as four 64 KB planes at A0000h, a second 64 KB buffer used there instead
 * when port 3DFh last received 0xCB, and 64 KB for B0000h-BFFFFh. Reads and writes turn
 * segment:offset into a linear address and route it by range; planar writes follow the map mask,
 * the bit mask and the latches loaded by the last planar read, all set through out(). render looks
 * the current mode up in kLayouts and turns that memory into RGB. Every change to memory, mode,
 * colours or the 3DFh value bumps the generation counter.
 */
#include "platform/video.h"

#include <algorithm>
#include <cstring>

namespace veldra::platform {

namespace {

constexpr std::uint32_t kA000 = 0xA0000;
constexpr std::uint32_t kB000 = 0xB0000;
constexpr std::uint32_t kB800 = 0xB8000;
constexpr std::uint32_t kC000 = 0xC0000;

// render picks Cga4 and Planar16 by name and draws every other entry as two colours.
enum class Colours { Text, Mono, Cga4, Planar16 };

// How the monitor shows each mode: where the picture is, how it is laid out
// and how pel values become colours.
struct ModeLayout {
  std::uint8_t mode;
  std::uint32_t base;       // linear address of the first byte
  int bytes_per_line;
  // Screen line n lies in bank n % banks, at row n / banks of that bank.
  int lines_per_bank;
  int banks;                // banks are 8 KB apart
  Colours colours;
};

// For 04h, 80 bytes a line at 4 pels a byte make 320 pels, and 100 lines in each of 2 banks make
// 200 lines; a mode missing here renders as a blank text screen.
constexpr ModeLayout kLayouts[] = {
    {0x04, kB800, 80, 100, 2, Colours::Cga4},  {0x06, kB800, 80, 100, 2, Colours::Mono},
    {0x08, kA000, 91, 512, 1, Colours::Mono},  {0x0F, kA000, 80, 350, 1, Colours::Mono},
    {0x10, kA000, 80, 350, 1, Colours::Planar16}, {0x11, kA000, 80, 480, 1, Colours::Mono},
    {0x12, kA000, 80, 480, 1, Colours::Planar16}, {0x25, kA000, 80, 480, 1, Colours::Mono},
    {0x40, kB800, 80, 100, 4, Colours::Mono},  {0x43, kB000, 90, 87, 4, Colours::Mono},
    {0x50, kA000, 80, 480, 1, Colours::Mono},  {0x53, kA000, 100, 560, 1, Colours::Mono},
    {0x59, kA000, 90, 512, 1, Colours::Mono},  {0x73, kA000, 80, 480, 1, Colours::Mono},
    {0x7C, kA000, 64, 512, 1, Colours::Mono},  {0x88, kA000, 80, 400, 1, Colours::Mono},
    {0xC8, kA000, 160, 400, 1, Colours::Mono},
};

const ModeLayout* find_layout(std::uint8_t mode) {
  for (const auto& layout : kLayouts)
    if (layout.mode == mode) return &layout;
  return nullptr;
}

// Sixteen palette registers plus a seventeenth that set_colour keeps equal to entry 0; set_mode
// returns to these values.
constexpr std::array<std::uint8_t, 17> kDefaultPalette = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38,
    0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00};

// EGA colour value rgbRGB (bits 5..0) as 8-bit RGB.
void ega_rgb(std::uint8_t value, std::uint8_t* out) {
  // Each primary has two bits, the low one adding 0xAA and the high one 0x55, so both give 0xFF;
  // value 0x04 alone gives red 0xAA and no green or blue.
  const int r = ((value >> 2) & 1) * 0xAA + ((value >> 5) & 1) * 0x55;
  const int g = ((value >> 1) & 1) * 0xAA + ((value >> 4) & 1) * 0x55;
  const int b = ((value >> 0) & 1) * 0xAA + ((value >> 3) & 1) * 0x55;
  out[0] = static_cast<std::uint8_t>(r);
  out[1] = static_cast<std::uint8_t>(g);
  out[2] = static_cast<std::uint8_t>(b);
}

// CGA colour number 0..15 (IRGB) as 8-bit RGB.
void cga_rgb(int colour, std::uint8_t* out) { ega_rgb(kDefaultPalette[colour & 15], out); }

}  // namespace

// Exact, case-sensitive match, several names giving the same adapter; out is left alone when
// false.
bool parse_adapter(const std::string& name, Adapter& out) {
  static const std::pair<const char*, Adapter> kNames[] = {
      {"vga", Adapter::Vga},         {"vga-mono", Adapter::VgaMono},
      {"mcga", Adapter::VgaMono},    {"ega", Adapter::Ega},
      {"ega-mono", Adapter::EgaMono}, {"cga", Adapter::Cga},
      {"herc", Adapter::Hercules},   {"hercules", Adapter::Hercules},
      {"att", Adapter::Att},         {"olivetti", Adapter::Att},
  };
  for (const auto& [text, adapter] : kNames) {
    if (name == text) {
      out = adapter;
      return true;
    }
  }
  return false;
}

// Hercules and the monochrome EGA and VGA start in 07h, the others in 03h; neither is in kLayouts,
// so the first render is blank.
VideoHardware::VideoHardware(Adapter adapter)
    : m_adapter(adapter),
      m_mode(adapter == Adapter::Hercules || adapter == Adapter::EgaMono ||
                     adapter == Adapter::VgaMono
                 ? 0x07
                 : 0x03),
      m_second_half(65536, 0),
      m_b_memory(65536, 0),
      m_palette(kDefaultPalette) {
  for (auto& plane : m_planes) plane.assign(65536, 0);
}

// Planar unless the last value written to port 3DFh was 0xCB; it starts at 0.
bool VideoHardware::planar_a000() const { return m_board_1280 != 0xCB; }

// The shown callers pass only B0000h-BFFFFh; the result points at the same offset in m_b_memory,
// or is null for the absent half.
std::uint8_t* VideoHardware::b_segment_byte(std::uint32_t linear) {
  // The monochrome half (B0000h-B7FFFh) answers only on a Hercules board;
  // the colour half is there on every board.
  if (linear < kB800 && m_adapter != Adapter::Hercules) return nullptr;
  return &m_b_memory[linear - kB000];
}

std::uint8_t VideoHardware::read(std::uint16_t segment, std::uint16_t offset) {
  // Segment times 16 plus offset; anything outside the display areas, even past 1 MB, goes to
  // rom_byte.
  const std::uint32_t linear = (static_cast<std::uint32_t>(segment) << 4) + offset;
  if (linear >= kA000 && linear < kB000) {
    const std::uint32_t at = linear - kA000;
    if (!planar_a000()) return m_second_half[at];
    // Every planar read loads all four latches, which the next write uses for the bits outside the
    // bit mask.
    for (int p = 0; p < 4; ++p) m_latch[p] = m_planes[p][at];
    return m_planes[m_read_map & 3][at];
  }
  if (linear >= kB000 && linear < kC000) {
    const std::uint8_t* byte = b_segment_byte(linear);
    // Absent memory reads as 0xFF.
    return byte ? *byte : 0xFF;
  }
  return rom_byte(segment, offset);
}

void VideoHardware::write(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  const std::uint32_t linear = (static_cast<std::uint32_t>(segment) << 4) + offset;
  // Bumped before the address is checked, so even a write that lands nowhere counts as a change.
  ++m_generation;
  if (linear >= kA000 && linear < kB000) {
    const std::uint32_t at = linear - kA000;
    if (!planar_a000()) {
      m_second_half[at] = value;
      return;
    }
    for (int p = 0; p < 4; ++p) {
      if (!(m_map_mask & (1 << p))) continue;
      // Bits set in the bit mask come from the value, the rest from that plane's latch: mask 0x0F,
      // value 0xAB, latch 0x30 give 0x3B; planes off in the map mask keep their byte.
      m_planes[p][at] = static_cast<std::uint8_t>((value & m_bit_mask) | (m_latch[p] & ~m_bit_mask));
    }
    return;
  }
  if (linear >= kB000 && linear < kC000) {
    if (std::uint8_t* byte = b_segment_byte(linear)) *byte = value;
  }
}

std::uint16_t VideoHardware::read_word(std::uint16_t segment, std::uint16_t offset) {
  const std::uint8_t low = read(segment, offset);
  // Low byte first; the offset wraps to 0 within the segment.
  const std::uint8_t high = read(segment, static_cast<std::uint16_t>(offset + 1));
  return static_cast<std::uint16_t>(low | (high << 8));
}

void VideoHardware::write_word(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  write(segment, offset, static_cast<std::uint8_t>(value));
  write(segment, static_cast<std::uint16_t>(offset + 1), static_cast<std::uint8_t>(value >> 8));
}

void VideoHardware::write_run(std::uint16_t segment, std::uint16_t offset,
                              const std::uint8_t* bytes, std::size_t count) {
  const std::uint32_t linear = (static_cast<std::uint32_t>(segment) << 4) + offset;
  // One bump covers the whole run; the byte-by-byte path below adds one per byte.
  ++m_generation;
  // Fast paths for the common case of a run inside one memory area with the
  // plain write mode; anything else goes byte by byte.
  if (linear >= kA000 && linear + count <= kB000 && m_bit_mask == 0xFF) {
    const std::uint32_t at = linear - kA000;
    if (!planar_a000()) {
      std::memcpy(&m_second_half[at], bytes, count);
      return;
    }
    for (int p = 0; p < 4; ++p)
      if (m_map_mask & (1 << p)) std::memcpy(&m_planes[p][at], bytes, count);
    return;
  }
  // The colour half always, the monochrome half only on Hercules, as in b_segment_byte; a run
  // crossing an area boundary goes through write().
  if (linear + count <= kC000 && (linear >= kB800 || (linear >= kB000 && m_adapter == Adapter::Hercules))) {
    std::memcpy(&m_b_memory[linear - kB000], bytes, count);
    return;
  }
  for (std::size_t i = 0; i < count; ++i)
    write(segment, static_cast<std::uint16_t>(offset + i), bytes[i]);
}

std::uint8_t VideoHardware::rom_byte(std::uint16_t segment, std::uint16_t offset) const {
  const std::uint32_t linear = (static_cast<std::uint32_t>(segment) << 4) + offset;
  static const char kOlivetti[] = "(C)   OLIVETTI 1984 M24 ROM";
  static const char kGeneric[] = "BIOS (C) 1987 VELDRA EMULATION";
  // The text depends only on the adapter; it sits at FC040h, its terminating zero excluded, and
  // every other address reads 0.
  const char* text = m_adapter == Adapter::Att ? kOlivetti : kGeneric;
  const std::uint32_t start = 0xFC040;
  const std::size_t length = std::strlen(text);
  if (linear >= start && linear < start + length) return static_cast<std::uint8_t>(text[linear - start]);
  return 0;
}

void VideoHardware::out(std::uint16_t port, std::uint8_t value) {
  // Keep the log bounded: tests look at the latest writes only.
  if (m_port_writes.size() >= 65536)
    m_port_writes.erase(m_port_writes.begin(), m_port_writes.begin() + 32768);
  m_port_writes.emplace_back(port, value);
  // in() returns the last value written to a port, or 0 if none was.
  m_ports[port] = value;
  switch (port) {
    // Index/data pairs: only sequencer index 2 (map mask, low four bits) and graphics indices 8
    // (bit mask) and 4 (read map) change behaviour; other writes are only logged and stored.
    case 0x3C4: m_sequencer_index = value; break;
    case 0x3C5:
      if (m_sequencer_index == 2) m_map_mask = value & 0x0F;
      break;
    case 0x3CE: m_graphics_index = value; break;
    case 0x3CF:
      if (m_graphics_index == 8) m_bit_mask = value;
      if (m_graphics_index == 4) m_read_map = value & 3;
      break;
    case 0x3DF:
      // Switches A0000h between the planes and the second buffer, so the picture changes.
      m_board_1280 = value;
      ++m_generation;
      break;
    default: break;
  }
}

std::uint8_t VideoHardware::in(std::uint16_t port) const { return m_ports[port]; }

// Clears all display memory and resets masks, read map and colours; latches, ports and the 3DFh
// value stay.
void VideoHardware::set_mode(std::uint8_t mode) {
  m_mode = mode;
  for (auto& plane : m_planes) std::fill(plane.begin(), plane.end(), 0);
  std::fill(m_second_half.begin(), m_second_half.end(), 0);
  std::fill(m_b_memory.begin(), m_b_memory.end(), 0);
  m_map_mask = 0x0F;
  m_bit_mask = 0xFF;
  m_read_map = 0;
  m_background = 0;
  m_cga_palette = 1;
  m_palette = kDefaultPalette;
  ++m_generation;
}

void VideoHardware::set_colour(std::uint8_t bh, std::uint8_t bl) {
  // BH 0: the low four bits of BL pick entries 0 and 16 from the default palette, and bit 4 is
  // kept as the intensity the four-colour mode adds. BH 1 picks palette 0 or 1; any other BH
  // changes only the generation.
  if (bh == 0) {
    m_background = bl & 0x1F;
    m_palette[0] = kDefaultPalette[bl & 0x0F];
    m_palette[16] = m_palette[0];
  } else if (bh == 1) {
    m_cga_palette = bl & 1;
  }
  ++m_generation;
}

void VideoHardware::set_all_palette(const std::array<std::uint8_t, 17>& registers) {
  m_palette = registers;
  ++m_generation;
}

bool VideoHardware::ega_information_changes_cx() const {
  return m_adapter == Adapter::Ega || m_adapter == Adapter::EgaMono ||
         m_adapter == Adapter::Vga || m_adapter == Adapter::VgaMono;
}

bool VideoHardware::display_combination_supported() const {
  return m_adapter == Adapter::Vga || m_adapter == Adapter::VgaMono;
}

ScreenImage VideoHardware::render() const {
  ScreenImage image;
  const ModeLayout* layout = find_layout(m_mode);
  if (!layout) {
    // A text mode: the program draws nothing in it; show a blank screen.
    image.width = m_mode == 0x07 ? 720 : 640;
    image.height = m_mode == 0x07 ? 350 : 400;
    image.rgb.assign(static_cast<std::size_t>(image.width) * image.height * 3, 0);
    return image;
  }
  // Mode C8h shows each memory line twice, even screen lines from the planes and odd ones from the
  // second buffer at the same offset, so 400 memory lines give 800 screen lines.
  const bool halves = layout->mode == 0xC8;
  const int lines = layout->lines_per_bank * layout->banks * (halves ? 2 : 1);
  const bool cga4 = layout->colours == Colours::Cga4;
  // The four-colour mode has 2 bits a pel, 4 pels a byte; the others have 8 pels a byte.
  image.width = layout->bytes_per_line * 8 / (cga4 ? 2 : 1);
  image.height = lines;
  image.two_colour = layout->colours == Colours::Mono;
  image.rgb.assign(static_cast<std::size_t>(image.width) * image.height * 3, 0);

  std::uint8_t background[3];
  std::uint8_t white[3];
  // Zero pels take the background's low four bits; set pels in two-colour modes are colour 15.
  cga_rgb(m_background & 0x0F, background);
  cga_rgb(15, white);

  for (int y = 0; y < lines; ++y) {
    // Where screen line y lives in display memory.
    const int line = halves ? y / 2 : y;
    const std::uint32_t offset =
        static_cast<std::uint32_t>((line % layout->banks) * 8192 +
                                   (line / layout->banks) * layout->bytes_per_line);
    const std::uint32_t linear = layout->base + offset;
    std::uint8_t* out = &image.rgb[static_cast<std::size_t>(y) * image.width * 3];
    auto byte_at = [&](int plane, int column) -> std::uint8_t {
      const std::uint32_t a = linear + static_cast<std::uint32_t>(column);
      if (a >= kA000 && a < kB000) {
        if (halves && (y & 1)) return m_second_half[a - kA000];
        return m_planes[plane][a - kA000];
      }
      if (a >= kB000 && a < kC000) {
        // As in read(), the absent monochrome half shows as 0xFF, every pel set.
        if (a < kB800 && m_adapter != Adapter::Hercules) return 0xFF;
        return m_b_memory[a - kB000];
      }
      return 0;
    };
    for (int column = 0; column < layout->bytes_per_line; ++column) {
      if (cga4) {
        const std::uint8_t byte = byte_at(0, column);
        for (int i = 0; i < 4; ++i) {
          // The leftmost pel is in the top two bits.
          const int value = (byte >> (6 - 2 * i)) & 3;
          std::uint8_t* pel = out + (column * 4 + i) * 3;
          if (value == 0) {
            std::memcpy(pel, background, 3);
          } else {
            // Palette 1 adds 1, the value is doubled and intensity adds 8: palette 1 with value 3
            // gives colour 7, palette 0 with value 1 gives colour 2.
            const int colour = (m_cga_palette ? 1 : 0) + value * 2 + ((m_background & 0x10) ? 8 : 0);
            cga_rgb(colour, pel);
          }
        }
      } else if (layout->colours == Colours::Planar16) {
        const std::uint8_t p0 = byte_at(0, column), p1 = byte_at(1, column);
        const std::uint8_t p2 = byte_at(2, column), p3 = byte_at(3, column);
        for (int bit = 0; bit < 8; ++bit) {
          const int shift = 7 - bit;
          // Plane 0 gives bit 0 of the index and plane 3 bit 3; the index picks a palette register
          // whose EGA value becomes the colour.
          const int value = ((p0 >> shift) & 1) | (((p1 >> shift) & 1) << 1) |
                            (((p2 >> shift) & 1) << 2) | (((p3 >> shift) & 1) << 3);
          ega_rgb(m_palette[value], out + (column * 8 + bit) * 3);
        }
      } else {
        const std::uint8_t byte = byte_at(0, column);
        // Most significant bit leftmost; set bits are white, clear ones the background.
        for (int bit = 0; bit < 8; ++bit)
          std::memcpy(out + (column * 8 + bit) * 3, (byte & (0x80 >> bit)) ? white : background, 3);
      }
    }
  }
  return image;
}

}  // namespace veldra::platform
