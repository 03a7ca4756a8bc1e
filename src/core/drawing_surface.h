#pragma once
// What the readers that draw rather than decode (text files, Lotus PIC,
// AutoCAD slides, soft fonts, font files) need of the page. The program
// implements it with its drawing, typing and pointer; the converter over a
// bitmap of the page size the program would use.

#include <cstdint>
#include <functional>
#include <span>

#include "core/page_geometry.h"

namespace veldra::core {

class DrawingSurface {
 public:
  virtual ~DrawingSurface() = default;
  // A line between two page points with the current drawing settings
  // (width, pattern, apply mode); steps the busy indicator. The `from`
  // point itself is not drawn, so a polyline lays each corner once.
  virtual void line(PagePoint from, PagePoint to) = 0;
  // The typing font's glyph `code` with its top-left corner at pel `x` of
  // page line `y`, combined with the page by the text attribute, at
  // vertical scale 1.
  virtual void glyph(std::int32_t x, std::int32_t y, std::uint8_t code) = 0;
  // Rows of the typing font's glyphs.
  virtual int glyph_height() const = 0;
  // Font data (a height byte, then 256 glyphs of that many rows) into slot
  // 1 to 4; a short piece replaces only its bytes. False when the slot
  // cannot be loaded.
  virtual bool load_font(int slot, std::span<const std::uint8_t> data) = 0;
  // The character scale setting back to normal.
  virtual void reset_character_scale() = 0;
  // Exclusive-ors a cell of rows, `width_bytes` each, into the page with
  // its top-left byte at byte column `left_byte` of line `top`; what falls
  // off the page is left out.
  virtual void xor_cell(std::int32_t left_byte, std::int32_t top, std::uint32_t width_bytes,
                        std::span<const std::uint8_t> rows) = 0;
  // Typing with the pointer: the user moves the pointer over the page and
  // types; each character goes to `type` with the pointer's page position,
  // and the pointer then moves right by the pels `type` returns (left when
  // negative). Ends on Esc. False when nobody can type here (the
  // converter).
  virtual bool type_with_pointer(const std::function<int(std::uint8_t character, PagePoint at)>& type) = 0;
};

}  // namespace veldra::core
