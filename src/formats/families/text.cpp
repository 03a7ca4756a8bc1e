#include "formats/families/text.h"

#include <cstring>
#include <vector>

#include "formats/frame/progress_steps.h"
#include "formats/families/vlz.h"

namespace veldra::formats {

namespace {

constexpr int kLineFeed = 0x0A;
constexpr int kCarriageReturn = 0x0D;
constexpr int kCtrlZ = 0x1A;

class TextReader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t>, ReadContext& context, HeaderInfo& info) override {
    // The picture is the placement window; an empty file is no text.
    std::uint8_t first = 0;
    const std::uint64_t start = context.source.position();
    if (context.source.read(&first, 1) != 1) return ReadResult::refused("the text file is empty");
    if (!context.source.seek(start)) return ReadResult::refused("the text file cannot be read again");
    const ReadSettings& s = context.settings;
    info.size = {s.window.width_bytes, s.window.width_bytes * 8, s.window.height_lines};
    return ReadResult::complete();
  }

  ReadResult decode_body(ReadContext& context) override {
    core::DrawingSurface* surface = context.drawing;
    if (!surface) return ReadResult::ended_early("text files are drawn onto a page; there is none here");
    const int h = surface->glyph_height();
    if (h <= 0) return ReadResult::ended_early("the typing font is empty");
    const ReadSettings& s = context.settings;
    const std::int32_t margin = static_cast<std::int32_t>(s.window.left_byte) * 8;
    const std::int64_t bottom = std::int64_t{s.window.top_line} + s.window.height_lines;
    const std::uint32_t lines_allowed = (s.window.height_lines + static_cast<std::uint32_t>(h) - 1) / h;
    const std::uint32_t chars_allowed = s.window.width_bytes;
    std::int32_t x = margin;
    std::int64_t y = s.window.top_line;

    InputStream in(context.source);
    ProgressSteps steps(context.progress, ProgressSteps::kInputBytes);
    bool ended = false;
    for (std::uint32_t line = 0; line < lines_allowed && !ended; ++line) {
      std::uint32_t used = 0;
      for (;;) {
        steps.reached(in.position());
        if (used == chars_allowed) {
          // The rest of a long source line is passed over; its carriage
          // returns still move down.
          for (;;) {
            const int b = in.get();
            if (b < 0 || b == kCtrlZ) {
              ended = true;
              break;
            }
            if (b == kLineFeed) break;
            if (b == kCarriageReturn) y += h;
          }
          x = margin;
          break;
        }
        const int b = in.get();
        if (b < 0 || b == kCtrlZ) {
          ended = true;
          break;
        }
        if (b == kLineFeed) {
          x = margin;
          break;
        }
        ++used;
        if (b == kCarriageReturn) {
          y += h;
          continue;
        }
        // Glyphs that would start below the window are left out, so that a
        // merge into a range stays inside it.
        if (y < bottom) surface->glyph(x, static_cast<std::int32_t>(y), static_cast<std::uint8_t>(b));
        x += 8;
      }
    }
    surface->reset_character_scale();
    return ReadResult::complete();
  }
};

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
    m_slot = context.settings.variant;
    if (m_slot < 1 || m_slot > 4) return ReadResult::refused("fonts load into slots 1 to 4");
    // The header check sets no picture size.
    return ReadResult::complete();
  }

  ReadResult decode_body(ReadContext& context) override {
    if (!context.drawing) return ReadResult::ended_early("font files load into the program's font slots");
    std::vector<std::uint8_t> data(m_length);
    const std::size_t got = context.source.read(data.data(), data.size());
    data.resize(got);
    context.step();
    if (data.empty()) return ReadResult::ended_early("the font file holds no font data");
    // A height the slot cannot hold would make glyphs reach past it.
    if (data[0] == 0 || data[0] > 14) return ReadResult::ended_early("the font's glyph height is not 1 to 14");
    if (!context.drawing->load_font(m_slot, data)) return ReadResult::ended_early("the font slot cannot be loaded");
    if (got < m_length) return ReadResult::ended_early("the font data ends early");
    return ReadResult::complete();
  }

 private:
  std::size_t m_length = 0;
  int m_slot = 0;
};

}  // namespace

std::unique_ptr<Reader> make_text_reader() { return std::make_unique<TextReader>(); }
std::unique_ptr<Reader> make_vlz_font_reader() { return std::make_unique<VlzFontReader>(); }

Certainty sniff_vlz_font(std::span<const std::uint8_t> h) {
  return begins_with(h, "VDX") && h.size() >= 6 && h[5] == kVdxFontType ? Certainty::Sure : Certainty::None;
}

}  // namespace veldra::formats
