/*
 * Draws a text file onto the page with the surface's typing font, one 8-pel-wide glyph per byte,
 * inside the placement window from the settings. check_header only proves that one byte exists,
 * then reports the window as the picture size. decode_body reads the bytes through an InputStream,
 * keeps the pen position x and y itself, and asks the surface to draw each glyph.
 */
#include "formats/families/text.h"

#include <cstring>
#include <vector>

#include "formats/frame/progress_steps.h"

namespace veldra::formats {

namespace {

constexpr int kLineFeed = 0x0A;
constexpr int kCarriageReturn = 0x0D;
// Ctrl-Z ends the text just as the end of the data does; no byte after it is read.
constexpr int kCtrlZ = 0x1A;

class TextReader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t>, ReadContext& context, HeaderInfo& info) override {
    // The picture is the placement window; an empty file is no text.
    std::uint8_t first = 0;
    // The byte is read only to prove the file is not empty; seeking back leaves it for
    // decode_body.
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
    // The number of source lines read is capped at the window height in glyph rows, rounded up: a
    // 100-line window with 16-pel glyphs allows 7 lines.
    const std::uint32_t lines_allowed = (s.window.height_lines + static_cast<std::uint32_t>(h) - 1) / h;
    // Each byte takes 8 pels, so a line holds as many glyphs as the window has bytes.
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
        // A line feed returns to the margin and starts the next counted line without moving down;
        // only carriage returns move down.
        if (b == kLineFeed) {
          x = margin;
          break;
        }
        ++used;
        // A carriage return uses up a character place and moves one glyph height down, while x
        // stays where it is.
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

}  // namespace

std::unique_ptr<Reader> make_text_reader() { return std::make_unique<TextReader>(); }

}  // namespace veldra::formats
