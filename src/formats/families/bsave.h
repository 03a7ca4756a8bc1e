#pragma once
// Screen images saved with BASIC's BSAVE: a seven-byte header (FD, segment,
// offset, length; little-endian words) and a copy of display memory. The
// screen layout is the leaf's choice, passed as ReadSettings::variant and
// WriteContext::variant (a BsaveLayout). Interlaced layouts keep each bank
// of lines in its own 8 KB: screen line r lies at 8192 x (r mod banks) +
// (r div banks) x bytes per line.

#include <cstdint>
#include <memory>
#include <span>

#include "formats/frame/frame.h"

namespace veldra::formats {

enum class BsaveLayout : int {
  Cga = 0,     // B800, 2 banks, 80 x 200
  Ega = 1,     // A000, 80 x 350
  Att = 2,     // B800, 4 banks, 80 x 400
  Herc = 3,    // B000, 4 banks, 90 x 348
  Vga400 = 4,  // A000, 80 x 400
  Ega480 = 5,  // A000, 80 x 480
  Wide720 = 6, // A000, 90 x 400
};

struct ScreenLayout {
  std::uint16_t segment;
  std::uint32_t banks;
  std::uint32_t bytes_per_line;
  std::uint32_t lines;
};

// The layout of a variant; nullptr for a number that names none.
const ScreenLayout* bsave_layout(int variant);

std::unique_ptr<Reader> make_bsave_reader();
Certainty sniff_bsave(std::span<const std::uint8_t> head);
// The screen layout a BSAVE file's header names: its segment, and the
// length that layout fills; the first layout of the segment when no length
// fits, layout 0 when the header is short.
int bsave_layout_of_header(std::span<const std::uint8_t> file);
std::unique_ptr<Writer> make_bsave_writer();

}  // namespace veldra::formats
