#include "imageops/line_kernels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__) && !defined(VELDRA_NO_CLONES)
#include <immintrin.h>
#define VELDRA_AVX2_TRANSPOSE 1
#endif

namespace veldra::imageops {

namespace {

constexpr std::array<std::uint8_t, 256> make_reversed() {
  std::array<std::uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    int r = 0;
    for (int i = 0; i < 8; ++i)
      if (b & (1 << i)) r |= 0x80 >> i;
    t[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(r);
  }
  return t;
}

// Bits 7, 5, 3 and 1 of a byte (the first pel of each pair) as a nibble.
constexpr std::array<std::uint8_t, 256> make_pair_firsts() {
  std::array<std::uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b)
    t[static_cast<std::size_t>(b)] =
        static_cast<std::uint8_t>(((b >> 4) & 8) | ((b >> 3) & 4) | ((b >> 2) & 2) | ((b >> 1) & 1));
  return t;
}

// Each pel of a byte twice, as a 16-bit word (the left byte in the top half).
constexpr std::array<std::uint16_t, 256> make_doubled() {
  std::array<std::uint16_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    int d = 0;
    for (int i = 0; i < 8; ++i)
      if (b & (1 << i)) d |= 3 << (2 * i);
    t[static_cast<std::size_t>(b)] = static_cast<std::uint16_t>(d);
  }
  return t;
}

constexpr auto kReversed = make_reversed();
constexpr auto kPairFirsts = make_pair_firsts();
constexpr auto kDoubled = make_doubled();

}  // namespace

std::uint8_t reverse_pels(std::uint8_t byte) { return kReversed[byte]; }

namespace {

// The 64 pels of eight bytes in the opposite order: the bytes swapped end
// for end and the bits of each byte reversed.
inline std::uint64_t reverse_word(std::uint64_t x) {
  x = __builtin_bswap64(x);
  x = ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
  x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
  return ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((x & 0x0F0F0F0F0F0F0F0Full) << 4);
}

inline std::uint64_t load_word(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline void store_word(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, 8); }

// Eight bytes, the first one topmost.
inline std::uint64_t load_be(const std::uint8_t* p) {
  std::uint64_t v = load_word(p);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

inline void store_be(std::uint8_t* p, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  store_word(p, v);
}

}  // namespace

namespace {

// Loads and stores of eight bytes with the first byte in the low bits,
// whatever the machine's byte order.
inline std::uint64_t load_le(const std::uint8_t* p) {
  std::uint64_t v = load_word(p);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

inline void store_le(std::uint8_t* p, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  store_word(p, v);
}

// The mirror from both ends at once, eight bytes from each end a step while
// the two do not meet (the byte order of the words does not matter to
// reverse_word's result being stored where the other came from), then a
// byte at a time. `i` and `j` are where the untouched middle begins and
// ends, so a vector path can do the outer part and leave the rest here.
void mirror_middle(std::uint8_t* bytes, std::size_t i, std::size_t j) {
  while (j - i >= 16) {
    j -= 8;
    const std::uint64_t a = load_word(bytes + i), b = load_word(bytes + j);
    store_word(bytes + i, reverse_word(b));
    store_word(bytes + j, reverse_word(a));
    i += 8;
  }
  while (j - i >= 2) {
    --j;
    const std::uint8_t a = bytes[i];
    bytes[i] = kReversed[bytes[j]];
    bytes[j] = kReversed[a];
    ++i;
  }
  if (j - i == 1) bytes[i] = kReversed[bytes[i]];
}

// Halving eight bytes at a time: the first pel of every pair (bits 7, 5, 3
// and 1 of each byte) is gathered into the byte's top nibble in two steps,
// then the nibbles of each byte pair are joined and the four results packed
// together. Output byte k reads input bytes 2k and 2k + 1 and the output
// runs behind the input, so the work can be done in place from the left.
inline std::uint32_t halve_word(std::uint64_t x) {
  x &= 0xAAAAAAAAAAAAAAAAull;
  x = (x | x << 1) & 0xCCCCCCCCCCCCCCCCull;
  x = (x | x << 2) & 0xF0F0F0F0F0F0F0F0ull;
  // Byte 2k's nibble is already at bits 4-7 of its 16-bit lane; byte
  // 2k + 1's comes down from bits 12-15.
  x = (x | x >> 12) & 0x00FF00FF00FF00FFull;
  x = (x | x >> 8) & 0x0000FFFF0000FFFFull;
  return static_cast<std::uint32_t>(x | x >> 16);
}

void halve_tail(const std::uint8_t* in, std::size_t from, std::size_t width, std::uint8_t* out) {
  std::size_t k = from;
  for (; 2 * k + 16 <= width; k += 8) {
    // Both loads come before the store, which overwrites at most the bytes
    // just loaded.
    const std::uint64_t first = halve_word(load_le(in + 2 * k)), second = halve_word(load_le(in + 2 * k + 8));
    store_le(out + k, first | second << 32);
  }
  for (; k < width / 2; ++k)
    out[k] = static_cast<std::uint8_t>(kPairFirsts[in[2 * k]] << 4 | kPairFirsts[in[2 * k + 1]]);
}

#if defined(__GNUC__) && defined(__x86_64__) && !defined(VELDRA_NO_CLONES)
#define VELDRA_X86_PATHS 1

// Each byte's bits in the opposite order: the two nibbles looked up in
// 16-entry tables, each giving the other half of the reversed byte.
__attribute__((target("avx2"), always_inline)) inline __m256i reverse_bits_avx2(__m256i v) {
  const __m256i low_reversed = _mm256_setr_epi8(0x00, 0x08, 0x04, 0x0C, 0x02, 0x0A, 0x06, 0x0E, 0x01, 0x09, 0x05, 0x0D,
                                                0x03, 0x0B, 0x07, 0x0F, 0x00, 0x08, 0x04, 0x0C, 0x02, 0x0A, 0x06, 0x0E,
                                                0x01, 0x09, 0x05, 0x0D, 0x03, 0x0B, 0x07, 0x0F);
  const __m256i high_reversed = _mm256_slli_epi16(low_reversed, 4);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  return _mm256_or_si256(_mm256_shuffle_epi8(high_reversed, _mm256_and_si256(v, nibble)),
                         _mm256_shuffle_epi8(low_reversed, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
}

// 32 bytes in the opposite order, each with its pels reversed.
__attribute__((target("avx2"), always_inline)) inline __m256i reverse_pels_avx2(__m256i v) {
  const __m256i backwards = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,  //
                                             15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(reverse_bits_avx2(v), backwards), 0x4E);
}

__attribute__((target("avx2"))) void mirror_avx2(std::uint8_t* bytes, std::size_t width) {
  std::size_t i = 0, j = width;
  while (j - i >= 64) {
    j -= 32;
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + j));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + i), reverse_pels_avx2(b));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + j), reverse_pels_avx2(a));
    i += 32;
  }
  mirror_middle(bytes, i, j);
}

// halve_word on 64 bytes: the same steps in 16-bit lanes, and the low byte
// of every lane packed together.
__attribute__((target("avx2"))) void halve_avx2(const std::uint8_t* in, std::size_t width, std::uint8_t* out) {
  auto firsts = [](__m256i x) __attribute__((target("avx2"), always_inline)) {
    x = _mm256_and_si256(x, _mm256_set1_epi8(static_cast<char>(0xAA)));
    x = _mm256_and_si256(_mm256_or_si256(x, _mm256_slli_epi16(x, 1)), _mm256_set1_epi8(static_cast<char>(0xCC)));
    x = _mm256_and_si256(_mm256_or_si256(x, _mm256_slli_epi16(x, 2)), _mm256_set1_epi8(static_cast<char>(0xF0)));
    return _mm256_and_si256(_mm256_or_si256(x, _mm256_srli_epi16(x, 12)), _mm256_set1_epi16(0x00FF));
  };
  std::size_t k = 0;
  for (; 2 * k + 64 <= width; k += 32) {
    const __m256i a = firsts(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 2 * k)));
    const __m256i b = firsts(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 2 * k + 32)));
    // The pack works within each 128-bit half; the quarters are put back in
    // order.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                        _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
  }
  halve_tail(in, k, width, out);
}
#endif

}  // namespace

KernelPath fastest_kernel_path() {
#if defined(VELDRA_X86_PATHS)
  static const KernelPath fastest = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")
                                        ? KernelPath::Avx512
                                        : __builtin_cpu_supports("avx2") ? KernelPath::Avx2 : KernelPath::Portable;
  return fastest;
#else
  return KernelPath::Portable;
#endif
}

bool has_kernel_path(KernelPath path) {
  switch (path) {
    case KernelPath::Portable: return true;
    case KernelPath::Avx2: return fastest_kernel_path() != KernelPath::Portable;
    case KernelPath::Avx512: return fastest_kernel_path() == KernelPath::Avx512;
  }
  return false;
}

bool mirror_bytes_by(KernelPath path, std::uint8_t* bytes, std::size_t width) {
  if (!has_kernel_path(path)) return false;
  switch (path) {
    case KernelPath::Portable: mirror_middle(bytes, 0, width); return true;
#if defined(VELDRA_X86_PATHS)
    case KernelPath::Avx2: mirror_avx2(bytes, width); return true;
#endif
    default: return false;
  }
}

void mirror_bytes(std::uint8_t* bytes, std::size_t width) {
  if (!mirror_bytes_by(KernelPath::Avx2, bytes, width)) mirror_middle(bytes, 0, width);
}

bool halve_bytes_by(KernelPath path, const std::uint8_t* in, std::size_t width, std::uint8_t* out) {
  if (!has_kernel_path(path)) return false;
  switch (path) {
    case KernelPath::Portable: halve_tail(in, 0, width, out); return true;
#if defined(VELDRA_X86_PATHS)
    case KernelPath::Avx2: halve_avx2(in, width, out); return true;
#endif
    default: return false;
  }
}

void halve_bytes(const std::uint8_t* in, std::size_t width, std::uint8_t* out) {
  if (!halve_bytes_by(KernelPath::Avx2, in, width, out)) halve_tail(in, 0, width, out);
}

void swap_bytes(std::uint8_t* a, std::uint8_t* b, std::size_t width) {
  // Through a buffer in the first-level cache, with the C library's copies,
  // which use the widest moves the processor has.
  constexpr std::size_t kHeld = 4096;
  std::uint8_t held[kHeld];
  for (std::size_t i = 0; i < width; i += kHeld) {
    const std::size_t n = std::min(kHeld, width - i);
    std::memcpy(held, a + i, n);
    std::memcpy(a + i, b + i, n);
    std::memcpy(b + i, held, n);
  }
}

namespace {

void double_head(const std::uint8_t* in, std::size_t width, std::uint8_t* out) {
  for (std::size_t k = width; k-- > 0;) {
    const std::uint16_t d = kDoubled[in[k]];
    out[2 * k + 1] = static_cast<std::uint8_t>(d);
    out[2 * k] = static_cast<std::uint8_t>(d >> 8);
  }
}

#if defined(VELDRA_X86_PATHS)
// Each nibble doubled into a byte by a 16-entry table, the two bytes of
// every input byte interleaved, 32 input bytes a step from the right end
// (so that the line can be doubled in place: a step's input is loaded
// before its output, which lies at or right of it, is stored).
__attribute__((target("avx2"))) void double_avx2(const std::uint8_t* in, std::size_t width, std::uint8_t* out) {
  const __m256i doubled = _mm256_setr_epi8(0x00, 0x03, 0x0C, 0x0F, 0x30, 0x33, 0x3C, 0x3F, static_cast<char>(0xC0),
                                           static_cast<char>(0xC3), static_cast<char>(0xCC), static_cast<char>(0xCF),
                                           static_cast<char>(0xF0), static_cast<char>(0xF3), static_cast<char>(0xFC),
                                           static_cast<char>(0xFF), 0x00, 0x03, 0x0C, 0x0F, 0x30, 0x33, 0x3C, 0x3F,
                                           static_cast<char>(0xC0), static_cast<char>(0xC3), static_cast<char>(0xCC),
                                           static_cast<char>(0xCF), static_cast<char>(0xF0), static_cast<char>(0xF3),
                                           static_cast<char>(0xFC), static_cast<char>(0xFF));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  std::size_t k = width;
  while (k >= 32) {
    k -= 32;
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + k));
    const __m256i high = _mm256_shuffle_epi8(doubled, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
    const __m256i low = _mm256_shuffle_epi8(doubled, _mm256_and_si256(v, nibble));
    // Unpacking works within 128-bit halves: the quarters are put in order.
    const __m256i first = _mm256_unpacklo_epi8(high, low), second = _mm256_unpackhi_epi8(high, low);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * k), _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * k + 32), _mm256_permute2x128_si256(first, second, 0x31));
  }
  double_head(in, k, out);
}
#endif

}  // namespace

bool double_bytes_by(KernelPath path, const std::uint8_t* in, std::size_t width, std::uint8_t* out) {
  if (!has_kernel_path(path)) return false;
  switch (path) {
    case KernelPath::Portable: double_head(in, width, out); return true;
#if defined(VELDRA_X86_PATHS)
    case KernelPath::Avx2: double_avx2(in, width, out); return true;
#endif
    default: return false;
  }
}

void double_bytes(const std::uint8_t* in, std::size_t width, std::uint8_t* out) {
  if (!double_bytes_by(KernelPath::Avx2, in, width, out)) double_head(in, width, out);
}

void shift_pels_right(std::uint8_t* line, std::size_t line_bytes, std::size_t left, std::size_t width,
                      std::uint64_t shift, std::uint8_t* scratch) {
  if (shift == 0 || width == 0 || left >= line_bytes) return;
  const std::uint64_t first_pel = static_cast<std::uint64_t>(left) * 8 + shift;
  if (first_pel >= static_cast<std::uint64_t>(line_bytes) * 8) return;
  // The part as it was, with a clear byte on either side for the pels
  // shifted in at the ends (they are masked off again below).
  scratch[0] = 0;
  std::memcpy(scratch + 1, line + left, width);
  scratch[width + 1] = 0;
  const std::size_t bytes = static_cast<std::size_t>(shift / 8);
  const unsigned bits = static_cast<unsigned>(shift % 8);
  const std::size_t first = left + bytes;
  const std::uint64_t end_wanted = static_cast<std::uint64_t>(left) + width + bytes + (bits ? 1 : 0);
  const std::size_t end = static_cast<std::size_t>(end_wanted < line_bytes ? end_wanted : line_bytes);
  if (bits == 0) {
    std::memcpy(line + first, scratch + 1, end - first);
    return;
  }
  // Byte j of the line takes the low pels of part byte k - 1 and the high
  // pels of part byte k, k counted from 1 in the scratch copy. The two
  // bytes at the part's ends keep some of their pels; eight bytes at a time
  // between them.
  const std::size_t last_kept = left + width + bytes;  // may lie past `end`
  std::size_t j = first;
  if (j < end) {
    const std::uint8_t value = static_cast<std::uint8_t>(scratch[0] << (8 - bits) | scratch[1] >> bits);
    std::uint8_t keep = static_cast<std::uint8_t>(0xFF00 >> bits);
    if (j == last_kept) keep = static_cast<std::uint8_t>(keep | (0xFF >> bits));
    line[j] = static_cast<std::uint8_t>((line[j] & keep) | (value & ~keep));
    ++j;
  }
  // Reads scratch bytes k - 1 .. k + 7, all inside its width + 2 bytes.
  while (j + 8 <= end && j + 8 <= last_kept && j - first + 8 <= width + 1) {
    const std::size_t k = j - first + 1;
    store_be(line + j, load_be(scratch + k - 1) << (8 - bits) | scratch[k + 7] >> bits);
    j += 8;
  }
  for (; j < end; ++j) {
    const std::size_t k = j - first + 1;
    std::uint8_t value = static_cast<std::uint8_t>(scratch[k - 1] << (8 - bits) | scratch[k] >> bits);
    std::uint8_t keep = 0;
    if (j == first) keep = static_cast<std::uint8_t>(keep | (0xFF00 >> bits));        // left of the part's start
    if (j == left + width + bytes) keep = static_cast<std::uint8_t>(keep | (0xFF >> bits));  // past its end
    line[j] = static_cast<std::uint8_t>((line[j] & keep) | (value & ~keep));
  }
}

void transpose_block(const std::uint8_t* in, std::size_t in_stride, std::uint8_t* out, std::size_t out_stride) {
  std::uint64_t x = 0;
  for (int r = 0; r < 8; ++r) x = x << 8 | in[static_cast<std::size_t>(r) * in_stride];
  // Three rounds of swapping ever larger sub-blocks across the diagonal.
  std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
  x ^= t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
  x ^= t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
  x ^= t ^ (t << 28);
  for (int r = 7; r >= 0; --r) {
    out[static_cast<std::size_t>(r) * out_stride] = static_cast<std::uint8_t>(x);
    x >>= 8;
  }
}

namespace {

#if defined(__SSE2__)
// A square of 16 lines by 16 byte columns: the 16 x 16 bytes are turned
// round in four rounds of interleaving, which gives each byte column as one
// vector of its 16 lines; then the top bit of every byte of that vector is
// one output byte pair, and doubling the bytes brings up the next pel.
void transpose_16x16(const std::uint8_t* in, std::size_t in_stride, std::uint8_t* out, std::size_t out_stride) {
  __m128i a[16], b[16];
  // Vector byte p holds line 7 - p (or 23 - p for the second strip): the
  // byte mask then has each strip's first line in its top bit.
  for (int p = 0; p < 16; ++p)
    a[p] = _mm_loadu_si128(
        reinterpret_cast<const __m128i*>(in + static_cast<std::size_t>(p < 8 ? 7 - p : 23 - p) * in_stride));
  // b[2i + h]: vector bytes 2i, 2i + 1 of columns 8h .. 8h + 7.
  for (int i = 0; i < 8; ++i) {
    b[2 * i] = _mm_unpacklo_epi8(a[2 * i], a[2 * i + 1]);
    b[2 * i + 1] = _mm_unpackhi_epi8(a[2 * i], a[2 * i + 1]);
  }
  // a[4i + q]: vector bytes 4i .. 4i + 3 of columns 4q .. 4q + 3.
  for (int i = 0; i < 4; ++i)
    for (int h = 0; h < 2; ++h) {
      a[4 * i + 2 * h] = _mm_unpacklo_epi16(b[4 * i + h], b[4 * i + 2 + h]);
      a[4 * i + 2 * h + 1] = _mm_unpackhi_epi16(b[4 * i + h], b[4 * i + 2 + h]);
    }
  // b[8i + m]: vector bytes 8i .. 8i + 7 of columns 2m, 2m + 1.
  for (int i = 0; i < 2; ++i)
    for (int q = 0; q < 4; ++q) {
      b[8 * i + 2 * q] = _mm_unpacklo_epi32(a[8 * i + q], a[8 * i + 4 + q]);
      b[8 * i + 2 * q + 1] = _mm_unpackhi_epi32(a[8 * i + q], a[8 * i + 4 + q]);
    }
  // a[c]: all 16 vector bytes of column c.
  for (int m = 0; m < 8; ++m) {
    a[2 * m] = _mm_unpacklo_epi64(b[m], b[8 + m]);
    a[2 * m + 1] = _mm_unpackhi_epi64(b[m], b[8 + m]);
  }
  for (int c = 0; c < 16; ++c) {
    __m128i x = a[c];
    for (int k = 0; k < 8; ++k) {
      const auto pair = static_cast<std::uint16_t>(_mm_movemask_epi8(x));
      std::memcpy(out + static_cast<std::size_t>(8 * c + k) * out_stride, &pair, 2);
      x = _mm_add_epi8(x, x);
    }
  }
}
#endif

#if defined(VELDRA_AVX2_TRANSPOSE)
// As transpose_16x16 for 32 lines: the two halves of each vector hold
// lines 0 .. 15 and 16 .. 31 of the same 16 byte columns, so that one byte
// mask gives four output bytes.
__attribute__((target("avx2"))) void transpose_32x16(const std::uint8_t* in, std::size_t in_stride,
                                                     std::uint8_t* out, std::size_t out_stride) {
  __m256i a[16], b[16];
  for (int p = 0; p < 16; ++p) {
    const std::uint8_t* line = in + static_cast<std::size_t>(p < 8 ? 7 - p : 23 - p) * in_stride;
    a[p] = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 16 * in_stride)), 1);
  }
  for (int i = 0; i < 8; ++i) {
    b[2 * i] = _mm256_unpacklo_epi8(a[2 * i], a[2 * i + 1]);
    b[2 * i + 1] = _mm256_unpackhi_epi8(a[2 * i], a[2 * i + 1]);
  }
  for (int i = 0; i < 4; ++i)
    for (int h = 0; h < 2; ++h) {
      a[4 * i + 2 * h] = _mm256_unpacklo_epi16(b[4 * i + h], b[4 * i + 2 + h]);
      a[4 * i + 2 * h + 1] = _mm256_unpackhi_epi16(b[4 * i + h], b[4 * i + 2 + h]);
    }
  for (int i = 0; i < 2; ++i)
    for (int q = 0; q < 4; ++q) {
      b[8 * i + 2 * q] = _mm256_unpacklo_epi32(a[8 * i + q], a[8 * i + 4 + q]);
      b[8 * i + 2 * q + 1] = _mm256_unpackhi_epi32(a[8 * i + q], a[8 * i + 4 + q]);
    }
  for (int m = 0; m < 8; ++m) {
    a[2 * m] = _mm256_unpacklo_epi64(b[m], b[8 + m]);
    a[2 * m + 1] = _mm256_unpackhi_epi64(b[m], b[8 + m]);
  }
  for (int c = 0; c < 16; ++c) {
    __m256i x = a[c];
    for (int k = 0; k < 8; ++k) {
      const auto four = static_cast<std::uint32_t>(_mm256_movemask_epi8(x));
      std::memcpy(out + static_cast<std::size_t>(8 * c + k) * out_stride, &four, 4);
      x = _mm256_add_epi8(x, x);
    }
  }
}

// As transpose_32x16 for 64 lines: the four 128-bit quarters of each
// vector hold lines 0 .. 15, 16 .. 31, 32 .. 47 and 48 .. 63, and one byte
// mask gives eight output bytes.
__attribute__((target("avx512f,avx512bw"))) void transpose_64x16(const std::uint8_t* in, std::size_t in_stride,
                                                                 std::uint8_t* out, std::size_t out_stride) {
  __m512i a[16], b[16];
  for (int p = 0; p < 16; ++p) {
    const std::uint8_t* line = in + static_cast<std::size_t>(p < 8 ? 7 - p : 23 - p) * in_stride;
    __m512i v = _mm512_zextsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line)));
    v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 16 * in_stride)), 1);
    v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 32 * in_stride)), 2);
    a[p] = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 48 * in_stride)), 3);
  }
  for (int i = 0; i < 8; ++i) {
    b[2 * i] = _mm512_unpacklo_epi8(a[2 * i], a[2 * i + 1]);
    b[2 * i + 1] = _mm512_unpackhi_epi8(a[2 * i], a[2 * i + 1]);
  }
  for (int i = 0; i < 4; ++i)
    for (int h = 0; h < 2; ++h) {
      a[4 * i + 2 * h] = _mm512_unpacklo_epi16(b[4 * i + h], b[4 * i + 2 + h]);
      a[4 * i + 2 * h + 1] = _mm512_unpackhi_epi16(b[4 * i + h], b[4 * i + 2 + h]);
    }
  for (int i = 0; i < 2; ++i)
    for (int q = 0; q < 4; ++q) {
      b[8 * i + 2 * q] = _mm512_maskz_unpacklo_epi32(0xFFFF, a[8 * i + q], a[8 * i + 4 + q]);
      b[8 * i + 2 * q + 1] = _mm512_maskz_unpackhi_epi32(0xFFFF, a[8 * i + q], a[8 * i + 4 + q]);
    }
  for (int m = 0; m < 8; ++m) {
    a[2 * m] = _mm512_maskz_unpacklo_epi64(0xFF, b[m], b[8 + m]);
    a[2 * m + 1] = _mm512_maskz_unpackhi_epi64(0xFF, b[m], b[8 + m]);
  }
  for (int c = 0; c < 16; ++c) {
    __m512i x = a[c];
    for (int k = 0; k < 8; ++k) {
      const std::uint64_t eight = _cvtmask64_u64(_mm512_movepi8_mask(x));
      std::memcpy(out + static_cast<std::size_t>(8 * c + k) * out_stride, &eight, 8);
      x = _mm512_add_epi8(x, x);
    }
  }
}
#endif

}  // namespace

bool transpose_strips_by(KernelPath path, const std::uint8_t* in, std::size_t in_stride, std::size_t strips,
                         std::size_t bytes, std::uint8_t* out, std::size_t out_stride) {
  if (!has_kernel_path(path)) return false;
  std::size_t s = 0;
#if defined(VELDRA_AVX2_TRANSPOSE)
  if (path == KernelPath::Avx512)
    for (; s + 8 <= strips; s += 8)
      for (std::size_t c = 0; c + 16 <= bytes; c += 16)
        transpose_64x16(in + 8 * s * in_stride + c, in_stride, out + 8 * c * out_stride + s, out_stride);
  if (path != KernelPath::Portable)
    for (; s + 4 <= strips; s += 4)
      for (std::size_t c = 0; c + 16 <= bytes; c += 16)
        transpose_32x16(in + 8 * s * in_stride + c, in_stride, out + 8 * c * out_stride + s, out_stride);
#endif
#if defined(__SSE2__)
  // Squares of two strips by 16 bytes; the strip and the columns left over
  // go block by block below.
  if (path != KernelPath::Portable)
    for (; s + 2 <= strips; s += 2)
      for (std::size_t c = 0; c + 16 <= bytes; c += 16)
        transpose_16x16(in + 8 * s * in_stride + c, in_stride, out + 8 * c * out_stride + s, out_stride);
  const std::size_t c = bytes / 16 * 16;
  for (std::size_t t = 0; t < s; ++t)
    for (std::size_t d = c; d < bytes; ++d)
      transpose_block(in + 8 * t * in_stride + d, in_stride, out + 8 * d * out_stride + t, out_stride);
#endif
  for (; s < strips; ++s)
    for (std::size_t d = 0; d < bytes; ++d)
      transpose_block(in + 8 * s * in_stride + d, in_stride, out + 8 * d * out_stride + s, out_stride);
  return true;
}

void transpose_strips(const std::uint8_t* in, std::size_t in_stride, std::size_t strips, std::size_t bytes,
                      std::uint8_t* out, std::size_t out_stride) {
  transpose_strips_by(fastest_kernel_path(), in, in_stride, strips, bytes, out, out_stride);
}

}  // namespace veldra::imageops
