#include "formats/families/postscript.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "formats/frame/progress_steps.h"

namespace veldra::formats {

namespace {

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
        if (--lines <= 0) return false;
        continue;
      }
      if (c == '\r' || c == '\n') {
        end_of_line();
        if (--lines <= 0) return false;
        continue;
      }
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
      if (++passed > 100) return -1;
      ++m_at;
    }
    if (m_at >= m_text.size()) return -1;
    int value = 0;
    for (int digits = 0; digits < 4 && m_at < m_text.size() && std::isdigit(m_text[m_at]); ++digits)
      value = value * 10 + (m_text[m_at++] - '0');
    // A fifth digit would be misread as the next number: no such size.
    if (m_at < m_text.size() && std::isdigit(m_text[m_at])) return -1;
    return value;
  }

 private:
  void end_of_line() {
    if (m_at < m_text.size() && m_text[m_at] == '\r') ++m_at;
    if (m_at < m_text.size() && m_text[m_at] == '\n') ++m_at;
  }

  std::span<const std::uint8_t> m_text;
  std::size_t m_at = 0;
};

class PostScriptReader final : public Reader {
 public:
  static constexpr std::size_t kHeaderPart = 12288;

  ReadResult check_header(std::span<const std::uint8_t> header, ReadContext& context, HeaderInfo& info) override {
    if (header.size() < 2 || header[0] != '%' || header[1] != '!') return ReadResult::refused("not a PostScript file");
    const std::uint64_t start = context.source.position();
    std::vector<std::uint8_t> text(kHeaderPart);
    text.resize(context.source.read(text.data(), text.size()));
    if (text.empty()) return ReadResult::refused("the PostScript file ends after its first bytes");
    PostScriptScan scan(text);
    scan.skip_line();
    if (!scan.find("scale", 50)) return ReadResult::refused("no \"scale\" in the PostScript header");
    const int width = scan.number();
    const int height = width < 0 ? -1 : scan.number();
    if (width <= 0 || height <= 0) return ReadResult::refused("no image size after \"scale\"");
    if (!scan.find("image", 10)) return ReadResult::refused("no \"image\" after the image size");
    scan.skip_line();
    if (!context.source.seek(start + scan.position())) return ReadResult::refused("the image data cannot be reached");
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
    int high = -1;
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

std::unique_ptr<Reader> make_postscript_reader() { return std::make_unique<PostScriptReader>(); }

Certainty sniff_postscript(std::span<const std::uint8_t> h) {
  return begins_with(h, "%!") ? Certainty::Sure : Certainty::None;
}

}  // namespace veldra::formats
