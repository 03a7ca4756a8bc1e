#include "imageops/geometry.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <numeric>
#include <optional>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/byte_spans.h"
#include "core/page_lines.h"
#include "imageops/line_kernels.h"

namespace veldra::imageops {

namespace {

// Calls visit(l, line, rest) for lines top .. top + lines - 1 through
// cursor c, `rest` counting the lines from this one to the end of the run
// in its block. The lines of a block lie one after another in it, so the
// cursor is set once per block.
template <typename Visit>
void for_lines(core::PageStore& page, core::Cursor c, std::uint32_t top, std::uint32_t lines, Visit visit) {
  const std::uint32_t per_block = page.lines_per_block();
  const std::size_t width = page.width();
  for (std::uint32_t l = 0; l < lines;) {
    const std::uint32_t run = std::min(lines - l, per_block - (top + l) % per_block);
    std::uint8_t* line = page.line(c, top + l);
    for (std::uint32_t k = 0; k < run; ++k, line += width) visit(l + k, line, run - k);
    l += run;
  }
}

// Lines this far ahead in the block are fetched early: walking down a
// column, each line is a new cache line.
constexpr std::uint32_t kAhead = 8;

// A whole tile's width is copied with a size the compiler knows, which
// becomes a few vector moves in place of a call per line.
constexpr std::uint32_t kTile = 64;

template <std::uint32_t kBytes>
void read_lines(core::PageStore& page, std::uint32_t top, std::uint32_t left, std::uint32_t lines,
                std::uint32_t bytes, std::uint8_t* out) {
  const std::size_t width = page.width();
  for_lines(page, core::kReadCursor, top, lines, [&](std::uint32_t l, const std::uint8_t* line, std::uint32_t rest) {
    if (rest > kAhead) __builtin_prefetch(line + kAhead * width + left);
    std::memcpy(out + static_cast<std::size_t>(l) * bytes, line + left, kBytes ? kBytes : bytes);
  });
}

template <std::uint32_t kBytes>
void write_lines(core::PageStore& page, std::uint32_t top, std::uint32_t left, std::uint32_t lines,
                 std::uint32_t bytes, const std::uint8_t* in) {
  const std::size_t width = page.width();
  for_lines(page, core::kWriteCursor, top, lines, [&](std::uint32_t l, std::uint8_t* line, std::uint32_t rest) {
    if (rest > kAhead) __builtin_prefetch(line + kAhead * width + left, 1);
    std::memcpy(line + left, in + static_cast<std::size_t>(l) * bytes, kBytes ? kBytes : bytes);
  });
}

void read_block(core::PageStore& page, std::uint32_t top, std::uint32_t left, std::uint32_t lines,
                std::uint32_t bytes, std::uint8_t* out) {
  if (bytes == kTile) return read_lines<kTile>(page, top, left, lines, bytes, out);
  read_lines<0>(page, top, left, lines, bytes, out);
}

void write_block(core::PageStore& page, std::uint32_t top, std::uint32_t left, std::uint32_t lines,
                 std::uint32_t bytes, const std::uint8_t* in) {
  if (bytes == kTile) return write_lines<kTile>(page, top, left, lines, bytes, in);
  write_lines<0>(page, top, left, lines, bytes, in);
}

// Transposes a tile of `strips` strips of 8 lines by `bytes` byte columns
// into one of `bytes` strips by `strips` byte columns.
void transpose_tile(const std::uint8_t* in, std::uint32_t strips, std::uint32_t bytes, std::uint8_t* out) {
  transpose_strips(in, bytes, strips, bytes, out, strips);
}

}  // namespace

std::uint32_t rotate_square(core::PageStore& page, const Range& range, LineProgress& progress) {
  const Range r = core::clip_to_page(page, range);
  if (core::is_empty(r)) return 0;
  const std::uint32_t side = std::min(r.width_bytes, (page.length() - r.top_line) / 8);
  if (side == 0) return 0;

  // The square is turned in tiles of up to kTile x kTile blocks of 8 x 8
  // pels: a tile and its mirror image across the diagonal are read, each
  // is transposed, and they are written back in each other's place. Tiles
  // keep the work in the cache however wide the square is.
  std::vector<std::uint8_t> a(8 * kTile * kTile), b(a.size()), turned(a.size());
  const std::uint32_t tiles = (side + kTile - 1) / kTile;
  for (std::uint32_t i = 0; i < tiles; ++i) {
    const std::uint32_t strips_i = std::min(kTile, side - i * kTile);
    const std::uint32_t line_i = r.top_line + 8 * kTile * i;
    const std::uint32_t byte_i = r.left_byte + kTile * i;
    for (std::uint32_t j = i; j < tiles; ++j) {
      const std::uint32_t strips_j = std::min(kTile, side - j * kTile);
      const std::uint32_t line_j = r.top_line + 8 * kTile * j;
      const std::uint32_t byte_j = r.left_byte + kTile * j;
      read_block(page, line_i, byte_j, 8 * strips_i, strips_j, a.data());
      if (i == j) {
        transpose_tile(a.data(), strips_i, strips_j, turned.data());
        write_block(page, line_i, byte_i, 8 * strips_i, strips_i, turned.data());
        continue;
      }
      read_block(page, line_j, byte_i, 8 * strips_j, strips_i, b.data());
      transpose_tile(a.data(), strips_i, strips_j, turned.data());
      write_block(page, line_j, byte_i, 8 * strips_j, strips_i, turned.data());
      transpose_tile(b.data(), strips_j, strips_i, turned.data());
      write_block(page, line_i, byte_j, 8 * strips_i, strips_j, turned.data());
    }
    // Two passes over each strip of eight lines, as far as the busy
    // indicator is concerned.
    for (std::uint32_t k = 0; k < 2 * strips_i; ++k) progress.line();
  }
  return side;
}

LineScaler::LineScaler(std::uint32_t old_bytes, std::uint32_t new_bytes)
    : m_old_bytes(old_bytes), m_new_bytes(new_bytes) {
  const std::uint64_t out_pels = std::uint64_t{8} * new_bytes;
  const std::uint64_t in_pels = std::uint64_t{8} * old_bytes;
  // Unwritten pels read bit 7 of the clear byte after the source.
  m_byte.assign(out_pels, old_bytes);
  m_shift.assign(out_pels, 7);
  if (old_bytes == 0) return;
  const bool growing = new_bytes > old_bytes;
  std::int64_t sum = 0;
  std::uint64_t written = 0;
  for (std::uint64_t n = 0; n < in_pels; ++n) {
    const std::uint64_t pel = growing ? in_pels - 1 - n : n;
    while (sum <= 0) {
      if (written < out_pels) {
        const std::uint64_t at = growing ? out_pels - 1 - written : written;
        m_byte[at] = static_cast<std::uint32_t>(pel / 8);
        m_shift[at] = static_cast<std::uint8_t>(7 - pel % 8);
      }
      ++written;
      sum += old_bytes;
    }
    sum -= new_bytes;
  }
  find_groups();
  find_selection();
  find_spreads();
  if (m_group_out == 0 && m_select.empty() && m_spreads.empty()) find_windows();
}

std::int64_t LineScaler::source_pel(std::size_t pel) const {
  if (m_byte[pel] >= m_old_bytes) return -1;
  return std::int64_t{8} * m_byte[pel] + 7 - m_shift[pel];
}

namespace {

#if defined(__GNUC__) && defined(__x86_64__) && !defined(VELDRA_NO_CLONES)
#define VELDRA_SELECT_PELS 1
// Gathering masked bits in one instruction is quick on Intel processors
// and on AMD's from Zen 3; earlier AMD ones take it a bit at a time, and
// the per-byte windows are quicker there.
bool quick_bit_gather() {
  static const bool quick =
      __builtin_cpu_supports("bmi2") &&
      (__builtin_cpu_is("intel") || (__builtin_cpu_is("amd") && !__builtin_cpu_is("bdver4") &&
                                     !__builtin_cpu_is("znver1") && !__builtin_cpu_is("znver2")));
  return quick;
}

__attribute__((target("bmi2"))) inline std::uint32_t gather_bits(std::uint32_t value, std::uint32_t mask) {
  return _pext_u32(value, mask);
}

__attribute__((target("bmi2"))) inline std::uint32_t deposit_bits(std::uint32_t value, std::uint32_t mask) {
  return _pdep_u32(value, mask);
}
#define VELDRA_BMI2 __attribute__((target("bmi2")))
#else
#define VELDRA_BMI2
#endif

}  // namespace

void LineScaler::find_selection() {
#if defined(VELDRA_SELECT_PELS)
  if (m_new_bytes >= m_old_bytes || m_group_out != 0 || !quick_bit_gather()) return;
  const std::size_t chunks = (std::size_t{m_old_bytes} + 3) / 4;
  std::vector<std::uint32_t> select(chunks, 0);
  std::int64_t last = -1;
  for (std::size_t o = 0; o < m_byte.size(); ++o) {
    const std::int64_t pel = source_pel(o);
    if (pel <= last) return;
    last = pel;
    select[static_cast<std::size_t>(pel / 32)] |= 0x80000000u >> (pel % 32);
  }
  m_select_count.resize(chunks);
  for (std::size_t i = 0; i < chunks; ++i) m_select_count[i] = static_cast<std::uint8_t>(std::popcount(select[i]));
  m_select = std::move(select);
#endif
}

VELDRA_BMI2 void LineScaler::select_pels(const std::uint8_t* source, std::uint8_t* out, std::uint32_t bytes) const {
#if defined(VELDRA_SELECT_PELS)
  const std::uint32_t* select = m_select.data();
  const std::uint8_t* count = m_select_count.data();
  const std::size_t chunks = m_select.size(), whole = m_old_bytes / 4;
  // The pels taken so far and not yet written: the last `pending` bits of
  // `taken`, the first of them topmost.
  std::uint64_t taken = 0;
  unsigned pending = 0;
  std::uint32_t o = 0;
  std::size_t i = 0;
  auto next = [&] {
    std::uint32_t value = 0;
    if (i < whole) {
      std::memcpy(&value, source + 4 * i, 4);
      if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap32(value);
    } else {
      for (std::size_t k = 4 * i; k < 4 * i + 4; ++k) value = value << 8 | (k < m_old_bytes ? source[k] : 0u);
    }
    taken = taken << count[i] | gather_bits(value, select[i]);
    pending += count[i];
    ++i;
  };
  // Four bytes at a time; fewer than 32 bits wait, and a chunk adds at
  // most 32.
  while (o + 4 <= bytes && i < chunks) {
    next();
    if (pending >= 32) {
      pending -= 32;
      std::uint32_t word = static_cast<std::uint32_t>(taken >> pending);
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap32(word);
      std::memcpy(out + o, &word, 4);
      o += 4;
    }
  }
  // The rest a byte at a time, beginning with what is still pending.
  for (;;) {
    for (; pending >= 8 && o < bytes; pending -= 8) out[o++] = static_cast<std::uint8_t>(taken >> (pending - 8));
    if (o >= bytes || i >= chunks) break;
    next();
  }
#else
  (void)source;
  (void)out;
  (void)bytes;
#endif
}

void LineScaler::find_spreads() {
#if defined(VELDRA_SELECT_PELS)
  if (m_new_bytes <= m_old_bytes || m_group_out != 0 || !quick_bit_gather()) return;
  // The clear pels the sum does not reach may only come first; after them
  // each pel takes the same source pel as the one before it or the next.
  const std::size_t pels = m_byte.size();
  std::vector<Spread> spreads((pels + 31) / 32);
  std::size_t run = 0, longest = 1;
  for (std::size_t o = 0; o < pels; ++o) {
    const std::int64_t pel = source_pel(o);
    const std::int64_t before = o == 0 ? -1 : source_pel(o - 1);
    if (pel < 0) {
      if (before >= 0) return;
      continue;
    }
    if (before >= 0 && pel != before && pel != before + 1) return;
    Spread& s = spreads[o / 32];
    const std::uint32_t bit = 0x80000000u >> (o % 32);
    if (s.deposit == 0 && s.fill == 0) {
      s.byte = static_cast<std::uint32_t>(pel / 8);
      s.shift = static_cast<std::uint8_t>(pel % 8);
    }
    const std::int64_t first = std::int64_t{8} * s.byte + s.shift;
    s.drop = static_cast<std::uint8_t>(32 - (pel - first + 1));
    if (o % 32 != 0 && pel == before) {
      s.fill |= bit;
      longest = std::max(longest, ++run);
    } else {
      s.deposit |= bit;
      run = 1;
    }
  }
  m_fill_steps = 0;
  while ((std::size_t{1} << m_fill_steps) < longest) ++m_fill_steps;
  m_spreads = std::move(spreads);
#endif
}

VELDRA_BMI2 void LineScaler::spread_pels(const std::uint8_t* source, std::uint8_t* out, std::uint32_t bytes) const {
#if defined(VELDRA_SELECT_PELS)
  const std::size_t readable = std::size_t{m_old_bytes} + 1;
  std::uint32_t o = 0;
  for (const Spread& s : m_spreads) {
    if (o >= bytes) break;
    // The source pels from the first one taken, topmost; eight whole bytes
    // where they lie in the source, else what there is.
    std::uint64_t window = 0;
    if (s.byte + 8 <= readable) {
      std::memcpy(&window, source + s.byte, 8);
      if constexpr (std::endian::native == std::endian::little) window = __builtin_bswap64(window);
    } else {
      for (std::size_t k = s.byte; k < s.byte + 8; ++k) window = window << 8 | (k < readable ? source[k] : 0u);
    }
    const auto taken = static_cast<std::uint32_t>((window << s.shift) >> 32 >> s.drop);
    std::uint32_t value = deposit_bits(taken, s.deposit), fill = s.fill;
    for (unsigned step = 0; step < m_fill_steps; ++step) {
      value |= (value >> (1u << step)) & fill;
      fill &= fill >> (1u << step);
    }
    if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap32(value);
    if (o + 4 <= bytes) {
      std::memcpy(out + o, &value, 4);
      o += 4;
    } else {
      std::uint8_t four[4];
      std::memcpy(four, &value, 4);
      for (std::size_t k = 0; o < bytes; ++k) out[o++] = four[k];
    }
  }
#else
  (void)source;
  (void)out;
  (void)bytes;
#endif
}

void LineScaler::find_groups() {
  const std::uint32_t g = std::gcd(m_old_bytes, m_new_bytes);
  const std::uint32_t p = m_new_bytes / g, q = m_old_bytes / g;
  if (p > 8 || q > 8 || p == q) return;
  // A source pel of -1 is the pel before the source, which reads as clear.
  // The path is taken only if every group repeats the first, q bytes
  // further on.
  bool left = false;
  for (std::size_t o = 0; o < std::size_t{8} * p; ++o) {
    const std::int64_t first = source_pel(o);
    if (first >= std::int64_t{8} * q) return;
    left = left || first < 0;
    for (std::size_t k = 1; k < g; ++k)
      if (source_pel(o + 8 * p * k) != first + std::int64_t{8} * q * static_cast<std::int64_t>(k)) return;
  }
  // Table 0 for the byte before the group, 1 + e for its byte e. Output
  // byte b of the group is byte b of the word in memory.
  std::vector<std::uint64_t> tables(std::size_t{q + 1} * 256, 0);
  for (std::size_t o = 0; o < std::size_t{8} * p; ++o) {
    const std::int64_t pel = source_pel(o) + 8;
    const std::size_t table = static_cast<std::size_t>(pel / 8);
    const unsigned bit = 7 - static_cast<unsigned>(pel % 8);
    const unsigned byte = static_cast<unsigned>(o / 8);
    const unsigned at = (std::endian::native == std::endian::little ? 8 * byte : 56 - 8 * byte) + 7 - o % 8;
    for (unsigned v = 0; v < 256; ++v)
      if ((v >> bit) & 1) tables[table * 256 + v] |= std::uint64_t{1} << at;
  }
  m_group_tables = std::move(tables);
  m_group_out = p;
  m_group_in = q;
  m_group_left = left;
}

template <unsigned kIn, bool kLeft>
void LineScaler::scale_groups(const std::uint8_t* source, std::uint8_t* out, std::uint32_t bytes) const {
  const std::uint64_t* tables = m_group_tables.data();
  const std::uint32_t p = m_group_out;
  std::uint32_t o = 0;
  const std::uint8_t* in = source;
  auto group = [&] {
    std::uint64_t word = 0;
    if constexpr (kLeft) word = tables[o == 0 ? 0 : in[-1]];
    for (unsigned e = 0; e < kIn; ++e) word |= tables[256 * (e + 1) + in[e]];
    return word;
  };
  // Whole words while a word fits; the next group overwrites the bytes
  // past this one's.
  for (; o + 8 <= bytes; o += p, in += kIn) {
    const std::uint64_t word = group();
    std::memcpy(out + o, &word, 8);
  }
  for (; o < bytes; o += p, in += kIn) {
    std::uint8_t word[8];
    const std::uint64_t value = group();
    std::memcpy(word, &value, 8);
    std::memcpy(out + o, word, std::min(p, bytes - o));
  }
}

void LineScaler::scale(const std::uint8_t* source, std::uint8_t* out, std::uint32_t bytes) const {
  if (!m_select.empty()) return select_pels(source, out, std::min(bytes, m_new_bytes));
  if (!m_spreads.empty()) return spread_pels(source, out, std::min(bytes, m_new_bytes));
  if (m_group_out != 0) {
    bytes = std::min(bytes, m_new_bytes);
    switch (m_group_in * 2 + (m_group_left ? 1 : 0)) {
#define VELDRA_GROUP_CASE(q)                                        \
  case 2 * q: return scale_groups<q, false>(source, out, bytes); \
  case 2 * q + 1: return scale_groups<q, true>(source, out, bytes);
      VELDRA_GROUP_CASE(1)
      VELDRA_GROUP_CASE(2)
      VELDRA_GROUP_CASE(3)
      VELDRA_GROUP_CASE(4)
      VELDRA_GROUP_CASE(5)
      VELDRA_GROUP_CASE(6)
      VELDRA_GROUP_CASE(7)
      VELDRA_GROUP_CASE(8)
#undef VELDRA_GROUP_CASE
      default: break;
    }
  }
  const std::uint32_t* byte = m_byte.data();
  const std::uint8_t* shift = m_shift.data();
  const Window* window = m_windows.data();
  const std::uint8_t* patterns = m_patterns.data();
  for (std::uint32_t k = 0; k < std::min(bytes, m_new_bytes); ++k, byte += 8, shift += 8) {
    const Window w = window[k];
    if (w.pattern != kPelByPel) {
      // 16 source pels from the window's first, the first one topmost.
      const std::uint32_t three = std::uint32_t{source[w.byte]} << 16 | std::uint32_t{source[w.byte + 1]} << 8 |
                                  source[w.byte + 2];
      const std::uint32_t pels = (three << w.offset) >> 8;
      const std::uint8_t* table = patterns + std::size_t{w.pattern} * 512;
      out[k] = static_cast<std::uint8_t>(table[(pels >> 8) & 0xFF] | table[256 + (pels & 0xFF)]);
      continue;
    }
    unsigned value = 0;
    for (int b = 0; b < 8; ++b) value = value << 1 | ((source[byte[b]] >> shift[b]) & 1u);
    out[k] = static_cast<std::uint8_t>(value);
  }
}

void LineScaler::find_windows() {
  // At most this many patterns; the rest go pel by pel. Any one ratio
  // needs few: the steps between the pels of a byte take two values.
  constexpr std::size_t kMaxPatterns = 1024;
  std::map<std::uint32_t, std::uint16_t> known;
  m_windows.assign(m_new_bytes, Window{});
  for (std::uint32_t k = 0; k < m_new_bytes; ++k) {
    std::uint64_t pel[8];
    std::uint64_t first = ~std::uint64_t{0};
    for (int i = 0; i < 8; ++i) {
      pel[i] = std::uint64_t{8} * m_byte[8 * std::size_t{k} + i] + 7 - m_shift[8 * std::size_t{k} + i];
      first = std::min(first, pel[i]);
    }
    // The three bytes read must lie in the source (old_bytes + 1 bytes).
    if (first / 8 + 3 > std::uint64_t{m_old_bytes} + 1) continue;
    std::uint32_t key = 0;
    bool fits = true;
    for (int i = 0; i < 8; ++i) {
      fits = fits && pel[i] - first < 16;
      key = key << 4 | static_cast<std::uint32_t>((pel[i] - first) & 15);
    }
    if (!fits) continue;
    auto found = known.find(key);
    if (found == known.end()) {
      if (known.size() >= kMaxPatterns) continue;
      const auto id = static_cast<std::uint16_t>(known.size());
      found = known.emplace(key, id).first;
      m_patterns.resize(m_patterns.size() + 512, 0);
      std::uint8_t* table = m_patterns.data() + std::size_t{id} * 512;
      for (int i = 0; i < 8; ++i) {
        const unsigned d = static_cast<unsigned>(pel[i] - first);
        // Output pel i is pel d of the 16: bit 7 - d of the first table's
        // index, or bit 15 - d of the second's.
        std::uint8_t* half = d < 8 ? table : table + 256;
        const unsigned bit = d < 8 ? 7 - d : 15 - d;
        for (unsigned v = 0; v < 256; ++v)
          if ((v >> bit) & 1) half[v] = static_cast<std::uint8_t>(half[v] | (0x80u >> i));
      }
    }
    m_windows[k] = Window{static_cast<std::uint32_t>(first / 8), static_cast<std::uint8_t>(first % 8), found->second};
  }
}

std::uint32_t scale_source_line(std::uint32_t old_lines, std::uint32_t new_lines, std::uint32_t line) {
  const std::uint64_t scaled = static_cast<std::uint64_t>(line) * old_lines / new_lines;
  // Shrinking takes the last line of each group of lines that fall on one
  // destination line; growing (or keeping the height) repeats each source
  // line evenly from the top, so that every destination line is written and
  // no line outside the range is read.
  return static_cast<std::uint32_t>(new_lines < old_lines ? scaled + 1 : scaled);
}

void scale_range(core::PageStore& page, const Range& range, std::uint32_t new_bytes, std::uint32_t new_lines,
                 LineProgress& progress) {
  const Range r = core::clip_to_page(page, range);
  if (core::is_empty(r) || new_bytes == 0 || new_lines == 0) return;
  const std::uint32_t old_bytes = r.width_bytes, old_lines = r.height_lines;
  const std::uint32_t bytes_on_page = std::min(new_bytes, page.width() - r.left_byte);
  const std::uint32_t lines_on_page = std::min(new_lines, page.length() - r.top_line);
  std::optional<LineScaler> scaler;
  if (new_bytes != old_bytes) scaler.emplace(old_bytes, new_bytes);
  std::vector<std::uint8_t> source(old_bytes + 1, 0), scaled(new_bytes);

  // Growing repeats a source line on consecutive destination lines: it is
  // scaled once. Walking up from the bottom, the only line written in
  // between is the destination below, never the source line itself.
  std::uint32_t scaled_from = ~std::uint32_t{0};
  auto scale_line = [&](std::uint32_t line) {
    const std::uint32_t from = scale_source_line(old_lines, new_lines, line);
    if (from != scaled_from) {
      std::memcpy(source.data(), page.line(core::kReadCursor, r.top_line + from) + r.left_byte, old_bytes);
      if (scaler)
        scaler->scale(source.data(), scaled.data(), bytes_on_page);
      else
        std::memcpy(scaled.data(), source.data(), bytes_on_page);
      scaled_from = from;
    }
    std::memcpy(page.line(core::kWriteCursor, r.top_line + line) + r.left_byte, scaled.data(), bytes_on_page);
    progress.line();
  };
  // Each destination line's source line is at or below it when shrinking
  // and at or above it when growing; walking in that direction reads every
  // source line before it is overwritten.
  if (new_lines < old_lines) {
    for (std::uint32_t line = 0; line < new_lines; ++line) scale_line(line);
  } else {
    for (std::uint32_t line = lines_on_page; line-- > 0;) scale_line(line);
  }
}

namespace {

void stamp_bytes(CopyKind kind, const std::uint8_t* from, std::uint8_t* to, std::uint32_t width, bool backward) {
  const auto a = reinterpret_cast<std::uintptr_t>(from), b = reinterpret_cast<std::uintptr_t>(to);
  const bool overlap = a < b + width && b < a + width;
  if (!overlap) {
    switch (kind) {
      case CopyKind::Copy: std::memcpy(to, from, width); break;
      case CopyKind::Overlay: core::or_bytes(to, from, width); break;
      case CopyKind::Inlay: core::xor_bytes(to, from, width); break;
    }
    return;
  }
  // Both on one line: byte by byte in the chosen direction, which reads
  // each source byte before it is written.
  auto one = [&](std::uint32_t i) {
    switch (kind) {
      case CopyKind::Copy: to[i] = from[i]; break;
      case CopyKind::Overlay: to[i] = static_cast<std::uint8_t>(to[i] | from[i]); break;
      case CopyKind::Inlay: to[i] = static_cast<std::uint8_t>(to[i] ^ from[i]); break;
    }
  };
  if (backward)
    for (std::uint32_t i = width; i-- > 0;) one(i);
  else
    for (std::uint32_t i = 0; i < width; ++i) one(i);
}

}  // namespace

void copy_range(core::PageStore& page, const Range& source, const Range& destination, CopyKind kind,
                LineProgress& progress) {
  const std::uint32_t page_width = page.width(), page_length = page.length();
  const Range& s = source;
  const Range& d = destination;
  if (s.left_byte >= page_width || d.left_byte >= page_width || s.top_line >= page_length ||
      d.top_line >= page_length)
    return;
  const std::uint32_t width = std::min({d.width_bytes, page_width - d.left_byte, page_width - s.left_byte});
  const std::uint32_t lines =
      std::min({std::max<std::uint32_t>(1, d.height_lines), page_length - d.top_line, page_length - s.top_line});

  bool backward;
  if (d.top_line < s.top_line) {
    backward = false;
  } else if (d.top_line == s.top_line) {
    backward = d.left_byte > s.left_byte;
  } else {
    const bool apart = d.top_line > s.top_line + s.height_lines || d.left_byte > s.left_byte + s.width_bytes ||
                       s.left_byte > d.left_byte + d.width_bytes;
    backward = !apart;
  }

  for (std::uint32_t n = 0; n < lines; ++n) {
    const std::uint32_t i = backward ? lines - 1 - n : n;
    const std::uint8_t* from = page.line(core::kReadCursor, s.top_line + i) + s.left_byte;
    std::uint8_t* to = page.line(core::kWriteCursor, d.top_line + i) + d.left_byte;
    if (width > 0) stamp_bytes(kind, from, to, width, backward);
    progress.line();
  }
}

}  // namespace veldra::imageops
