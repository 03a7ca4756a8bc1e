#pragma once
// The drawing surface of the converter: the readers that draw (text files,
// Lotus PIC, AutoCAD slides) draw into a bitmap of the page's size instead
// of the page. Lines are one pel wide and set their dots, glyphs come from
// the font given (the built-in typing font) and replace the eight pels they
// cover. Nobody types here, and there are no font slots to load.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/drawing_surface.h"
#include "formats/frame/bitmap.h"

namespace veldra::formats {

// The dots of the one-pel line from `from` to `to`, in the order of the
// page's line walk: it starts at `to` and stops before `from`, or at the
// first step that `inside` refuses.
void line_dots(core::PagePoint from, core::PagePoint to, const std::function<void(std::int32_t, std::int32_t)>& dot,
               const std::function<bool(std::int32_t, std::int32_t)>& inside);

class BitmapDrawing final : public core::DrawingSurface {
 public:
  // `font`: a height byte and 256 glyphs of that many rows.
  BitmapDrawing(Bitmap& bitmap, std::span<const std::uint8_t> font);

  void line(core::PagePoint from, core::PagePoint to) override;
  void glyph(std::int32_t x, std::int32_t y, std::uint8_t code) override;
  int glyph_height() const override { return m_height; }
  bool load_font(int, std::span<const std::uint8_t>) override { return false; }
  void reset_character_scale() override {}
  void xor_cell(std::int32_t left_byte, std::int32_t top, std::uint32_t width_bytes,
                std::span<const std::uint8_t> rows) override;
  bool type_with_pointer(const std::function<int(std::uint8_t, core::PagePoint)>&) override { return false; }

  // How many lines were drawn (for a busy indicator, and tests).
  std::uint64_t lines_drawn() const { return m_lines; }

 private:
  bool inside(std::int32_t x, std::int32_t y) const;
  void set(std::int32_t x, std::int32_t y);

  Bitmap& m_bitmap;
  std::vector<std::uint8_t> m_font;
  int m_height = 0;
  std::uint64_t m_lines = 0;
};

}  // namespace veldra::formats
