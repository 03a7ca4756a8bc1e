/*
 * Reads three vector or text-coded picture formats: Lotus PIC pictures and AutoCAD slides, which
 * are drawn as lines onto the context's drawing surface, and PostScript files, whose hexadecimal
 * image data is delivered to the sink as rows. In each reader, check_header recognises the
 * signature and sets the picture size, and decode_body then relies on that size. The slide reader
 * keeps the height it read in order to flip y. The PostScript reader leaves the source positioned
 * at the image data. lotus_point maps Lotus coordinates into the window, and slide_drawing_page
 * sizes a page for a slide from its header.
 */
#include "formats/families/vectors.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <vector>

#include "formats/frame/progress_steps.h"

namespace veldra::formats {

namespace {

// The fixed leading bytes of a Lotus PIC file; check_header and sniff_lotus both compare every one
// of them.
constexpr std::uint8_t kLotusHeader[kLotusHeaderLength] = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x44,
                                                           0x00, 0x00, 0x00, 0x00, 0x0C, 0x7F, 0x09, 0x06};
constexpr char kSlideSignature[] = "AutoCAD Slide\r\n\x1a";  // and the 0 byte that ends it

// Big-endian words from the stream; false at the end of the data.
bool get_be16(InputStream& in, std::uint16_t& value) {
  const int hi = in.get();
  const int lo = in.get();
  if (hi < 0 || lo < 0) return false;
  value = static_cast<std::uint16_t>((hi << 8) | lo);
  return true;
}

// The same as get_be16 but low byte first, which is how slide records store their words.
bool get_le16(InputStream& in, std::uint16_t& value) {
  const int lo = in.get();
  const int hi = in.get();
  if (hi < 0 || lo < 0) return false;
  value = static_cast<std::uint16_t>((hi << 8) | lo);
  return true;
}

// Draws a Lotus PIC picture, which is a stream of one-byte commands, each followed by its
// operands; coordinates are big-endian words that lotus_point maps into the window.
class LotusReader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t> header, ReadContext& context, HeaderInfo& info) override {
    if (header.size() < kLotusHeaderLength || std::memcmp(header.data(), kLotusHeader, kLotusHeaderLength) != 0)
      return ReadResult::refused("not a Lotus PIC header");
    const ReadSettings& s = context.settings;
    // The drawing is no taller than the window is wide in pels, as in lotus_point: an 80-byte,
    // 600-line window gives 600 lines, and a 50-byte one gives 400.
    const std::uint32_t h = std::min(s.window.height_lines, s.window.width_bytes * 8);
    info.size = {s.window.width_bytes, s.window.width_bytes * 8, h};
    return ReadResult::complete();
  }

  ReadResult decode_body(ReadContext& context) override {
    core::DrawingSurface* surface = context.drawing;
    if (!surface) return ReadResult::ended_early("Lotus pictures are drawn onto a page; there is none here");
    InputStream in(context.source);
    // The pen starts at a fixed Lotus point and stays there until a move or a line sets it.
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
        // 0x30 and 0xD0 are polylines: a count byte, then that many points, each joined to the one
        // before; a count of 0 ends the picture.
        case 0x30:
        case 0xD0: {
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
        // Commands that are not drawn are passed over by their fixed operand length: one byte
        // here, and four for 0xAC.
        case 0xA7:
          if (!in.skip(1)) return ReadResult::ended_early("a command breaks off");
          break;
        case 0xA8: {
          // Text is not drawn: its byte and string are passed over.
          if (!in.skip(1)) return ReadResult::ended_early("a text command breaks off");
          int b = 0;
          // Reads up to and including the string's 0 byte; a negative value means the data ran out
          // first.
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

// Draws an AutoCAD slide: little-endian records whose first word's high byte picks the kind, with
// y flipped because slide y grows upward while page lines grow downward.
class SlideReader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t> header, ReadContext& context, HeaderInfo& info) override {
    // The 17 bytes compared include the signature's closing 0 byte.
    if (header.size() < kSlideHeaderLength || std::memcmp(header.data(), kSlideSignature, 17) != 0)
      return ReadResult::refused("not an AutoCAD slide");
    // When header byte 18 is 1, the source is moved three bytes further on, while the size fields
    // are still taken from the same offsets of the header.
    if (header[18] == 1 && !context.source.skip(3)) return ReadResult::refused("the older slide header is cut short");
    const std::uint16_t high_x = le16(&header[19]);
    m_height = le16(&header[21]);
    // The width in bytes is the highest x divided by 8 without rounding up, so 1023 gives 127, and
    // the pel width is left at 0.
    info.size = {std::uint32_t{high_x} / 8u, 0, static_cast<std::uint32_t>(m_height)};
    return ReadResult::complete();
  }

  ReadResult decode_body(ReadContext& context) override {
    core::DrawingSurface* surface = context.drawing;
    if (!surface) return ReadResult::ended_early("slides are drawn onto a page; there is none here");
    const std::int32_t left = static_cast<std::int32_t>(context.settings.window.left_byte) * 8;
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
      // A high byte of 0x00 to 0x7F starts a full vector, whose first word is itself the signed
      // from-x.
      const int kind = w >> 8;
      if (kind <= 0x7F) {
        std::uint16_t fy = 0, tx = 0, ty = 0;
        if (!get_le16(in, fy) || !get_le16(in, tx) || !get_le16(in, ty))
          return ReadResult::ended_early("a vector breaks off");
        const std::int32_t fx = static_cast<std::int16_t>(w);
        surface->line(page(fx, static_cast<std::int16_t>(fy)),
                      page(static_cast<std::int16_t>(tx), static_cast<std::int16_t>(ty)));
        // The from-point is kept as the base for the offset records that follow.
        last_x = fx;
        last_y = static_cast<std::int16_t>(fy);
      } else if (kind == 0xFB) {
        const std::int32_t dx0 = static_cast<std::int8_t>(w & 0xFF);
        std::int32_t dy0 = 0, dx1 = 0, dy1 = 0;
        if (!signed_byte(dy0) || !signed_byte(dx1) || !signed_byte(dy1))
          return ReadResult::ended_early("an offset vector breaks off");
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
        return ReadResult::complete();  // 0xFC ends the slide
      }
    }
  }

 private:
  std::int32_t m_height = 0;
};

// The header part of a PostScript file as a sequence of lines: a line ends
// at CR, LF or CR LF, and "%" starts a comment that runs to the line's end.
class PostScriptScan {
 public:
  explicit PostScriptScan(std::span<const std::uint8_t> text) : m_text(text) {}

  std::size_t position() const { return m_at; }
  void skip_line() {
    while (m_at < m_text.size() && m_text[m_at] != '\r' && m_text[m_at] != '\n') ++m_at;
    end_of_line();
  }
  // Finds `word` (its first letter in either case) within `lines` more
  // lines; the position is left after it.
  bool find(const char* word, int lines) {
    const std::size_t n = std::strlen(word);
    while (m_at < m_text.size()) {
      const std::uint8_t c = m_text[m_at];
      if (c == '%') {
        skip_line();
        // A comment line and a bare line end each use up one of the allowed lines; when none are
        // left the search fails.
        if (--lines <= 0) return false;
        continue;
      }
      if (c == '\r' || c == '\n') {
        end_of_line();
        if (--lines <= 0) return false;
        continue;
      }
      // Only the first letter is folded to lower case, so `word` must be given in lower case and
      // its other letters must match exactly.
      if (std::tolower(c) == word[0] && m_at + n <= m_text.size() &&
          std::memcmp(&m_text[m_at + 1], word + 1, n - 1) == 0) {
        m_at += n;
        return true;
      }
      ++m_at;
    }
    return false;
  }
  // A decimal number of at most four digits after at most 100 other
  // characters; -1 when there is none or it is longer.
  int number() {
    int passed = 0;
    while (m_at < m_text.size() && !std::isdigit(m_text[m_at])) {
      if (m_text[m_at] == '%') {
        skip_line();
        continue;
      }
      // Only characters outside comments count toward the 100; comment lines that are skipped do
      // not.
      if (++passed > 100) return -1;
      ++m_at;
    }
    if (m_at >= m_text.size()) return -1;
    // Digits are gathered up to four: " 640 480" yields 640 and leaves the position at the space
    // before 480.
    int value = 0;
    for (int digits = 0; digits < 4 && m_at < m_text.size() && std::isdigit(m_text[m_at]); ++digits)
      value = value * 10 + (m_text[m_at++] - '0');
    // A fifth digit would be misread as the next number: no such size.
    if (m_at < m_text.size() && std::isdigit(m_text[m_at])) return -1;
    return value;
  }

 private:
  // CR LF counts as one line end; a lone CR or a lone LF also ends a line.
  void end_of_line() {
    if (m_at < m_text.size() && m_text[m_at] == '\r') ++m_at;
    if (m_at < m_text.size() && m_text[m_at] == '\n') ++m_at;
  }

  std::span<const std::uint8_t> m_text;
  std::size_t m_at = 0;
};

class PostScriptReader final : public Reader {
 public:
  // Only this many bytes from the source's current position are searched for the size and the
  // start of the image data.
  static constexpr std::size_t kHeaderPart = 12288;

  ReadResult check_header(std::span<const std::uint8_t> header, ReadContext& context, HeaderInfo& info) override {
    if (header.size() < 2 || header[0] != '%' || header[1] != '!') return ReadResult::refused("not a PostScript file");
    // The scan works on a copy, so the offset it reaches is added to start in order to seek to the
    // image data.
    const std::uint64_t start = context.source.position();
    std::vector<std::uint8_t> text(kHeaderPart);
    text.resize(context.source.read(text.data(), text.size()));
    if (text.empty()) return ReadResult::refused("the PostScript file ends after its first bytes");
    PostScriptScan scan(text);
    // The first line, which holds the "%!" signature, is passed over before searching.
    scan.skip_line();
    if (!scan.find("scale", 50)) return ReadResult::refused("no \"scale\" in the PostScript header");
    const int width = scan.number();
    // The height is sought only when a width was found; the two numbers after "scale" are taken as
    // pels wide and lines high.
    const int height = width < 0 ? -1 : scan.number();
    if (width <= 0 || height <= 0) return ReadResult::refused("no image size after \"scale\"");
    if (!scan.find("image", 10)) return ReadResult::refused("no \"image\" after the image size");
    // The image data is taken to start on the line after the one that holds "image".
    scan.skip_line();
    if (!context.source.seek(start + scan.position())) return ReadResult::refused("the image data cannot be reached");
    // The width in bytes is rounded up: 100 pels gives 13 bytes.
    info.size = {(static_cast<std::uint32_t>(width) + 7) / 8, static_cast<std::uint32_t>(width),
                 static_cast<std::uint32_t>(height)};
    m_size = info.size;
    return ReadResult::complete();
  }

  ReadResult decode_body(ReadContext& context) override {
    // Hexadecimal digits, two a byte, rows one after another regardless of
    // line breaks; anything else is passed over and "%" skips its line.
    InputStream in(context.source);
    StreamOut out(context.sink);
    const std::uint64_t total = m_size.total_bytes();
    ProgressSteps steps(context.progress, ProgressSteps::kInputBytes);
    // high holds a byte's first hex digit until the second arrives; −1 means none is pending, so a
    // lone digit at the end is dropped.
    int high = -1;
    // Decoding stops once the picture's total bytes have been produced or the sink reports it is
    // done.
    while (out.produced() < total && !out.done()) {
      const int c = in.get();
      if (c < 0) break;
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c == '%') {
        int d = 0;
        while ((d = in.get()) >= 0 && d != '\r' && d != '\n') {
        }
        if (d < 0) break;
        continue;
      }
      if (digit < 0) continue;
      if (high < 0) {
        high = digit;
        continue;
      }
      // For example, 'A' then '3' gives the byte 0xA3.
      out.put(static_cast<std::uint8_t>((high << 4) | digit));
      high = -1;
      steps.reached(out.produced());
    }
    out.flush();
    return body_result(context.sink, m_size, "the image data ends early");
  }

 private:
  PictureSize m_size;
};

}  // namespace

// Lotus x is scaled by the window's pel width over 3200, and y by the drawing height over 2311,
// then subtracted from the bottom line because page lines grow downward. In an 80-byte (640-pel)
// window at left byte 0, x 1600 maps to pel 320.
core::PagePoint lotus_point(const ReadSettings& settings, std::uint16_t x, std::uint16_t y) {
  const std::int64_t wp = std::int64_t{settings.window.width_bytes} * 8;
  const std::int64_t h = std::min<std::int64_t>(settings.window.height_lines, wp);
  const std::int64_t pel = std::int64_t{settings.window.left_byte} * 8 + x * wp / 3200;
  const std::int64_t line = std::int64_t{settings.window.top_line} + h - y * h / 2311;
  // Both coordinates are kept within half the int32 range, so a sum or difference of two of them
  // still fits in int32.
  auto fit = [](std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
  };
  return {fit(pel), fit(line)};
}

std::unique_ptr<Reader> make_lotus_reader() { return std::make_unique<LotusReader>(); }
std::unique_ptr<Reader> make_slide_reader() { return std::make_unique<SlideReader>(); }
std::unique_ptr<Reader> make_postscript_reader() { return std::make_unique<PostScriptReader>(); }

Certainty sniff_lotus(std::span<const std::uint8_t> h) {
  return h.size() >= kLotusHeaderLength && std::equal(std::begin(kLotusHeader), std::end(kLotusHeader), h.begin())
             ? Certainty::Sure
             : Certainty::None;
}

Certainty sniff_slide(std::span<const std::uint8_t> h) {
  return begins_with(h, kSlideSignature) ? Certainty::Sure : Certainty::None;
}

// Any file that starts with "%!" is reported as sure; check_header then needs "scale" and "image"
// before it accepts the file.
Certainty sniff_postscript(std::span<const std::uint8_t> h) {
  return begins_with(h, "%!") ? Certainty::Sure : Certainty::None;
}

// Enlarges the usual page to hold a slide: highest x / 8 + 1 bytes wide and highest y + 1 lines
// high, never less than usual and at most 1024 bytes by 8192 lines. With highest x 1023 and
// highest y 767 on an 80-byte, 600-line page, the result is 128 bytes by 768 lines. Files shorter
// than 23 bytes leave the usual page unchanged.
PictureSize slide_drawing_page(std::span<const std::uint8_t> file, PictureSize usual) {
  if (file.size() >= 23) {
    usual.width_bytes = std::clamp<std::uint32_t>(le16(&file[19]) / 8u + 1u, usual.width_bytes, 1024u);
    usual.height = std::clamp<std::uint32_t>(le16(&file[21]) + 1u, usual.height, 8192u);
  }
  return usual;
}

}  // namespace veldra::formats
