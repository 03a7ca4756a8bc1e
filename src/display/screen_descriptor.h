#pragma once
// Where the current graphics mode keeps its picture in display memory.

#include <cstdint>

namespace veldra::display {

struct ScreenDescriptor {
  std::uint8_t mode_id = 0;          // 0 before any mode was entered
  std::uint16_t segment = 0;         // A000h, B000h or B800h
  std::uint16_t bytes_per_line = 0;  // S, per plane
  std::uint16_t lines_per_bank = 0;  // L
  std::uint16_t banks = 0;           // B: 1, 2 or 4 interlace banks, 8 KB apart
  std::uint16_t planes = 0;          // P: colour planes fed from consecutive page lines

  static constexpr std::uint16_t kBankBytes = 8192;

  int screen_lines() const { return lines_per_bank * banks; }
  // Offset of screen line n from the video segment.
  std::uint16_t line_offset(int n) const {
    return static_cast<std::uint16_t>((n % banks) * kBankBytes + (n / banks) * bytes_per_line);
  }
  // The small (8-row) screen font suits the CGA-class modes.
  bool low_resolution() const { return static_cast<std::int8_t>(mode_id) <= 0x06; }
};

}  // namespace veldra::display
