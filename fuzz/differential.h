#pragma once
// What the differential targets (tiff_vs_libtiff, gif_vs_giflib) share: our
// reader run over the input into a sink that remembers which lines arrived,
// and the way a difference is reported.
//
// A difference the harness cannot explain by one of its documented rules is
// a finding: it is described on stderr and the target aborts, so that
// libFuzzer keeps the input.

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "formats/table/format_table.h"
#include "formats/frame/frame.h"

namespace veldra::fuzz {

// Lines of our picture, kept up to kMaxBytes of it: a lying header over a
// few bytes of body costs nothing, and the lines past the cap are not
// compared (libtiff and giflib are asked for no more either).
class KeptLines final : public formats::LineSink {
 public:
  static constexpr std::uint64_t kMaxBytes = 1u << 20;

  void begin(const formats::PictureSize& size) override {
    m_size = size;
    m_kept = size.width_bytes == 0 ? 0
                                   : static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                         size.height, kMaxBytes / size.width_bytes));
    m_bytes.assign(std::size_t{m_kept} * size.width_bytes, 0);
    m_arrived.assign(m_kept, false);
  }
  bool place(const std::uint8_t* bytes, std::size_t n) override {
    const std::uint64_t total = m_size.total_bytes();
    while (n > 0 && m_placed < total) {
      const std::uint64_t line = m_placed / m_size.width_bytes;
      const std::uint64_t at = m_placed % m_size.width_bytes;
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, m_size.width_bytes - at));
      if (line < m_kept) {
        std::copy(bytes, bytes + take, m_bytes.begin() + static_cast<std::ptrdiff_t>(line * m_size.width_bytes + at));
        if (at + take == m_size.width_bytes) m_arrived[line] = true;
      }
      m_placed += take;
      bytes += take;
      n -= take;
    }
    return done();
  }
  void place_line(std::uint32_t line, const std::uint8_t* bytes) override {
    if (line >= m_size.height) return;
    m_placed = std::min(m_placed + m_size.width_bytes, m_size.total_bytes());
    if (line >= m_kept) return;
    std::copy(bytes, bytes + m_size.width_bytes, m_bytes.begin() + static_cast<std::ptrdiff_t>(std::size_t{line} * m_size.width_bytes));
    m_arrived[line] = true;
  }
  std::uint64_t placed() const override { return m_placed; }
  // Full once the kept lines have all come in order: a picture larger than
  // the cap is not read further.
  bool done() const override {
    return m_placed >= std::min(m_size.total_bytes(), std::uint64_t{m_kept} * m_size.width_bytes);
  }

  std::uint32_t kept() const { return m_kept; }
  bool arrived(std::uint32_t line) const { return line < m_kept && m_arrived[line]; }
  bool pel(std::uint32_t x, std::uint32_t line) const {
    return (m_bytes[std::size_t{line} * m_size.width_bytes + (x >> 3)] >> (7 - (x & 7))) & 1;
  }

 private:
  formats::PictureSize m_size;
  std::uint32_t m_kept = 0;
  std::vector<std::uint8_t> m_bytes;
  std::vector<bool> m_arrived;
  std::uint64_t m_placed = 0;
};

struct OurRead {
  formats::ReadResult result;
  formats::HeaderInfo info;
};

// Our reader of the named row over the input, as the converter runs it.
inline OurRead read_ours(const char* row_name, std::span<const std::uint8_t> data, KeptLines& lines) {
  const formats::FormatRow* row = formats::find_format(row_name);
  if (!row || !row->make_reader) std::abort();
  formats::MemorySource source(data);
  formats::FixedAnswers answers(true);
  formats::ReadSettings settings;
  auto reader = row->make_reader();
  formats::ReadContext context{source, lines, answers, settings, {}, nullptr};
  OurRead ours;
  ours.result = formats::run_reader(*reader, row->header_length, context, ours.info);
  return ours;
}

// A difference no documented rule explains.
[[noreturn]] inline void finding(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::fputs("DIFFERENCE: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
  std::abort();
}

}  // namespace veldra::fuzz
