/*
 * Reads the program's own font files and loads them into one of four font slots. check_header
 * accepts a header that starts with "VDX", has a version word no greater than 0x0201 when read as
 * signed, has type byte 0x20 at offset 5 and a little-endian data length at offset 6 no greater
 * than kMaxFontData; it keeps the length and takes the slot from settings.variant. decode_body
 * then reads that many bytes and passes them to the drawing surface's load_font, so it relies on
 * the state check_header leaves behind. sniff_vlz_font looks only at the signature and the type
 * byte.
 */
#include "formats/families/vlz_font.h"

#include <cstring>
#include <vector>

#include "formats/families/vlz.h"

namespace veldra::formats {

namespace {

class VlzFontReader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t> header, ReadContext& context, HeaderInfo&) override {
    if (header.size() < kVlzFontHeaderLength || std::memcmp(header.data(), "VDX", 3) != 0)
      return ReadResult::refused("not a VLZ file");
    if (static_cast<std::int16_t>(le16(&header[3])) > 0x0201) return ReadResult::refused("a later VLZ version");
    if (header[5] != 0x20) return ReadResult::refused("not a font file");
    // The length is taken as unsigned: a "negative" length would be far
    // more than a slot holds.
    m_length = le16(&header[6]);
    if (m_length > kMaxFontData) return ReadResult::refused("more font data than a font slot holds");
    // The slot comes from the read settings, not from the file, so the same file can go to any
    // slot from 1 to 4.
    m_slot = context.settings.variant;
    if (m_slot < 1 || m_slot > 4) return ReadResult::refused("fonts load into slots 1 to 4");
    // The header check sets no picture size.
    return ReadResult::complete();
  }

  ReadResult decode_body(ReadContext& context) override {
    if (!context.drawing) return ReadResult::ended_early("font files load into the program's font slots");
    std::vector<std::uint8_t> data(m_length);
    const std::size_t got = context.source.read(data.data(), data.size());
    // A short file leaves the buffer shorter than m_length; what did arrive is still checked and
    // loaded below.
    data.resize(got);
    context.step();
    if (data.empty()) return ReadResult::ended_early("the font file holds no font data");
    // A height the slot cannot hold would make glyphs reach past it.
    if (data[0] == 0 || data[0] > 14) return ReadResult::ended_early("the font's glyph height is not 1 to 14");
    // The font is loaded before the length test below, so a truncated font ends up in the slot and
    // is then reported as ending early.
    if (!context.drawing->load_font(m_slot, data)) return ReadResult::ended_early("the font slot cannot be loaded");
    if (got < m_length) return ReadResult::ended_early("the font data ends early");
    return ReadResult::complete();
  }

 private:
  std::size_t m_length = 0;
  int m_slot = 0;
};

}  // namespace

std::unique_ptr<Reader> make_vlz_font_reader() { return std::make_unique<VlzFontReader>(); }

Certainty sniff_vlz_font(std::span<const std::uint8_t> h) {
  // Six bytes are needed to reach the type byte at offset 5.
  return begins_with(h, "VDX") && h.size() >= 6 && h[5] == kVdxFontType ? Certainty::Sure : Certainty::None;
}

}  // namespace veldra::formats
