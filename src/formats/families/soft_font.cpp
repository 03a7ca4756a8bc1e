/*
 * Reads HP soft fonts, which are typed rather than decoded into rows. The header check parses the
 * font descriptor and records where the character definitions begin. The body hands SoftFontTyping
 * to the drawing surface, which calls it for each character typed at a pointer position. Each call
 * searches the definitions for that character, exclusive-ors its glyph onto the page and returns
 * the step to move.
 */
#include "formats/families/soft_font.h"

#include <algorithm>

#include "formats/families/pcl_escape.h"

namespace veldra::formats {

namespace {

using pcl::kEsc;
using pcl::read_parameter;

// The soft font's header: ESC ")s" n "W" and the font descriptor.
class SoftFontReader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t> header, ReadContext& context, HeaderInfo& info) override {
    if (header.size() < kSoftFontHeaderLength || header[0] != kEsc || header[1] != ')' || header[2] != 's')
      return ReadResult::refused("not an HP soft font");
    InputStream in(context.source);
    int n = 0, next = 0;
    // The number after ESC ")s" is the descriptor's length and must end in W; descriptor bytes
    // past the 26 read are skipped.
    if (!read_parameter(in, in.get(), n, next) || next != 'W') return ReadResult::refused("no font descriptor size");
    std::uint8_t d[26];
    if (in.read(d, sizeof d) != sizeof d) return ReadResult::refused("the font descriptor is cut short");
    if (n > 26 && !in.skip(static_cast<std::uint64_t>(n) - 26)) return ReadResult::refused("the font descriptor is cut short");
    m_font.baseline = static_cast<std::int16_t>(be16(&d[6]));
    m_font.cell_width = be16(&d[8]);
    m_font.cell_height = be16(&d[10]);
    m_font.pitch = be16(&d[16]);
    if (m_font.cell_height == 0) return ReadResult::refused("the font cell has no height");
    m_font.definitions = in.position();
    // The width is one byte more than the cell needs, so a glyph shifted by up to seven pels still
    // fits: a cell 20 pels wide gives 4 bytes.
    info.size = {(m_font.cell_width + 7) / 8 + 1, m_font.cell_width, m_font.cell_height};
    return ReadResult::complete();
  }

  ReadResult decode_body(ReadContext& context) override {
    if (!context.drawing)
      return ReadResult::ended_early("a soft font is typed onto the page with the pointer; there is none here");
    SoftFontTyping typing(context.source, m_font, *context.drawing);
    const bool typed = context.drawing->type_with_pointer(
        [&typing](std::uint8_t c, core::PagePoint at) { return typing.type(c, at); });
    if (!typed) return ReadResult::ended_early("typing with a soft font needs the program's keyboard and pointer");
    return ReadResult::complete();
  }

 private:
  SoftFontTyping::Font m_font;
};

}  // namespace

int SoftFontTyping::type(std::uint8_t c, core::PagePoint at) {
  if (c == ' ') {
    // Steps are a quarter of the pitch or of a glyph's delta x; a backspace returns the last step
    // negated.
    m_step = m_font.pitch / 4;
    return m_step;
  }
  if (c == 0x08) return -m_step;
  // The character definitions are searched from the first each time.
  if (!m_source.seek(m_font.definitions)) return 0;
  InputStream in(m_source);
  for (;;) {
    int next = 0, code = 0, length = 0;
    // Each definition is ESC "*c", the code, "E", then ESC "(s", the length, "W" and that many
    // bytes. Only the low byte of the code is matched, and broken framing or running out of data
    // before a match returns 0.
    if (in.get() != kEsc || in.get() != '*' || in.get() != 'c') return 0;
    if (!read_parameter(in, in.get(), code, next) || next != 'E') return 0;
    if (in.get() != kEsc || in.get() != '(' || in.get() != 's') return 0;
    if (!read_parameter(in, in.get(), length, next) || next != 'W') return 0;
    if ((code & 0xFF) != c) {
      if (!in.skip(static_cast<std::uint64_t>(length))) return 0;
      continue;
    }
    if (length < 16) return 0;
    std::vector<std::uint8_t> definition(static_cast<std::size_t>(length));
    if (in.read(definition.data(), definition.size()) != definition.size()) return 0;
    const std::int32_t left_offset = static_cast<std::int16_t>(be16(&definition[6]));
    const std::int32_t top_offset = static_cast<std::int16_t>(be16(&definition[8]));
    const std::uint32_t height = be16(&definition[12]);
    const std::int32_t delta_x = static_cast<std::int16_t>(be16(&definition[14]));
    m_step = delta_x / 4;
    if (height == 0) return m_step;
    const std::span<const std::uint8_t> glyph(definition.data() + 16, definition.size() - 16);
    // Row width is derived from the data length: 48 glyph bytes over a height of 16 give 24 bits,
    // 3 bytes a row and 4 in the cell.
    const std::size_t bits = glyph.size() * 8 / height;
    const std::size_t row_bytes = (bits + 7) / 8;
    const std::size_t cell_bytes = row_bytes + 1;
    const std::int32_t x = at.pel + std::max(0, left_offset);
    const int shift = x & 7;
    // Only the cell rows the glyph covers are built: the rest of the cell
    // would exclusive-or nothing.
    const std::int64_t first = std::int64_t{m_font.baseline} - top_offset;
    // first is the cell row of glyph row 0: a baseline of 20 with a top offset of 25 puts it at
    // -5, so cell row 0 takes glyph row 5.
    const std::int64_t top = std::max<std::int64_t>(0, first);
    const std::int64_t end = std::min<std::int64_t>(m_font.cell_height, first + height);
    if (top >= end) return m_step;
    std::vector<std::uint8_t> cell(static_cast<std::size_t>(end - top) * cell_bytes, 0);
    for (std::int64_t r = top; r < end; ++r) {
      const std::size_t source_row = static_cast<std::size_t>(r - first);
      std::uint8_t* out = &cell[static_cast<std::size_t>(r - top) * cell_bytes];
      for (std::size_t b = 0; b < row_bytes; ++b) {
        const std::size_t at_byte = source_row * row_bytes + b;
        const std::uint8_t v = at_byte < glyph.size() ? glyph[at_byte] : 0;
        // Each glyph byte straddles two cell bytes at shift x & 7; with shift 0 the second byte
        // gets nothing, since v << 8 truncates to zero.
        out[b] ^= static_cast<std::uint8_t>(v >> shift);
        out[b + 1] ^= static_cast<std::uint8_t>(v << (8 - shift));
      }
    }
    // The rows go onto the page at byte x / 8, starting at the pointer's line plus the first
    // covered cell row.
    m_surface.xor_cell(x >> 3, static_cast<std::int32_t>(at.line + top), static_cast<std::uint32_t>(cell_bytes), cell);
    return m_step;
  }
}

std::unique_ptr<Reader> make_soft_font_reader() { return std::make_unique<SoftFontReader>(); }

}  // namespace veldra::formats
