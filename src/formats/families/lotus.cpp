/*
 * Reads Lotus PIC graphs by drawing them instead of decoding rows. check_header accepts only the
 * exact 17-byte header and sizes the picture from the placement window, with the height capped at
 * the width in pels. decode_body needs the context's drawing surface. It walks one-byte commands:
 * moves and lines update the current point, polylines draw from it, and text, colours and a few
 * fixed-length commands are read past. A zero-count polyline, 0x60, or any unknown command ends
 * the picture.
 */
#include "formats/families/lotus.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "formats/frame/progress_steps.h"

namespace veldra::formats {

namespace {

constexpr std::uint8_t kLotusHeader[kLotusHeaderLength] = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x44,
                                                           0x00, 0x00, 0x00, 0x00, 0x0C, 0x7F, 0x09, 0x06};

// Big-endian words from the stream; false at the end of the data.
bool get_be16(InputStream& in, std::uint16_t& value) {
  // Both bytes are read before checking, so a single trailing byte also counts as the end.
  const int hi = in.get();
  const int lo = in.get();
  if (hi < 0 || lo < 0) return false;
  value = static_cast<std::uint16_t>((hi << 8) | lo);
  return true;
}

class LotusReader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t> header, ReadContext& context, HeaderInfo& info) override {
    if (header.size() < kLotusHeaderLength || std::memcmp(header.data(), kLotusHeader, kLotusHeaderLength) != 0)
      return ReadResult::refused("not a Lotus PIC header");
    const ReadSettings& s = context.settings;
    // The height never exceeds the width in pels: width_bytes 100 and height_lines 1000 give 800
    // by 800.
    const std::uint32_t h = std::min(s.window.height_lines, s.window.width_bytes * 8);
    info.size = {s.window.width_bytes, s.window.width_bytes * 8, h};
    return ReadResult::complete();
  }

  ReadResult decode_body(ReadContext& context) override {
    core::DrawingSurface* surface = context.drawing;
    if (!surface) return ReadResult::ended_early("Lotus pictures are drawn onto a page; there is none here");
    InputStream in(context.source);
    // The pen starts at Lotus X 0, Y 768 until the first move.
    core::PagePoint current = lotus_point(context.settings, 0, 768);
    auto next_point = [&](core::PagePoint& p) {
      std::uint16_t x = 0, y = 0;
      if (!get_be16(in, x) || !get_be16(in, y)) return false;
      p = lotus_point(context.settings, x, y);
      return true;
    };
    for (;;) {
      const int op = in.get();
      if (op < 0) return ReadResult::ended_early("the picture has no end command");
      core::PagePoint p;
      switch (op) {
        case 0xA0:
          if (!next_point(p)) return ReadResult::ended_early("a move breaks off");
          current = p;
          break;
        case 0xA2:
          if (!next_point(p)) return ReadResult::ended_early("a line breaks off");
          surface->line(current, p);
          current = p;
          break;
        case 0x30:
        case 0xD0: {
          // The count byte tells how many points follow; zero ends the whole picture as complete.
          const int n = in.get();
          if (n < 0) return ReadResult::ended_early("a polyline breaks off");
          if (n == 0) return ReadResult::complete();
          for (int i = 0; i < n; ++i) {
            if (!next_point(p)) return ReadResult::ended_early("a polyline breaks off");
            surface->line(current, p);
            current = p;
          }
          break;
        }
        case 0xA7:
          if (!in.skip(1)) return ReadResult::ended_early("a command breaks off");
          break;
        case 0xA8: {
          // Text is not drawn: its byte and string are passed over.
          if (!in.skip(1)) return ReadResult::ended_early("a text command breaks off");
          int b = 0;
          // Reads the text up to its zero byte; the end of the data leaves b negative.
          while ((b = in.get()) > 0) {
          }
          if (b < 0) return ReadResult::ended_early("a text command breaks off");
          break;
        }
        case 0xAC:
          if (!in.skip(4)) return ReadResult::ended_early("a command breaks off");
          break;
        default:
          if (op >= 0xB0 && op <= 0xBF) break;  // colours are not drawn
          return ReadResult::complete();        // 0x60 and anything unknown end the picture
      }
    }
  }
};

}  // namespace

core::PagePoint lotus_point(const ReadSettings& settings, std::uint16_t x, std::uint16_t y) {
  const std::int64_t wp = std::int64_t{settings.window.width_bytes} * 8;
  const std::int64_t h = std::min<std::int64_t>(settings.window.height_lines, wp);
  // 64-bit sums keep x * wp from overflowing for any 16-bit X.
  const std::int64_t pel = std::int64_t{settings.window.left_byte} * 8 + x * wp / 3200;
  const std::int64_t line = std::int64_t{settings.window.top_line} + h - y * h / 2311;
  // Clamps each coordinate to half the 32-bit range before narrowing it.
  auto fit = [](std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
  };
  return {fit(pel), fit(line)};
}

std::unique_ptr<Reader> make_lotus_reader() { return std::make_unique<LotusReader>(); }

// Only an exact match of all 17 header bytes counts, and then it is sure.
Certainty sniff_lotus(std::span<const std::uint8_t> h) {
  return h.size() >= kLotusHeaderLength && std::equal(std::begin(kLotusHeader), std::end(kLotusHeader), h.begin())
             ? Certainty::Sure
             : Certainty::None;
}

}  // namespace veldra::formats
