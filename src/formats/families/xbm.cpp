/*
 * Reads X bitmap files. check_header ignores the header span and reads the whole source into
 * m_text. It takes the first #define values whose names end in _width and _height and bounds the
 * size. It then finds the _bits array after the defines and decides from its declaration whether
 * each value is a byte or a short. decode_body parses the values from m_values_at on, line by
 * line: it reverses the bits in each byte, inverts them, masks the pad bits and places each row in
 * the sink. m_text, m_size, m_value_size and m_values_at carry the parse from check_header to
 * decode_body, so the calls must come in that order. sniff_xbm only looks for a leading #define
 * and a _width.
 */
#include "formats/families/xbm.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/frame/progress_steps.h"

namespace veldra::formats {

namespace {

// The text is read into memory whole; larger files are refused.
constexpr std::uint64_t kLargestFile = std::uint64_t{1} << 28;
// The largest picture taken: a side of 2^20 pels and 2^28 bytes in all.
constexpr std::uint32_t kLongestSide = 1u << 20;
// Together with kLongestSide this refuses, for example, 2^20 by 2^20 pels: 2^17 bytes a line times
// 2^20 lines is 2^37 bytes.
constexpr std::uint64_t kMostBytes = std::uint64_t{1} << 28;

enum class ValueSize { Byte, Short };  // X11 or X10

// Marks where a #define name ends, and the edges of whole words for has_word.
bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A C integer constant (hexadecimal with 0x, else decimal) at `at`; moves
// past it. Empty when no digits stand there or the value is too large.
std::optional<std::uint64_t> number_at(std::string_view text, std::size_t& at) {
  // A leading 0 without an x is read as decimal, so "010" gives 10, not 8.
  int base = 10;
  if (at + 1 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
    base = 16;
    at += 2;
  }
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (; at < text.size(); ++at, ++digits) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at])));
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (d < 0) break;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    // Values above 32 bits are refused as soon as they pass the limit, which also keeps the 64-bit
    // sum from overflowing; `at` is then left in the middle of the number.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  return value;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// True when `word` stands in `text` as a word of its own (not inside a name).
bool has_word(std::string_view text, std::string_view word) {
  // Each search starts one past the last hit, so "shorty short" still finds the second, standalone
  // "short".
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const bool starts = at == 0 || !is_name_char(text[at - 1]);
    const bool ends = at + word.size() == text.size() || !is_name_char(text[at + word.size()]);
    if (starts && ends) return true;
  }
  return false;
}

// Mirrors the bit order: 0x01 becomes 0x80, and 0x06 becomes 0x60.
std::uint8_t reversed(std::uint8_t b) {
  std::uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<std::uint8_t>(r | (((b >> i) & 1) << (7 - i)));
  return r;
}

class XbmReader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t>, ReadContext& context, HeaderInfo& info) override {
    m_text.clear();
    m_size = {};
    char chunk[65536];
    for (;;) {
      const std::size_t got = context.source.read(reinterpret_cast<std::uint8_t*>(chunk), sizeof chunk);
      if (got == 0) break;
      m_text.append(chunk, got);
      // The size is checked after each append, so the text can grow up to one chunk past
      // kLargestFile before it is refused.
      if (m_text.size() > kLargestFile) return ReadResult::refused("an X bitmap file this large is not read");
    }
    const std::string_view text = m_text;

    // The #define lines up to the array: the width and height.
    std::optional<std::uint64_t> width, height;
    std::size_t at = 0;
    std::size_t after_defines = 0;
    for (std::size_t define = text.find("#define"); define != std::string_view::npos;
         define = text.find("#define", at)) {
      at = define + 7;
      while (at < text.size() && is_blank(text[at]) && text[at] != '\n') ++at;
      const std::size_t name_start = at;
      while (at < text.size() && is_name_char(text[at])) ++at;
      const std::string_view name = text.substr(name_start, at - name_start);
      while (at < text.size() && is_blank(text[at]) && text[at] != '\n') ++at;
      const auto value = number_at(text, at);
      // The first value wins: after "#define a_width 8" and then "#define b_width 16", the width
      // is 8.
      if (value && ends_with(name, "_width") && !width) width = value;
      if (value && ends_with(name, "_height") && !height) height = value;
      // The _bits search below starts here, after the last #define that was parsed.
      after_defines = at;
      if (width && height) break;
    }
    if (!width || !height) return ReadResult::refused("an X bitmap without its _width and _height");
    if (*width == 0 || *height == 0) return ReadResult::refused("an empty X bitmap (" + std::to_string(*width) +
                                                                " x " + std::to_string(*height) + ")");
    // Bytes are rounded up: a width of 10 pels needs 2 bytes a line.
    const std::uint64_t bytes_per_line = (*width + 7) / 8;
    if (*width > kLongestSide || *height > kLongestSide || bytes_per_line * *height > kMostBytes)
      return ReadResult::refused("too large (" + std::to_string(*width) + " x " + std::to_string(*height) + ")");

    // The array: "static char NAME_bits[] = {", or "short" in the X10 form.
    const std::size_t bits = text.find("_bits", after_defines);
    const std::size_t brace = bits == std::string_view::npos ? bits : text.find('{', bits);
    if (brace == std::string_view::npos) return ReadResult::refused("an X bitmap without its _bits array");
    // The declaration runs from just after the last ';' before _bits (or from the end of the
    // defines) up to _bits. In "static unsigned short x_bits[] = {" it finds "short", so values
    // are X10 shorts.
    const std::size_t statement = text.rfind(';', bits);
    const std::size_t declaration_start =
        statement == std::string_view::npos || statement < after_defines ? after_defines : statement + 1;
    const std::string_view declaration = text.substr(declaration_start, bits - declaration_start);
    m_value_size = has_word(declaration, "short") ? ValueSize::Short : ValueSize::Byte;
    // The values start just after the brace; decode_body parses from this point.
    m_values_at = brace + 1;

    m_size.width_pels = static_cast<std::uint32_t>(*width);
    m_size.width_bytes = static_cast<std::uint32_t>(bytes_per_line);
    m_size.height = static_cast<std::uint32_t>(*height);
    info.size = m_size;
    info.compression = m_value_size == ValueSize::Short ? "none (X10 text)" : "none (text)";
    info.pages = 1;
    return ReadResult::complete();
  }

  ReadResult decode_body(ReadContext& context) override {
    const std::string_view text = m_text;
    const std::uint32_t value_bytes = m_value_size == ValueSize::Short ? 2 : 1;
    // Values of a line: X10 pads each line to whole sixteen-pel values.
    const std::uint32_t stored_bytes = (m_size.width_bytes + value_bytes - 1) / value_bytes * value_bytes;
    // Keeps the pels that are inside the width in the last byte: for 10 pels, 10 % 8 = 2, and
    // 0xFF00 >> 2 cast to a byte is 0xC0.
    const std::uint8_t last_mask =
        m_size.width_pels % 8 ? static_cast<std::uint8_t>(0xFF00u >> (m_size.width_pels % 8)) : std::uint8_t{0xFF};
    std::vector<std::uint8_t> stored(stored_bytes);
    std::vector<std::uint8_t> row(m_size.width_bytes);
    ProgressSteps line_steps(context.progress, ProgressSteps::kLines);
    std::size_t at = m_values_at;
    std::string problem;
    for (std::uint32_t y = 0; y < m_size.height && problem.empty(); ++y) {
      for (std::uint32_t i = 0; i < stored_bytes; i += value_bytes) {
        while (at < text.size() && (is_blank(text[at]) || text[at] == ',')) ++at;
        const std::size_t value_start = at;
        const auto value = number_at(text, at);
        if (!value) {
          // Reaching the text's end or a '}' means the values ran out. Any other character means
          // the text is not a number.
          problem = value_start >= text.size() || text[value_start] == '}'
                        ? "the bits end in line " + std::to_string(y + 1) + " of " + std::to_string(m_size.height)
                        : "line " + std::to_string(y + 1) + " of the bits holds something that is not a number";
          break;
        }
        // The first pel in the least significant bit; X10 values low byte first.
        stored[i] = static_cast<std::uint8_t>(*value);
        // In X10 each short supplies its low byte first, then its high byte.
        if (value_bytes == 2) stored[i + 1] = static_cast<std::uint8_t>(*value >> 8);
      }
      if (!problem.empty()) break;
      // A set bit is black in the file and white on the page.
      for (std::uint32_t x = 0; x < m_size.width_bytes; ++x)
        row[x] = static_cast<std::uint8_t>(~reversed(stored[x]));
      row.back() &= last_mask;
      // Stops once the sink reports the picture complete.
      if (context.sink.place(row.data(), row.size())) break;
      line_steps.reached(y + 1);
    }
    if (!problem.empty()) return ReadResult::ended_early(problem);
    // Lines missing at the end of the text are reported through body_result.
    return body_result(context.sink, m_size, "the bits end early");
  }

 private:
  std::string m_text;
  PictureSize m_size;
  ValueSize m_value_size = ValueSize::Byte;
  std::size_t m_values_at = 0;
};

}  // namespace

Certainty sniff_xbm(std::span<const std::uint8_t> head) {
  const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  std::size_t at = 0;
  while (at < text.size() && is_blank(text[at])) ++at;
  // Leading blanks are skipped; "_width" may stand anywhere after the #define.
  return text.substr(at, 7) == "#define" && text.find("_width", at) != std::string_view::npos ? Certainty::Sure
                                                                                               : Certainty::None;
}

std::unique_ptr<Reader> make_xbm_reader() { return std::make_unique<XbmReader>(); }

}  // namespace veldra::formats
