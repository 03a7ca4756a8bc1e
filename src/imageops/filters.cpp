#include "imageops/filters.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "core/page_lines.h"

namespace veldra::imageops {

namespace {

// 64 pels at a time: the leftmost pel in the top bit, as on the page.
std::uint64_t load_pels(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

void store_pels(std::uint64_t v, std::uint8_t* p, std::size_t bytes) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  std::memcpy(p, &v, bytes);
}

// One padded row around the 64 pels that start at byte i of the part:
// each pel's own value and those of its left and right neighbours.
struct RowPels {
  std::uint64_t left, middle, right;
};

RowPels row_pels(const std::uint8_t* row, std::size_t i) {
  const std::uint64_t middle = load_pels(row + 1 + i);
  return {middle >> 1 | static_cast<std::uint64_t>(row[i] & 1) << 63, middle,
          middle << 1 | static_cast<std::uint64_t>(row[i + 9] >> 7)};
}

// The number of set neighbours of 64 pels at once, as four bit planes
// (count = n0 + 2 n1 + 4 n2 + 8 n3), added up with carry-save adders.
struct Count {
  std::uint64_t n0, n1, n2, n3;
};

inline void full_add(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t& sum, std::uint64_t& carry) {
  const std::uint64_t ab = a ^ b;
  sum = ab ^ c;
  carry = (a & b) | (c & ab);
}

Count count_neighbours(const RowPels& above, const RowPels& current, const RowPels& below) {
  std::uint64_t s1, c1, s2, c2, ones, c4, t, c5, twos, c6;
  full_add(above.left, above.middle, above.right, s1, c1);
  full_add(current.left, current.right, below.left, s2, c2);
  const std::uint64_t s3 = below.middle ^ below.right, c3 = below.middle & below.right;
  full_add(s1, s2, s3, ones, c4);
  full_add(c1, c2, c3, t, c5);
  twos = t ^ c4;
  c6 = t & c4;
  return {ones, twos, c5 ^ c6, c5 & c6};
}

// Pel positions within their byte: even (0, 2, 4, 6) and odd.
constexpr std::uint64_t kEvenPels = 0xAAAAAAAAAAAAAAAAull;
constexpr std::uint64_t kOddPels = 0x5555555555555555ull;

std::uint64_t decide(FilterMode mode, const Count& n, std::uint64_t c) {
  // The count is at most 8, so n3 alone means exactly 8.
  const std::uint64_t at_least_3 = n.n3 | n.n2 | (n.n1 & n.n0);
  const std::uint64_t at_least_6 = n.n3 | (n.n2 & n.n1);
  switch (mode) {
    case FilterMode::Contrast:  // S >= 6
      return (c & at_least_3) | (~c & at_least_6);
    case FilterMode::Wash: {  // a set pel needs S >= 6, a clear one S >= 7
      const std::uint64_t at_least_7 = n.n3 | (n.n2 & n.n1 & n.n0);
      return (c & at_least_3) | (~c & at_least_7);
    }
    case FilterMode::Unstep: {  // S = 5 sets, S = 6 clears
      const std::uint64_t is_3 = ~n.n3 & ~n.n2 & n.n1 & n.n0;
      const std::uint64_t is_5 = ~n.n3 & n.n2 & ~n.n1 & n.n0;
      return (c & ~is_3) | (~c & is_5);
    }
    case FilterMode::Gray: {
      // S <= 2 clear, 3..5 even positions, 6..8 odd positions, S >= 9 set.
      const std::uint64_t middle = at_least_3 & ~at_least_6;
      const std::uint64_t when_set = at_least_6 | (middle & kOddPels) | (~at_least_3 & kEvenPels);
      const std::uint64_t when_clear = (middle & kEvenPels) | (at_least_6 & kOddPels);
      return (c & when_set) | (~c & when_clear);
    }
    case FilterMode::Smooth:
      break;
  }
  return c;
}

// SMOOTH keeps a running sum along the line: it adds each pel's weight,
// and whenever it reaches 6 the pel is set and 11 is taken off. The sum
// before a pel is always -5 .. 5, so with the phase r = sum + 5 (0 .. 10)
// a pel is set exactly when r plus the weights so far passes another
// multiple of 11. That turns the walk into prefix sums, which a byte's
// eight pels can do together, one pel a byte lane.

// A byte's pels as byte lanes holding 0 or 1: pel k (bit 7 - k) in lane k.
constexpr std::array<std::uint64_t, 256> make_spread() {
  std::array<std::uint64_t, 256> t{};
  for (int b = 0; b < 256; ++b)
    for (int k = 0; k < 8; ++k)
      if (b & (0x80 >> k)) t[static_cast<std::size_t>(b)] |= std::uint64_t{1} << (8 * k);
  return t;
}
constexpr auto kSpread = make_spread();

constexpr std::uint64_t kEveryLane = 0x0101010101010101ull;
constexpr std::int32_t kSmoothStartPhase = 5;  // the sum starts at 0 on every line

std::uint8_t smooth_byte(const Count& n, std::uint64_t c, int shift, std::int32_t& phase) {
  auto lanes = [shift](std::uint64_t plane) { return kSpread[(plane >> shift) & 0xFF]; };
  // Weights 0 .. 11, one a lane.
  const std::uint64_t weight =
      lanes(n.n0) + (lanes(n.n1) << 1) + (lanes(n.n2) << 2) + (lanes(n.n3) << 3) + 3 * lanes(c);
  // The phase plus the weights up to each pel: at most 10 + 88, so no lane
  // carries into the next.
  const std::uint64_t total = weight * kEveryLane + static_cast<std::uint64_t>(phase) * kEveryLane;
  // How many multiples of 11 each lane has passed: (v * 187) >> 11 is v / 11
  // for every v up to 98, worked in 16-bit lanes.
  constexpr std::uint64_t kWide = 0x00FF00FF00FF00FFull, kQuotient = 0x000F000F000F000Full;
  const std::uint64_t passed = ((((total & kWide) * 187) >> 11) & kQuotient) |
                               (((((total >> 8) & kWide) * 187) >> 11) & kQuotient) << 8;
  // Each weight is at most 11, so a pel passes at most one more multiple
  // than the pel before it: that step is the pel's new value.
  const std::uint64_t steps = passed - (passed << 8);
  phase = static_cast<std::int32_t>((total >> 56) - 11 * (passed >> 56));
  // Lane k's bit to bit 7 - k.
  return static_cast<std::uint8_t>((steps * 0x8040201008040201ull) >> 56);
}

std::uint64_t smooth(const Count& n, std::uint64_t c, std::size_t bytes, std::int32_t& phase) {
  std::uint64_t out = 0;
  for (std::size_t b = 0; b < bytes; ++b) {
    const int shift = 56 - 8 * static_cast<int>(b);
    out |= static_cast<std::uint64_t>(smooth_byte(n, c, shift, phase)) << shift;
  }
  return out;
}

}  // namespace

void filter_row(FilterMode mode, const std::uint8_t* above, const std::uint8_t* current,
                const std::uint8_t* below, std::size_t width, std::uint8_t* out) {
  std::int32_t phase = kSmoothStartPhase;
  for (std::size_t i = 0; i < width; i += 8) {
    const std::size_t bytes = std::min<std::size_t>(8, width - i);
    const RowPels a = row_pels(above, i), c = row_pels(current, i), b = row_pels(below, i);
    const Count n = count_neighbours(a, c, b);
    const std::uint64_t result =
        mode == FilterMode::Smooth ? smooth(n, c.middle, bytes, phase) : decide(mode, n, c.middle);
    store_pels(result, out + i, bytes);
  }
}

void edge_row(const std::uint8_t* current, const std::uint8_t* below, std::size_t width, std::uint8_t* out) {
  for (std::size_t i = 0; i < width; i += 8) {
    const std::size_t bytes = std::min<std::size_t>(8, width - i);
    const std::uint64_t c = load_pels(current + 1 + i);
    const RowPels b = row_pels(below, i);
    store_pels((c ^ b.left) | (c ^ b.middle) | (c ^ b.right), out + i, bytes);
  }
}

void filter_range(core::PageStore& page, const Range& range, FilterMode mode, LineProgress& progress) {
  const Range r = core::clip_to_page(page, range);
  if (core::is_empty(r)) return;
  const std::size_t w = r.width_bytes;
  const std::size_t row_bytes = core::padded_row_bytes(w);
  std::vector<std::uint8_t> rows(3 * row_bytes);
  std::uint8_t* above = rows.data();
  std::uint8_t* current = above + row_bytes;
  std::uint8_t* below = current + row_bytes;
  // The rows are copies taken before their lines are written, so every
  // pel is judged by the picture as it was.
  core::read_padded_row(page, static_cast<std::int64_t>(r.top_line) - 1, r.left_byte, r.width_bytes, above);
  core::read_padded_row(page, r.top_line, r.left_byte, r.width_bytes, current);
  for (std::uint32_t y = r.top_line; y < r.top_line + r.height_lines; ++y) {
    core::read_padded_row(page, static_cast<std::int64_t>(y) + 1, r.left_byte, r.width_bytes, below);
    filter_row(mode, above, current, below, w, page.line(core::kWriteCursor, y) + r.left_byte);
    std::swap(above, current);  // above <- current
    std::swap(current, below);  // current <- below; below takes the oldest row
    progress.line();
  }
}

void edge_range(core::PageStore& page, const Range& range, LineProgress& progress) {
  const Range r = core::clip_to_page(page, range);
  if (core::is_empty(r)) return;
  const std::size_t w = r.width_bytes;
  const std::size_t row_bytes = core::padded_row_bytes(w);
  std::vector<std::uint8_t> rows(2 * row_bytes);
  std::uint8_t* current = rows.data();
  std::uint8_t* below = current + row_bytes;
  core::read_padded_row(page, r.top_line, r.left_byte, r.width_bytes, current);
  for (std::uint32_t y = r.top_line; y < r.top_line + r.height_lines; ++y) {
    core::read_padded_row(page, static_cast<std::int64_t>(y) + 1, r.left_byte, r.width_bytes, below);
    edge_row(current, below, w, page.line(core::kWriteCursor, y) + r.left_byte);
    std::swap(current, below);
    progress.line();
  }
}

}  // namespace veldra::imageops
