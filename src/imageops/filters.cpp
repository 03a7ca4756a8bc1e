#include "imageops/filters.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/page_lines.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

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

// The word and vector helpers are always inlined, at every optimisation
// level: the vector ones run inside the row functions' AVX2 clone, and a
// call between that clone and a helper built for the plain target would
// not agree on how a 32-byte vector is passed.
#define VELDRA_KERNEL __attribute__((always_inline)) inline

// The number of set neighbours of 64 pels (or of a vector of them) at once,
// as four bit planes (count = n0 + 2 n1 + 4 n2 + 8 n3), added up with
// carry-save adders.
template <typename T>
struct CountOf {
  T n0, n1, n2, n3;
};
using Count = CountOf<std::uint64_t>;

template <typename T>
VELDRA_KERNEL void full_add(T a, T b, T c, T& sum, T& carry) {
  const T ab = a ^ b;
  sum = ab ^ c;
  carry = (a & b) | (c & ab);
}

template <typename T>
VELDRA_KERNEL CountOf<T> count_of(T al, T am, T ar, T cl, T cr, T bl, T bm, T br) {
  T s1, c1, s2, c2, ones, c4, t, c5;
  full_add(al, am, ar, s1, c1);
  full_add(cl, cr, bl, s2, c2);
  const T s3 = bm ^ br, c3 = bm & br;
  full_add(s1, s2, s3, ones, c4);
  full_add(c1, c2, c3, t, c5);
  const T twos = t ^ c4, c6 = t & c4;
  return {ones, twos, c5 ^ c6, c5 & c6};
}

Count count_neighbours(const RowPels& above, const RowPels& current, const RowPels& below) {
  return count_of(above.left, above.middle, above.right, current.left, current.right, below.left, below.middle,
                  below.right);
}

// Pel positions within their byte: even (0, 2, 4, 6) and odd.
constexpr std::uint64_t kEvenPels = 0xAAAAAAAAAAAAAAAAull;
constexpr std::uint64_t kOddPels = 0x5555555555555555ull;

template <FilterMode kMode, typename T>
VELDRA_KERNEL T decide(const CountOf<T>& n, T c, T even, T odd) {
  // The count is at most 8, so n3 alone means exactly 8.
  const T at_least_3 = n.n3 | n.n2 | (n.n1 & n.n0);
  const T at_least_6 = n.n3 | (n.n2 & n.n1);
  if constexpr (kMode == FilterMode::Contrast) {  // S >= 6
    return (c & at_least_3) | (~c & at_least_6);
  } else if constexpr (kMode == FilterMode::Wash) {  // a set pel needs S >= 6, a clear one S >= 7
    const T at_least_7 = n.n3 | (n.n2 & n.n1 & n.n0);
    return (c & at_least_3) | (~c & at_least_7);
  } else if constexpr (kMode == FilterMode::Unstep) {  // S = 5 sets, S = 6 clears
    const T is_3 = ~n.n3 & ~n.n2 & n.n1 & n.n0;
    const T is_5 = ~n.n3 & n.n2 & ~n.n1 & n.n0;
    return (c & ~is_3) | (~c & is_5);
  } else {
    static_assert(kMode == FilterMode::Gray);
    // S <= 2 clear, 3..5 even positions, 6..8 odd positions, S >= 9 set.
    const T middle = at_least_3 & ~at_least_6;
    const T when_set = at_least_6 | (middle & odd) | (~at_least_3 & even);
    const T when_clear = (middle & even) | (at_least_6 & odd);
    return (c & when_set) | (~c & when_clear);
  }
}

// The window filters and EDGE work on the picture's bytes as they lie in
// memory, 32 bytes at a time (four 64-bit words in a vector the compiler
// maps onto the widest registers the path has; 64 bytes on the AVX-512
// path, where three-input logic instructions do most of the adding) and
// then 8 at a time. Inside a
// byte a pel's left neighbour is the next higher bit; across bytes it is
// bit 0 of the byte before, read from a load one byte earlier. Whole-byte
// masks keep the shifts from crossing bytes. Even and odd pel positions
// are the same bits in every byte, so the byte order of the words does not
// matter.
using Wide = std::uint64_t __attribute__((vector_size(32)));
using Wider = std::uint64_t __attribute__((vector_size(64)));

template <typename T>
VELDRA_KERNEL T splat(std::uint64_t v) {
  if constexpr (std::is_same_v<T, std::uint64_t>) {
    return v;
  } else {
    T all{};
    for (std::size_t i = 0; i < sizeof(T) / sizeof(std::uint64_t); ++i) all[i] = v;
    return all;
  }
}

template <typename T>
VELDRA_KERNEL T load_bytes(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Pels of a padded row for the output bytes from j: left neighbours, the
// pels, right neighbours.
template <typename T>
struct Around {
  T left, middle, right;
};
template <typename T>
VELDRA_KERNEL Around<T> around(const std::uint8_t* row, std::size_t j) {
  const T before = load_bytes<T>(row + j), x = load_bytes<T>(row + 1 + j), after = load_bytes<T>(row + 2 + j);
  return {((x >> 1) & splat<T>(0x7F7F7F7F7F7F7F7Full)) | ((before << 7) & splat<T>(0x8080808080808080ull)), x,
          ((x << 1) & splat<T>(0xFEFEFEFEFEFEFEFEull)) | ((after >> 7) & splat<T>(0x0101010101010101ull))};
}

// The window filters go by row sums: the pels of a row of three (left,
// middle, right) added up as two bit planes once for every row, and three
// such sums make a window. Each row's sums serve the three lines whose
// windows it lies in, which saves two thirds of the shifting and adding.
// A row's sums: plane 0 at `sums`, plane 1 `stride` bytes after it.
template <typename T>
VELDRA_KERNEL void row_sum_at(const std::uint8_t* row, std::size_t j, std::uint8_t* sums, std::size_t stride) {
  const Around<T> a = around<T>(row, j);
  T sum, carry;
  full_add(a.left, a.middle, a.right, sum, carry);
  std::memcpy(sums + j, &sum, sizeof sum);
  std::memcpy(sums + stride + j, &carry, sizeof carry);
}

// The total T of the nine pels of each window (0 .. 9) as four bit planes,
// from three rows' sums.
template <typename T>
VELDRA_KERNEL CountOf<T> window_total(const std::uint8_t* above, const std::uint8_t* current,
                                      const std::uint8_t* below, std::size_t stride, std::size_t j) {
  T t0, twos, sum1, fours;
  full_add(load_bytes<T>(above + j), load_bytes<T>(current + j), load_bytes<T>(below + j), t0, twos);
  full_add(load_bytes<T>(above + stride + j), load_bytes<T>(current + stride + j), load_bytes<T>(below + stride + j),
           sum1, fours);
  // T = t0 + 2 (sum1 + twos) + 4 fours.
  const T t1 = sum1 ^ twos, more_fours = sum1 & twos;
  return {t0, t1, fours ^ more_fours, fours & more_fours};
}

// The window from three rows' sums and the pel itself (from the padded
// row of its line), judged by the total T, which counts the pel too: for a
// set pel the neighbour count is T - 1, for a clear one T.
template <FilterMode kMode, typename T>
VELDRA_KERNEL T window_at(const std::uint8_t* above, const std::uint8_t* current, const std::uint8_t* below,
                          std::size_t stride, const std::uint8_t* row, std::size_t j) {
  const T c = load_bytes<T>(row + 1 + j);
  const CountOf<T> t = window_total<T>(above, current, below, stride, j);
  // T is at most 9, so n3 alone means 8 or 9.
  const T at_least_4 = t.n3 | t.n2;
  const T at_least_6 = t.n3 | (t.n2 & t.n1);
  const T at_least_7 = t.n3 | (t.n2 & t.n1 & t.n0);
  if constexpr (kMode == FilterMode::Contrast) {  // S >= 6: n >= 3 when set, n >= 6 when clear
    return (c & at_least_4) | (~c & at_least_6);
  } else if constexpr (kMode == FilterMode::Wash) {  // n >= 3 when set, n >= 7 when clear
    return (c & at_least_4) | (~c & at_least_7);
  } else if constexpr (kMode == FilterMode::Unstep) {  // n = 3 clears a set pel, n = 5 sets a clear one
    const T is_4_or_5 = ~t.n3 & t.n2 & ~t.n1;
    return (c & ~(is_4_or_5 & ~t.n0)) | (~c & is_4_or_5 & t.n0);
  } else {
    static_assert(kMode == FilterMode::Gray);
    // n <= 2 clear, 3..5 even positions, 6..8 odd positions.
    const T even = splat<T>(kEvenPels), odd = splat<T>(kOddPels);
    const T at_least_3 = at_least_4 | (t.n1 & t.n0);
    // A set pel: n = T - 1.
    const T when_set = at_least_7 | (at_least_4 & ~at_least_7 & odd) | (~at_least_4 & even);
    // A clear pel: n = T.
    const T when_clear = (at_least_3 & ~at_least_6 & even) | (at_least_6 & odd);
    return (c & when_set) | (~c & when_clear);
  }
}

template <typename T>
VELDRA_KERNEL T edge_at(const std::uint8_t* current, const std::uint8_t* below, std::size_t j) {
  const T c = load_bytes<T>(current + 1 + j);
  const Around<T> b = around<T>(below, j);
  return (c ^ b.left) | (c ^ b.middle) | (c ^ b.right);
}

// Runs `at` over a line: whole vectors, then words; the last word is
// stored in part. Loads stay inside a padded row: the last vector reads up
// to byte width + 1, the last word up to width + 8.
template <typename V, typename At>
VELDRA_KERNEL void over_line(std::size_t width, std::uint8_t* out, At at) {
  std::size_t j = 0;
  for (; j + sizeof(V) <= width; j += sizeof(V)) {
    const V v = at(V{}, j);
    std::memcpy(out + j, &v, sizeof(V));
  }
  for (; j < width; j += 8) {
    const std::uint64_t v = at(std::uint64_t{}, j);
    std::memcpy(out + j, &v, std::min<std::size_t>(8, width - j));
  }
}

// The sums of a padded row's bytes 0 .. width - 1, in whole words (the
// sums' planes have room up to `stride`, a multiple of 64).
template <typename V>
VELDRA_KERNEL void row_sums(const std::uint8_t* row, std::size_t width, std::uint8_t* sums, std::size_t stride) {
  std::size_t j = 0;
  for (; j + sizeof(V) <= width; j += sizeof(V)) row_sum_at<V>(row, j, sums, stride);
  for (; j < width; j += 8) row_sum_at<std::uint64_t>(row, j, sums, stride);
}

template <typename V>
VELDRA_KERNEL void window_row(FilterMode mode, const std::uint8_t* above, const std::uint8_t* current,
                              const std::uint8_t* below, std::size_t stride, const std::uint8_t* row,
                              std::size_t width, std::uint8_t* out) {
  auto run = [&](auto mode_constant) __attribute__((always_inline)) {
    constexpr FilterMode kMode = decltype(mode_constant)::value;
    over_line<V>(width, out, [&](auto zero, std::size_t j) __attribute__((always_inline)) {
      return window_at<kMode, decltype(zero)>(above, current, below, stride, row, j);
    });
  };
  switch (mode) {
    case FilterMode::Contrast: run(std::integral_constant<FilterMode, FilterMode::Contrast>{}); break;
    case FilterMode::Gray: run(std::integral_constant<FilterMode, FilterMode::Gray>{}); break;
    case FilterMode::Wash: run(std::integral_constant<FilterMode, FilterMode::Wash>{}); break;
    case FilterMode::Unstep: run(std::integral_constant<FilterMode, FilterMode::Unstep>{}); break;
    case FilterMode::Smooth: break;
  }
}

template <typename V>
VELDRA_KERNEL void edge_words(const std::uint8_t* current, const std::uint8_t* below, std::size_t width,
                              std::uint8_t* out) {
  over_line<V>(width, out, [&](auto zero, std::size_t j) __attribute__((always_inline)) {
    return edge_at<decltype(zero)>(current, below, j);
  });
}

// One set of functions per path, each with the whole kernel inlined into
// it for its instruction set.
struct WindowKernels {
  void (*row_sums)(const std::uint8_t* row, std::size_t width, std::uint8_t* sums, std::size_t stride);
  void (*window_row)(FilterMode mode, const std::uint8_t* above, const std::uint8_t* current,
                     const std::uint8_t* below, std::size_t stride, const std::uint8_t* row, std::size_t width,
                     std::uint8_t* out);
  void (*edge_row)(const std::uint8_t* current, const std::uint8_t* below, std::size_t width, std::uint8_t* out);
};

#define VELDRA_WINDOW_KERNELS(attributes, V)                                                                         \
  WindowKernels{                                                                                                     \
      [](const std::uint8_t* row, std::size_t width, std::uint8_t* sums, std::size_t stride) attributes {          \
        row_sums<V>(row, width, sums, stride);                                                                       \
      },                                                                                                             \
      [](FilterMode mode, const std::uint8_t* above, const std::uint8_t* current, const std::uint8_t* below,       \
         std::size_t stride, const std::uint8_t* row, std::size_t width, std::uint8_t* out) attributes {           \
        window_row<V>(mode, above, current, below, stride, row, width, out);                                        \
      },                                                                                                             \
      [](const std::uint8_t* current, const std::uint8_t* below, std::size_t width, std::uint8_t* out) attributes { \
        edge_words<V>(current, below, width, out);                                                                   \
      }}

constexpr WindowKernels kPortableWindows = VELDRA_WINDOW_KERNELS(, Wide);
#if defined(__GNUC__) && defined(__x86_64__) && !defined(VELDRA_NO_CLONES)
#define VELDRA_FILTER_PATHS 1
constexpr WindowKernels kAvx2Windows = VELDRA_WINDOW_KERNELS(__attribute__((target("avx2"))), Wide);
constexpr WindowKernels kAvx512Windows =
    VELDRA_WINDOW_KERNELS(__attribute__((target("avx512f,avx512bw,avx512vl"))), Wider);
#endif
#undef VELDRA_WINDOW_KERNELS

// The kernels of a path; null where this processor or build lacks it.
const WindowKernels* window_kernels(KernelPath path) {
  if (!has_kernel_path(path)) return nullptr;
  switch (path) {
    case KernelPath::Portable: return &kPortableWindows;
#if defined(VELDRA_FILTER_PATHS)
    case KernelPath::Avx2: return &kAvx2Windows;
    case KernelPath::Avx512: return &kAvx512Windows;
#else
    default: return nullptr;
#endif
  }
  return nullptr;
}

// Room for one row's sums: two planes of whole vectors.
std::size_t sums_stride(std::size_t width) { return (width + 63) / 64 * 64; }

// The row sums in a buffer of 6 * stride + 63 bytes, from its first
// 64-byte boundary: the sums are stored and read back in whole vectors,
// and on a boundary none of those splits a cache line.
std::uint8_t* aligned_sums(std::vector<std::uint8_t>& buffer) {
  const auto address = reinterpret_cast<std::uintptr_t>(buffer.data());
  return buffer.data() + ((64 - address % 64) % 64);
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

// The vector path: 32 pels a step, the weights of a step summed up in
// byte lanes. Every 16 pels (two bytes) start again from the phase, so the
// partial sums stay below 10 + 16 * 11 = 186 and fit a byte; the phases come
// from one running total of the weights, whose chain from step to step is a
// single add.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(VELDRA_NO_CLONES)
#define VELDRA_SMOOTH_AVX2 1

// Where a line's weights come from: the sums of the rows above, at and
// below it (see row_sums) and its own padded row.
struct SumsOfRows {
  const std::uint8_t* above;
  const std::uint8_t* current;
  const std::uint8_t* below;
  std::size_t stride;
  const std::uint8_t* row;
};

// The weight S = n + 3c = T + 2c of 64 pels (or a vector of them) as four
// bit planes: S is at most 11, so nothing carries out of bit 3.
template <typename T>
VELDRA_KERNEL void weight_planes(const SumsOfRows& sums, std::size_t j, T (&w)[4]) {
  const T c = load_bytes<T>(sums.row + 1 + j);
  const CountOf<T> t = window_total<T>(sums.above, sums.current, sums.below, sums.stride, j);
  const T k1 = t.n1 & c, k2 = t.n2 & k1;
  w[0] = t.n0;
  w[1] = t.n1 ^ c;
  w[2] = t.n2 ^ k1;
  w[3] = t.n3 ^ k2;
}

// The weight planes of the bytes from..from + length of a line into
// planes[0..3], which have room for 64 bytes more.
constexpr std::size_t kSmoothChunk = 512;
template <typename V>
VELDRA_KERNEL void chunk_weights(const SumsOfRows& sums, std::size_t width, std::size_t from, std::size_t length,
                                 std::uint8_t (&planes)[4][kSmoothChunk + 64]) {
  std::size_t j = from;
  for (; j < from + length && j + sizeof(V) <= width; j += sizeof(V)) {
    V w[4];
    weight_planes<V>(sums, j, w);
    for (int p = 0; p < 4; ++p) std::memcpy(planes[p] + (j - from), &w[p], sizeof(V));
  }
  for (; j < from + length; j += 8) {
    std::uint64_t w[4];
    weight_planes<std::uint64_t>(sums, j, w);
    for (int p = 0; p < 4; ++p) std::memcpy(planes[p] + (j - from), &w[p], 8);
  }
}

// A step's two phases p0 (first 16 pels) and p1 (next 16) in every byte
// lane of their half.
struct PhasePairs {
  alignas(32) std::uint8_t lanes[11 * 11][32];
};
constexpr PhasePairs make_phase_pairs() {
  PhasePairs t{};
  for (int p0 = 0; p0 < 11; ++p0)
    for (int p1 = 0; p1 < 11; ++p1)
      for (int lane = 0; lane < 32; ++lane)
        t.lanes[11 * p0 + p1][lane] = static_cast<std::uint8_t>(lane < 16 ? p0 : p1);
  return t;
}
constexpr PhasePairs kPhasePairs = make_phase_pairs();

VELDRA_KERNEL std::uint32_t mod_11(std::uint32_t v) {
  return v - 11 * static_cast<std::uint32_t>((std::uint64_t{v} * 0xBA2E8BA3u) >> 35);
}

// Four bytes of a plane as 32 byte lanes, all ones where the pel is set.
__attribute__((target("avx2"), always_inline)) inline __m256i spread_pels(const std::uint8_t* plane, __m256i spread,
                                                                          __m256i pel_bit) {
  std::int32_t bytes;
  std::memcpy(&bytes, plane, 4);
  const __m256i pels = _mm256_and_si256(_mm256_shuffle_epi8(_mm256_set1_epi32(bytes), spread), pel_bit);
  return _mm256_cmpeq_epi8(pels, pel_bit);
}

__attribute__((target("avx2"))) void smooth_row_avx2(const SumsOfRows& rows, std::size_t width,
                                                     std::uint8_t* out) {
  // The line goes in chunks, whose weight planes stay in the cache.
  constexpr std::size_t kChunk = kSmoothChunk;
  alignas(32) std::uint8_t planes[4][kChunk + 64];
  // Byte lanes 0-7 of each half take the step's first byte of a plane,
  // lanes 8-15 the next; a lane keeps its own pel (lane k: bit 7 - k).
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1,  //
                                          2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
  const __m256i pel_bit = _mm256_set1_epi64x(0x0102040810204080);
  // Lane k of a byte to lane 7 - k, so that the mask bits come out in the
  // page's order.
  const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,  //
                                           7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  const __m256i low_bytes = _mm256_set1_epi16(0x00FF);
  // (v * 5958) >> 16 is v / 11 for every v up to 186.
  const __m256i eleventh = _mm256_set1_epi16(5958);
  std::uint32_t total = kSmoothStartPhase;
  for (std::size_t from = 0; from < width; from += kChunk) {
    const std::size_t length = std::min(kChunk, width - from);
    chunk_weights<Wide>(rows, width, from, length, planes);
    for (std::size_t g = 0; g < length; g += 4) {
      const __m256i w0 = _mm256_and_si256(spread_pels(planes[0] + g, spread, pel_bit), _mm256_set1_epi8(1));
      const __m256i w1 = _mm256_and_si256(spread_pels(planes[1] + g, spread, pel_bit), _mm256_set1_epi8(2));
      const __m256i w2 = _mm256_and_si256(spread_pels(planes[2] + g, spread, pel_bit), _mm256_set1_epi8(4));
      const __m256i w3 = _mm256_and_si256(spread_pels(planes[3] + g, spread, pel_bit), _mm256_set1_epi8(8));
      __m256i weight = _mm256_or_si256(_mm256_or_si256(w0, w1), _mm256_or_si256(w2, w3));
      // The weights so far at every pel of each half.
      weight = _mm256_add_epi8(weight, _mm256_slli_si256(weight, 1));
      weight = _mm256_add_epi8(weight, _mm256_slli_si256(weight, 2));
      weight = _mm256_add_epi8(weight, _mm256_slli_si256(weight, 4));
      weight = _mm256_add_epi8(weight, _mm256_slli_si256(weight, 8));
      const std::uint32_t first_half = static_cast<std::uint8_t>(_mm256_extract_epi8(weight, 15));
      const std::uint32_t second_half = static_cast<std::uint8_t>(_mm256_extract_epi8(weight, 31));
      const std::uint32_t p0 = mod_11(total);
      total += first_half;
      const std::uint32_t p1 = mod_11(total);
      total += second_half;
      const __m256i sums = _mm256_add_epi8(
          weight, _mm256_load_si256(reinterpret_cast<const __m256i*>(kPhasePairs.lanes[11 * p0 + p1])));
      // How many multiples of 11 each pel has passed; a pel is set where
      // that goes up (the phase alone has passed none).
      const __m256i passed =
          _mm256_or_si256(_mm256_mulhi_epu16(_mm256_and_si256(sums, low_bytes), eleventh),
                          _mm256_slli_epi16(_mm256_mulhi_epu16(_mm256_srli_epi16(sums, 8), eleventh), 8));
      const __m256i same = _mm256_cmpeq_epi8(passed, _mm256_slli_si256(passed, 1));
      const std::uint32_t set = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_shuffle_epi8(same, reverse)));
      if (g + 4 <= length) {
        std::memcpy(out + from + g, &set, 4);
      } else {
        for (std::size_t k = 0; k < length - g; ++k) out[from + g + k] = static_cast<std::uint8_t>(set >> (8 * k));
      }
    }
  }
}

// The same with AVX-512: 64 pels a step, eight runs of 8 (a byte of the
// line each) from their own phases. A step's weights come from the four
// planes in two instructions, lane 8j + b taking the weight of pel b of
// byte j (bit b of its bytes in the planes), so each run lies in one
// 64-bit lane with its first pel in the top byte: the sums along a run go
// by shifts of whole 64-bit lanes, and the pels come out of the byte mask
// in the page's order. A run's sums (at most 10 + 8 * 11 =
// 98) are divided by 11 with one lookup in a table of 128 bytes.

struct Elevenths {
  alignas(64) std::uint8_t bytes[128];       // v / 11
  alignas(64) std::uint8_t remainders[128];  // v % 11
  alignas(64) std::uint8_t lane_numbers[64];
};
constexpr Elevenths make_elevenths() {
  Elevenths t{};
  for (int v = 0; v < 128; ++v) {
    t.bytes[v] = static_cast<std::uint8_t>(v / 11);
    t.remainders[v] = static_cast<std::uint8_t>(v % 11);
  }
  for (int lane = 0; lane < 64; ++lane) t.lane_numbers[lane] = static_cast<std::uint8_t>(lane);
  return t;
}
constexpr Elevenths kElevenths = make_elevenths();

// How a step of the AVX-512 path gathers its weight planes (see there):
// lane 8j + b takes 1 << b, and bytes 4..7 of 64-bit lane j take run j's
// bytes of planes 3..0 from the two interleaved vectors of 128-bit lane L.
struct StepLanes {
  alignas(64) std::uint8_t gather_index[4][64];
  alignas(64) std::uint8_t pel_bits[64];
};
constexpr StepLanes make_step_lanes() {
  StepLanes t{};
  for (int lane = 0; lane < 64; ++lane) {
    const int run = lane / 8, byte = lane % 8;
    t.pel_bits[lane] = static_cast<std::uint8_t>(1u << byte);
    const int plane = 7 - byte;
    for (int l = 0; l < 4; ++l)
      t.gather_index[l][lane] =
          static_cast<std::uint8_t>(plane < 4 ? (plane / 2) * 64 + 16 * l + (plane % 2) * 8 + run : 0);
  }
  return t;
}
constexpr StepLanes kStepLanes = make_step_lanes();

__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512bitalg,gfni"))) void smooth_row_avx512(
    const SumsOfRows& rows, std::size_t width, std::uint8_t* out) {
  // The line goes in blocks of 64 bytes (64 runs, eight steps). A run's
  // whole weight is the pel counts of its byte in the four weight planes,
  // so the 64 runs' phases come straight from the planes, before any step
  // is made, and each step is made once, from its phases, with no sums
  // stored and read back.
  const __m512i elevenths_low = _mm512_load_si512(kElevenths.bytes);
  const __m512i elevenths_high = _mm512_load_si512(kElevenths.bytes + 64);
  const __m512i remainders_low = _mm512_load_si512(kElevenths.remainders);
  const __m512i remainders_high = _mm512_load_si512(kElevenths.remainders + 64);
  // Moving byte lanes k places up, the lowest k lanes cleared.
  const __m512i lane_numbers = _mm512_load_si512(kElevenths.lane_numbers);
  auto up = [&](__m512i v, int k) __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) {
    return _mm512_maskz_permutexvar_epi8(~__mmask64{0} << k,
                                         _mm512_sub_epi8(lane_numbers, _mm512_set1_epi8(static_cast<char>(k))), v);
  };
  // x mod 11 for x up to 21: x - 11 wraps round above x where x < 11.
  const __m512i eleven = _mm512_set1_epi8(11);
  auto mod_11_small = [&](__m512i x) __attribute__((target("avx512f,avx512bw"), always_inline)) {
    return _mm512_min_epu8(x, _mm512_sub_epi8(x, eleven));
  };
  const __m512i run_of_lane = _mm512_srli_epi16(_mm512_and_si512(lane_numbers, _mm512_set1_epi8(0x38)), 3);
  // A step's weights come from its eight bytes of each plane turned
  // round: run j's bytes of planes 0..3 go to bytes 7..4 of 64-bit lane j,
  // whose byte b then takes, as a bit matrix times 1 << b, bit b of each:
  // its pel's weight. The step's plane bytes lie in two vectors (planes 0
  // and 1, planes 2 and 3 interleaved by 64-bit lanes), steps 2L and
  // 2L + 1 in their 128-bit lane L.
  constexpr __mmask64 kPlaneBytes = 0xF0F0F0F0F0F0F0F0ull;
  const __m512i bit_of_pel = _mm512_load_si512(kStepLanes.pel_bits);
  constexpr __mmask64 kFirstPels = 0x8080808080808080ull;
  __m512i base = _mm512_set1_epi8(static_cast<char>(kSmoothStartPhase));  // where the 64 runs start, in every lane
  // A chunk of the line goes in two passes, so that the steps wait on
  // nothing but a short chain of phases: first every block's weight planes
  // and the sums of its runs' weights (no block waits on another), then the
  // blocks' phases and steps.
  constexpr std::size_t kBlocks = kSmoothChunk / 64;
  alignas(64) std::uint8_t block_planes[kBlocks][4][64];
  alignas(64) std::uint8_t block_sums[kBlocks][64];
  for (std::size_t chunk = 0; chunk < width; chunk += kSmoothChunk) {
    const std::size_t blocks = (std::min(kSmoothChunk, width - chunk) + 63) / 64;
    for (std::size_t b = 0; b < blocks; ++b) {
      const std::size_t from = chunk + 64 * b;
      const std::size_t length = std::min<std::size_t>(64, width - from);
      Wider w[4];
      if (length == 64) {
        weight_planes<Wider>(rows, from, w);
      } else {
        // Runs past the line's end weigh nothing; their pels are not stored.
        alignas(64) std::uint8_t planes[4][64] = {};
        for (std::size_t j = 0; j < length; j += 8) {
          std::uint64_t part[4];
          weight_planes<std::uint64_t>(rows, from + j, part);
          for (int p = 0; p < 4; ++p) std::memcpy(planes[p] + j, &part[p], 8);
        }
        for (int p = 0; p < 4; ++p) std::memcpy(&w[p], planes[p], 64);
      }
      __m512i plane[4];
      for (int p = 0; p < 4; ++p) std::memcpy(&plane[p], &w[p], 64);
      // Each run's whole weight: (pels of plane 3) * 8 + ... + pels of plane 0,
      // at most 88.
      __m512i weight = _mm512_popcnt_epi8(plane[3]);
      for (int p = 2; p >= 0; --p)
        weight = _mm512_add_epi8(_mm512_add_epi8(weight, weight), _mm512_popcnt_epi8(plane[p]));
      // The phases of the 64 runs: their weights modulo 11 summed up the
      // lanes, modulo 11 at every step, and the phase before them added. The
      // chain from one 64 runs to the next is an add and a minimum.
      __m512i sum = _mm512_permutex2var_epi8(remainders_low, weight, remainders_high);
#pragma GCC unroll 6
      for (int k = 1; k < 64; k *= 2) sum = mod_11_small(_mm512_add_epi8(sum, up(sum, k)));
      for (int p = 0; p < 4; ++p) _mm512_store_si512(block_planes[b][p], plane[p]);
      _mm512_store_si512(block_sums[b], sum);
    }
    for (std::size_t b = 0; b < blocks; ++b) {
      const std::size_t from = chunk + 64 * b;
      const std::size_t length = std::min<std::size_t>(64, width - from);
      __m512i plane[4];
      for (int p = 0; p < 4; ++p) plane[p] = _mm512_load_si512(block_planes[b][p]);
      const __m512i sum = _mm512_load_si512(block_sums[b]);
      const __m512i phases = mod_11_small(_mm512_add_epi8(up(sum, 1), base));
      base =
          mod_11_small(_mm512_add_epi8(base, _mm512_maskz_permutexvar_epi8(~__mmask64{0}, _mm512_set1_epi8(63), sum)));
      const __m512i even_01 = _mm512_maskz_unpacklo_epi64(0xFF, plane[0], plane[1]),
                    odd_01 = _mm512_maskz_unpackhi_epi64(0xFF, plane[0], plane[1]);
      const __m512i even_23 = _mm512_maskz_unpacklo_epi64(0xFF, plane[2], plane[3]),
                    odd_23 = _mm512_maskz_unpackhi_epi64(0xFF, plane[2], plane[3]);
#pragma GCC unroll 8
      for (std::size_t s = 0; s < 8; ++s) {
        const std::size_t g = 8 * s;
        if (g >= length) break;
        const __m512i index = _mm512_load_si512(kStepLanes.gather_index[s / 2]);
        const __m512i bytes = s % 2 == 0 ? _mm512_maskz_permutex2var_epi8(kPlaneBytes, even_01, index, even_23)
                                         : _mm512_maskz_permutex2var_epi8(kPlaneBytes, odd_01, index, odd_23);
        // The pels' weights, the run's phase added to its first; then the
        // weights so far along each run, from its top byte down: at most
        // 10 + 88.
        __m512i at = _mm512_add_epi8(
            _mm512_gf2p8affine_epi64_epi8(bit_of_pel, bytes, 0),
            _mm512_maskz_permutexvar_epi8(
                kFirstPels, _mm512_add_epi8(run_of_lane, _mm512_set1_epi8(static_cast<char>(g))), phases));
        at = _mm512_add_epi8(at, _mm512_maskz_srli_epi64(0xFF, at, 8));
        at = _mm512_add_epi8(at, _mm512_maskz_srli_epi64(0xFF, at, 16));
        at = _mm512_add_epi8(at, _mm512_maskz_srli_epi64(0xFF, at, 32));
        // How many multiples of 11 each pel has passed; a pel is set where
        // that goes up from the pel before it (the phase alone has passed
        // none).
        const __m512i passed = _mm512_permutex2var_epi8(elevenths_low, at, elevenths_high);
        const __mmask64 set = _mm512_cmpneq_epi8_mask(passed, _mm512_maskz_srli_epi64(0xFF, passed, 8));
        const std::uint64_t bits = _cvtmask64_u64(set);
        if (g + 8 <= length) {
          // The output is a byte row with no alignment; x86 stores the
          // mask's low byte first, as the loop below does.
          std::memcpy(out + from + g, &bits, sizeof bits);
        } else {
          for (std::size_t k = 0; k < length - g; ++k) out[from + g + k] = static_cast<std::uint8_t>(bits >> (8 * k));
        }
      }
    }
  }
}

bool have_smooth_avx512() {
  static const bool have = has_kernel_path(KernelPath::Avx512) && __builtin_cpu_supports("avx512vbmi") &&
                           __builtin_cpu_supports("avx512bitalg") && __builtin_cpu_supports("gfni");
  return have;
}

// SMOOTH by a vector path from the rows' sums.
void smooth_from_sums(KernelPath path, const SumsOfRows& sums, std::size_t width, std::uint8_t* out) {
  if (path == KernelPath::Avx512) {
    smooth_row_avx512(sums, width, out);
  } else {
    smooth_row_avx2(sums, width, out);
  }
}
#endif

}  // namespace

bool smooth_row_by(SmoothPath path, const std::uint8_t* above, const std::uint8_t* current,
                   const std::uint8_t* below, std::size_t width, std::uint8_t* out) {
  switch (path) {
    case SmoothPath::Portable: {
      std::int32_t phase = kSmoothStartPhase;
      for (std::size_t i = 0; i < width; i += 8) {
        const std::size_t bytes = std::min<std::size_t>(8, width - i);
        const RowPels a = row_pels(above, i), c = row_pels(current, i), b = row_pels(below, i);
        store_pels(smooth(count_neighbours(a, c, b), c.middle, bytes, phase), out + i, bytes);
      }
      return true;
    }
    case SmoothPath::Avx2:
    case SmoothPath::Avx512: {
#ifdef VELDRA_SMOOTH_AVX2
      const WindowKernels* kernels = window_kernels(path);
      if (!kernels || (path == KernelPath::Avx512 && !have_smooth_avx512())) return false;
      const std::size_t stride = sums_stride(width);
      std::vector<std::uint8_t> buffer(6 * stride + 63);
      std::uint8_t* sums = aligned_sums(buffer);
      kernels->row_sums(above, width, sums, stride);
      kernels->row_sums(current, width, sums + 2 * stride, stride);
      kernels->row_sums(below, width, sums + 4 * stride, stride);
      smooth_from_sums(path, {sums, sums + 2 * stride, sums + 4 * stride, stride, current}, width, out);
      return true;
#else
      return false;
#endif
    }
  }
  return false;
}

bool filter_row_by(KernelPath path, FilterMode mode, const std::uint8_t* above, const std::uint8_t* current,
                   const std::uint8_t* below, std::size_t width, std::uint8_t* out) {
  if (mode == FilterMode::Smooth) return smooth_row_by(path, above, current, below, width, out);
  const WindowKernels* kernels = window_kernels(path);
  if (!kernels) return false;
  const std::size_t stride = sums_stride(width);
  std::vector<std::uint8_t> sums(6 * stride);
  kernels->row_sums(above, width, sums.data(), stride);
  kernels->row_sums(current, width, sums.data() + 2 * stride, stride);
  kernels->row_sums(below, width, sums.data() + 4 * stride, stride);
  kernels->window_row(mode, sums.data(), sums.data() + 2 * stride, sums.data() + 4 * stride, stride, current, width,
                      out);
  return true;
}

bool edge_row_by(KernelPath path, const std::uint8_t* current, const std::uint8_t* below, std::size_t width,
                 std::uint8_t* out) {
  const WindowKernels* kernels = window_kernels(path);
  if (!kernels) return false;
  kernels->edge_row(current, below, width, out);
  return true;
}

void filter_row(FilterMode mode, const std::uint8_t* above, const std::uint8_t* current,
                const std::uint8_t* below, std::size_t width, std::uint8_t* out) {
  if (mode == FilterMode::Smooth) {
    static const SmoothPath fastest = [] {
      for (SmoothPath path : {SmoothPath::Avx512, SmoothPath::Avx2}) {
        std::uint8_t row[core::padded_row_bytes(1)] = {}, byte = 0;
        if (smooth_row_by(path, row, row, row, 1, &byte)) return path;
      }
      return SmoothPath::Portable;
    }();
    smooth_row_by(fastest, above, current, below, width, out);
    return;
  }
  filter_row_by(fastest_kernel_path(), mode, above, current, below, width, out);
}

void edge_row(const std::uint8_t* current, const std::uint8_t* below, std::size_t width, std::uint8_t* out) {
  edge_row_by(fastest_kernel_path(), current, below, width, out);
}

namespace {

// The window filters over a range: each line's padded row and row sums are
// made once, when the line is first the one below, and serve three lines.
// line(above, current, below, stride, row, out) filters one line.
template <typename Line>
void by_row_sums(core::PageStore& page, const Range& r, const WindowKernels& kernels, LineProgress& progress,
                 Line line) {
  const std::size_t w = r.width_bytes;
  const std::size_t row_bytes = core::padded_row_bytes(w), stride = sums_stride(w);
  std::vector<std::uint8_t> rows(2 * row_bytes), sums(6 * stride + 63);
  std::uint8_t* current = rows.data();
  std::uint8_t* below = current + row_bytes;
  std::uint8_t* sums_above = aligned_sums(sums);
  std::uint8_t* sums_current = sums_above + 2 * stride;
  std::uint8_t* sums_below = sums_current + 2 * stride;
  // The line above the range only lends its sums.
  core::read_padded_row(page, static_cast<std::int64_t>(r.top_line) - 1, r.left_byte, r.width_bytes, below);
  kernels.row_sums(below, w, sums_above, stride);
  core::read_padded_row(page, r.top_line, r.left_byte, r.width_bytes, current);
  kernels.row_sums(current, w, sums_current, stride);
  for (std::uint32_t y = r.top_line; y < r.top_line + r.height_lines; ++y) {
    core::read_padded_row(page, static_cast<std::int64_t>(y) + 1, r.left_byte, r.width_bytes, below);
    kernels.row_sums(below, w, sums_below, stride);
    line(sums_above, sums_current, sums_below, stride, current, page.line(core::kWriteCursor, y) + r.left_byte);
    std::swap(sums_above, sums_current);  // above <- current
    std::swap(sums_current, sums_below);  // current <- below; below takes the oldest
    std::swap(current, below);
    progress.line();
  }
}

}  // namespace

void filter_range(core::PageStore& page, const Range& range, FilterMode mode, LineProgress& progress) {
  const Range r = core::clip_to_page(page, range);
  if (core::is_empty(r)) return;
  const KernelPath path = fastest_kernel_path();
  const WindowKernels& kernels = *window_kernels(path);
  const std::size_t w = r.width_bytes;
  if (mode != FilterMode::Smooth) {
    by_row_sums(page, r, kernels, progress,
                [&](const std::uint8_t* above, const std::uint8_t* current, const std::uint8_t* below,
                    std::size_t stride, const std::uint8_t* row, std::uint8_t* out) {
                  kernels.window_row(mode, above, current, below, stride, row, w, out);
                });
    return;
  }
#ifdef VELDRA_SMOOTH_AVX2
  if (path != KernelPath::Portable) {
    const KernelPath smooth_path = path == KernelPath::Avx512 && !have_smooth_avx512() ? KernelPath::Avx2 : path;
    by_row_sums(page, r, kernels, progress,
                [&](const std::uint8_t* above, const std::uint8_t* current, const std::uint8_t* below,
                    std::size_t stride, const std::uint8_t* row, std::uint8_t* out) {
                  smooth_from_sums(smooth_path, {above, current, below, stride, row}, w, out);
                });
    return;
  }
#endif
  // The portable SMOOTH goes from the padded rows themselves.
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
    smooth_row_by(KernelPath::Portable, above, current, below, w, page.line(core::kWriteCursor, y) + r.left_byte);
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
