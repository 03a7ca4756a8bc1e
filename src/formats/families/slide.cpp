/*
 * Reads AutoCAD slides by drawing their vectors onto the context's drawing surface instead of
 * placing rows. The header check takes the size from the bytes behind the signature. The body then
 * walks records until one that ends the slide, keeping the last point so that offset and
 * common-endpoint records are drawn relative to it. slide_drawing_page derives, from the same
 * header bytes, the page size the drawing needs.
 */
#include "formats/families/slide.h"

#include <algorithm>
#include <cstring>

#include "formats/frame/progress_steps.h"

namespace veldra::formats {

namespace {

constexpr char kSlideSignature[] = "AutoCAD Slide\r\n\x1a";  // and the 0 byte that ends it

// Reads a little-endian word; both bytes are read before either is checked, and on failure value
// is left unchanged.
bool get_le16(InputStream& in, std::uint16_t& value) {
  const int lo = in.get();
  const int hi = in.get();
  if (hi < 0 || lo < 0) return false;
  value = static_cast<std::uint16_t>((hi << 8) | lo);
  return true;
}

class SlideReader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t> header, ReadContext& context, HeaderInfo& info) override {
    // The 17 bytes are the 16 signature characters and the 0 byte that ends the string.
    if (header.size() < kSlideHeaderLength || std::memcmp(header.data(), kSlideSignature, 17) != 0)
      return ReadResult::refused("not an AutoCAD slide");
    // When byte 18 is 1, three more bytes follow in the source and are passed over.
    if (header[18] == 1 && !context.source.skip(3)) return ReadResult::refused("the older slide header is cut short");
    const std::uint16_t high_x = le16(&header[19]);
    m_height = le16(&header[21]);
    info.size = {std::uint32_t{high_x} / 8u, 0, static_cast<std::uint32_t>(m_height)};
    return ReadResult::complete();
  }

  ReadResult decode_body(ReadContext& context) override {
    core::DrawingSurface* surface = context.drawing;
    if (!surface) return ReadResult::ended_early("slides are drawn onto a page; there is none here");
    const std::int32_t left = static_cast<std::int32_t>(context.settings.window.left_byte) * 8;
    // Slide y grows upward: y 0 lands on line top_line + height, the bottom of the window, and y =
    // height lands on top_line.
    const std::int32_t base = static_cast<std::int32_t>(context.settings.window.top_line) + m_height;
    auto page = [&](std::int32_t x, std::int32_t y) { return core::PagePoint{left + x, base - y}; };
    InputStream in(context.source);
    std::int32_t last_x = 0, last_y = 0;
    auto signed_byte = [&](std::int32_t& v) {
      const int b = in.get();
      if (b < 0) return false;
      v = static_cast<std::int8_t>(b);
      return true;
    };
    for (;;) {
      std::uint16_t w = 0;
      if (!get_le16(in, w)) return ReadResult::ended_early("the slide has no end record");
      // The high byte of each record word picks the kind; below 0x80, the whole word is the signed
      // from-x of a full vector.
      const int kind = w >> 8;
      if (kind <= 0x7F) {
        std::uint16_t fy = 0, tx = 0, ty = 0;
        if (!get_le16(in, fy) || !get_le16(in, tx) || !get_le16(in, ty))
          return ReadResult::ended_early("a vector breaks off");
        const std::int32_t fx = static_cast<std::int16_t>(w);
        surface->line(page(fx, static_cast<std::int16_t>(fy)),
                      page(static_cast<std::int16_t>(tx), static_cast<std::int16_t>(ty)));
        last_x = fx;
        last_y = static_cast<std::int16_t>(fy);
      } else if (kind == 0xFB) {
        const std::int32_t dx0 = static_cast<std::int8_t>(w & 0xFF);
        std::int32_t dy0 = 0, dx1 = 0, dy1 = 0;
        if (!signed_byte(dy0) || !signed_byte(dx1) || !signed_byte(dy1))
          return ReadResult::ended_early("an offset vector breaks off");
        // Offsets are signed bytes from the last point, so a byte 0xFE is -2; the from point
        // becomes the new last point.
        surface->line(page(last_x + dx0, last_y + dy0), page(last_x + dx1, last_y + dy1));
        last_x += dx0;
        last_y += dy0;
      } else if (kind == 0xFD) {
        if (!in.skip(4)) return ReadResult::ended_early("a fill record breaks off");
      } else if (kind == 0xFE) {
        const std::int32_t dx = static_cast<std::int8_t>(w & 0xFF);
        std::int32_t dy = 0;
        if (!signed_byte(dy)) return ReadResult::ended_early("a common-endpoint vector breaks off");
        surface->line(page(last_x + dx, last_y + dy), page(last_x, last_y));
        last_x += dx;
        last_y += dy;
      } else if (kind == 0xFF) {
        // A colour: not drawn.
      } else {
        // Any kind not handled above, 0xFC among them, ends the slide as complete.
        return ReadResult::complete();  // 0xFC ends the slide
      }
    }
  }

 private:
  std::int32_t m_height = 0;
};

}  // namespace

std::unique_ptr<Reader> make_slide_reader() { return std::make_unique<SlideReader>(); }

Certainty sniff_slide(std::span<const std::uint8_t> h) {
  return begins_with(h, kSlideSignature) ? Certainty::Sure : Certainty::None;
}

PictureSize slide_drawing_page(std::span<const std::uint8_t> file, PictureSize usual) {
  if (file.size() >= 23) {
    // One more than the highest dot, raised to at least usual: a high x of 1279 gives 160 bytes,
    // so an 80-byte usual page widens to 160. Files under 23 bytes keep usual.
    usual.width_bytes = std::clamp<std::uint32_t>(le16(&file[19]) / 8u + 1u, usual.width_bytes, 1024u);
    usual.height = std::clamp<std::uint32_t>(le16(&file[21]) + 1u, usual.height, 8192u);
  }
  return usual;
}

}  // namespace veldra::formats
