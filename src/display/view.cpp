/*
 * Shows a window of the page on the screen. m_origin is the page byte at the screen's top-left,
 * and refresh first pulls it back to the bottom limit (except in fat bits), then picks one of
 * three copy paths by mode and fat bits. Each path builds screen lines through build_line, which
 * reads with read_page and shrinks by the reduction tables, and hands them to the hardware at the
 * descriptor's line offsets. The scroll steps only move m_origin and blop at edges; nothing is
 * redrawn until refresh is called, and draw_grid XORs straight into display memory, leaving the
 * page alone.
 */
#include "display/view.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace veldra::display {

namespace {

// EGA/VGA register ports: sequencer register 2 is the map mask that picks which planes a write
// reaches, and graphics register 8 is the bit mask.
constexpr std::uint16_t kSequencerIndex = 0x3C4, kSequencerData = 0x3C5;
constexpr std::uint16_t kGraphicsIndex = 0x3CE, kGraphicsData = 0x3CF;
// Widest screen line the stack buffers hold; refresh draws nothing for a wider descriptor.
constexpr int kMaxScreenBytes = 160;

// Reduction tables: the first pel of each group of R pels of a page byte.
struct ReductionTables {
  std::array<std::uint8_t, 256> by2{};  // bits 7, 5, 3, 1 -> 4 bits
  std::array<std::uint8_t, 256> by4{};  // bits 7, 3 -> 2 bits
  std::array<std::uint64_t, 256> fat{}; // each bit as a whole byte, FFh or 00h
  ReductionTables() {
    for (int b = 0; b < 256; ++b) {
      // Bit 7 goes to bit 3, bit 5 to bit 2, bit 3 to bit 1 and bit 1 to bit 0; e.g. C0h gives
      // 1000b because bit 6 is dropped.
      by2[b] = static_cast<std::uint8_t>(((b >> 4) & 8) | ((b >> 3) & 4) | ((b >> 2) & 2) | ((b >> 1) & 1));
      // Bit 7 goes to bit 1 and bit 3 to bit 0; e.g. 88h gives 11b and F7h gives 10b.
      by4[b] = static_cast<std::uint8_t>(((b >> 6) & 2) | ((b >> 3) & 1));
      std::uint64_t wide = 0;
      for (int bit = 0; bit < 8; ++bit)
        if (b & (0x80 >> bit)) wide |= std::uint64_t{0xFF} << (8 * bit);
      fat[b] = wide;  // byte i of the little-endian word is pel i
    }
  }
};
// Built once at static initialisation; refreshes only read it.
const ReductionTables kTables;

}  // namespace

// In refresh_normal each screen line takes one page line per plane, so 200 lines per bank, 1 bank
// and 4 planes cover 800 page lines; a planes value of 0 counts as 1. Mode C8h doubles the count
// because refresh_halves writes two halves over the same screen lines.
int View::screen_page_lines() const {
  int lines = m_screen.lines_per_bank * m_screen.banks * std::max<int>(1, m_screen.planes);
  if (m_screen.mode_id == 0xC8) lines *= 2;
  return lines;
}

// Computed in 64 bits so that a page shorter than the screen gives a negative value, which clamps
// to 0 instead of wrapping. Example: W = 80, 1000 page lines, n = 400, S = 80 gives (1000 - 400) *
// 80 - 81 = 47919. The fat limit uses n / 8 because refresh_fat spends 8 screen lines on each page
// line.
void View::recompute_limits() {
  const std::int64_t w = m_page.width();
  const std::int64_t total = m_page.length();
  const std::int64_t n = screen_page_lines();
  const std::int64_t s = m_screen.bytes_per_line;
  // A page shorter than the screen has its limit at the top.
  m_bottom_limit = static_cast<std::uint32_t>(std::max<std::int64_t>(0, (total - n) * w - s - 1));
  m_fat_bottom_limit = static_cast<std::uint32_t>(std::max<std::int64_t>(0, (total - n / 8) * w - s - 1));
}

// Each memcpy stops at the end of a store block, and at() is asked again for the next piece, so no
// copy runs past a block. For example, starting 10 bytes before a block end, n = 30 is copied as
// 10 and then 20.
void View::read_page(std::uint32_t address, std::uint8_t* out, std::size_t n) {
  while (n > 0) {
    const std::uint32_t offset = address % core::PageStore::kBlockBytes;
    const std::size_t chunk = std::min<std::size_t>(n, core::PageStore::kBlockBytes - offset);
    std::memcpy(out, m_page.at(core::Cursor::One, address) , chunk);
    out += chunk;
    address += static_cast<std::uint32_t>(chunk);
    n -= chunk;
  }
}

void View::build_line(std::uint32_t address, std::uint8_t* out) {
  const int s = m_screen.bytes_per_line;
  if (m_reduction <= 1) {
    read_page(address, out, static_cast<std::size_t>(s));
    return;
  }
  std::uint8_t source[kMaxScreenBytes * 4];
  // Reductions 2 and 3 both shrink by 2, and anything from 4 up shrinks by 4. S * r page bytes are
  // read, at most 640, which fits only because refresh rejects S above kMaxScreenBytes.
  const int r = m_reduction >= 4 ? 4 : 2;
  read_page(address, source, static_cast<std::size_t>(s * r));
  // The first source byte gives the high nibble; e.g. FFh followed by 00h gives F0h.
  if (r == 2) {
    for (int j = 0; j < s; ++j)
      out[j] = static_cast<std::uint8_t>((kTables.by2[source[2 * j]] << 4) | kTables.by2[source[2 * j + 1]]);
  } else {
    for (int j = 0; j < s; ++j) {
      const std::uint8_t* p = &source[4 * j];
      out[j] = static_cast<std::uint8_t>((kTables.by4[p[0]] << 6) | (kTables.by4[p[1]] << 4) |
                                         (kTables.by4[p[2]] << 2) | kTables.by4[p[3]]);
    }
  }
}

void View::write_line(int screen_line, const std::uint8_t* bytes) {
  m_hw.write_run(m_screen.segment, m_screen.line_offset(screen_line), bytes, m_screen.bytes_per_line);
}

void View::refresh_halves() {
  const std::uint32_t w = m_page.width();
  std::uint8_t line[kMaxScreenBytes];
  for (int half = 0; half < 2; ++half) {
    m_hw.out(0x3DF, half == 0 ? 0xC8 : 0xCB);
    m_hw.out(0x3DD, 0x00);
    m_hw.out(0x3DE, 0x00);
    std::uint32_t address = m_origin + static_cast<std::uint32_t>(half) * w;
    for (int n = 0; n < m_screen.lines_per_bank; ++n) {
      build_line(address, line);
      write_line(n, line);
      address += 2 * w;
    }
  }
}

// Each page line fills 8 screen lines. On every eighth line, 20 page bytes are read and each pel
// becomes a whole screen byte, 160 in all; the same buffer is written again for the next 7 lines.
// The page read is always 20 bytes, whatever S is.
void View::refresh_fat() {
  const std::uint32_t w = m_page.width();
  const int s = std::min<int>(m_screen.bytes_per_line, kMaxScreenBytes);
  std::uint8_t source[20];
  std::uint8_t wide[kMaxScreenBytes];
  const int lines = m_screen.screen_lines();
  for (int n = 0; n < lines; ++n) {
    if (n % 8 == 0) {
      read_page(m_origin + static_cast<std::uint32_t>(n / 8) * w, source, sizeof source);
      for (int i = 0; i < 20; ++i) {
        const std::uint64_t v = kTables.fat[source[i]];
        for (int k = 0; k < 8; ++k) wide[8 * i + k] = static_cast<std::uint8_t>(v >> (8 * k));
      }
    }
    m_hw.write_run(m_screen.segment, m_screen.line_offset(n), wide, static_cast<std::size_t>(s));
  }
}

void View::refresh_normal() {
  const std::uint32_t w = m_page.width();
  const int planes = std::max<int>(1, m_screen.planes);
  // Each screen line consumes reduction * planes page lines; e.g. reduction 2, 4 planes and W = 80
  // advance 640 bytes.
  const std::uint32_t step = static_cast<std::uint32_t>(m_reduction * planes) * w;
  std::uint8_t line[kMaxScreenBytes];
  std::uint32_t address = m_origin;
  if (planes > 1) {
    // Bit mask FFh makes each written byte replace all 8 pels of the selected plane.
    m_hw.out(kGraphicsIndex, 8);
    m_hw.out(kGraphicsData, 0xFF);
  }
  // Page lines are read in order; the screen is written bank by bank
  // within each row, which gives the interlaced layouts.
  for (int r = 0; r < m_screen.lines_per_bank; ++r) {
    for (int k = 0; k < m_screen.banks; ++k) {
      const int n = r * m_screen.banks + k;
      if (planes == 1) {
        build_line(address, line);
        write_line(n, line);
      } else {
        for (int i = 0; i < planes; ++i) {
          m_hw.out(kSequencerIndex, 2);
          m_hw.out(kSequencerData, static_cast<std::uint8_t>(1 << i));
          // Plane i of the screen line comes from page line address + i * W.
          build_line(address + static_cast<std::uint32_t>(i) * w, line);
          write_line(n, line);
        }
      }
      address += step;
    }
  }
  if (planes > 1) {
    // Map mask back to 0Fh, so later writes reach all four planes again.
    m_hw.out(kSequencerIndex, 2);
    m_hw.out(kSequencerData, 0x0F);
  }
}

void View::refresh() {
  // Counted before the early return, so refresh_count changes on every call.
  ++m_refreshes;
  if (m_screen.banks == 0 || m_screen.bytes_per_line > kMaxScreenBytes) return;
  // Only the normal limit is enforced here; in fat bits the origin is left as it is.
  if (!m_fat_bits && m_origin > m_bottom_limit) m_origin = m_bottom_limit;
  if (m_screen.mode_id == 0xC8)
    refresh_halves();
  else if (m_fat_bits)
    refresh_fat();
  else
    refresh_normal();
}

// Steps one byte at a time so it stops exactly at column 0 with one blop; the origin never wraps
// into the previous line.
void View::scroll_left(int bytes) {
  for (int i = 0; i < bytes; ++i) {
    if (origin_column() == 0) {
      m_sound.blop();
      return;
    }
    --m_origin;
  }
}

void View::scroll_right(int bytes) {
  const std::uint32_t w = m_page.width();
  const std::uint32_t s = m_screen.bytes_per_line;
  // The edge is the column where the screen's last byte is the line's last byte: W = 100 and S =
  // 80 give column 19, since 19 + 80 = 99.
  auto at_edge = [&] { return (origin_column() + s + 1) % w == 0; };
  if (at_edge()) {
    m_sound.blop();
    return;
  }
  for (int i = 0; i < bytes; ++i) {
    ++m_origin;
    if (at_edge()) {
      m_sound.blop();
      return;
    }
  }
}

void View::scroll_up(std::uint32_t bytes) {
  if (m_origin >= bytes) {
    m_origin -= bytes;
  } else {
    m_sound.blop();
    m_origin = origin_column();
  }
}

void View::scroll_down(std::uint32_t bytes) {
  const std::uint32_t limit = current_limit();
  const std::uint32_t w = m_page.width();
  const std::uint32_t block = m_origin / core::PageStore::kBlockBytes;
  const std::uint32_t limit_block = limit / core::PageStore::kBlockBytes;
  if ((m_origin + bytes) / core::PageStore::kBlockBytes != block && limit_block == block) {
    m_sound.blop();
    return;
  }
  m_origin += bytes;
  if (m_origin / core::PageStore::kBlockBytes == limit_block) {
    while (m_origin >= limit && m_origin >= w) m_origin -= w;
  }
}

void View::bottom_same_column() {
  // Fat bits jump to the fat limit itself. Otherwise the limit's line is kept with the current
  // column, e.g. W = 80, limit 47919 and column 50 give 598 * 80 + 50 = 47890; refresh pulls it
  // back if it passes the limit.
  if (m_fat_bits) {
    m_origin = m_fat_bottom_limit;
    return;
  }
  const std::uint32_t w = m_page.width();
  m_origin = (m_bottom_limit / w) * w + origin_column();
}

void View::draw_grid() {
  const int b = m_screen.banks;
  const int s = m_screen.bytes_per_line;
  if (b == 0) return;
  const std::uint16_t seg = m_screen.segment;
  auto flip = [&](std::uint16_t offset, std::uint8_t mask) {
    m_hw.write(seg, offset, static_cast<std::uint8_t>(m_hw.read(seg, offset) ^ mask));
  };
  // Horizontal lines: the last line of every 16, in bank 0.
  const int rows = m_screen.lines_per_bank * b / 16;
  for (int j = 1; j <= rows; ++j) {
    const int row = j * (16 / b) - 1;
    const auto base = static_cast<std::uint16_t>(row * s);
    for (int i = 0; i < s; ++i)
      flip(static_cast<std::uint16_t>(base + i), (i & 1) ? 0xFE : 0xFF);
  }
  // Vertical lines: the last pel of every 16 on every line.
  for (int n = 0; n < m_screen.screen_lines(); ++n) {
    const std::uint16_t base = m_screen.line_offset(n);
    // Bit 0 of each odd byte is the last pel of each 16-pel pair of bytes.
    for (int i = 1; i < s; i += 2) flip(static_cast<std::uint16_t>(base + i), 0x01);
  }
}

}  // namespace veldra::display
