/*
 * Implements copy_bytes with a choice made at run time. As-stored copies and short inverted runs
 * go through the portable loop. On x86-64, inverted runs of 16 bytes or more use SSE2, and runs of
 * 32 or more use AVX2 when the processor reports it. Inversion XORs each byte with all ones, which
 * complements it. The vector routines finish a tail shorter than a vector by redoing one
 * overlapping vector that ends at byte n. This is correct because the buffers do not overlap and
 * each output byte depends only on its own source byte.
 */
#include "formats/codecs/byte_copy.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace veldra::formats {

void copy_bytes_portable(std::uint8_t* to, const std::uint8_t* from, std::size_t n, packbits::Sense sense) {
  if (sense == packbits::Sense::AsStored) {
    std::memcpy(to, from, n);
    return;
  }
  std::size_t i = 0;
  // Works eight bytes at a time through a 64-bit word; memcpy puts no alignment demand on either
  // pointer. Example: n = 19 takes two words (16 bytes), then three single bytes.
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, from + i, 8);
    w = ~w;
    std::memcpy(to + i, &w, 8);
  }
  for (; i < n; ++i) to[i] = static_cast<std::uint8_t>(~from[i]);
}

#if defined(__x86_64__)
namespace {

// 64 bytes a step in two 32-byte vectors, the last stretch as an
// overlapping vector from the end. For n of 32 or more.
__attribute__((target("avx2"))) void invert_avx2(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  const __m256i ones = _mm256_set1_epi8(static_cast<char>(0xFF));
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i + 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), _mm256_xor_si256(a, ones));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i + 32), _mm256_xor_si256(b, ones));
  }
  if (i + 32 <= n) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), _mm256_xor_si256(a, ones));
    i += 32;
  }
  if (i < n) {
    // Example: n = 70 takes one 64-byte step and skips the 32-byte block, then rewrites bytes 38
    // to 69 from the source. Bytes 38 to 63 are stored twice with the same value.
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + n - 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + n - 32), _mm256_xor_si256(a, ones));
  }
}

// The same with the 16-byte vectors every x86-64 has. For n of 16 or more.
void invert_sse2(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  const __m128i ones = _mm_set1_epi8(static_cast<char>(0xFF));
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_xor_si128(a, ones));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 16), _mm_xor_si128(b, ones));
  }
  if (i + 16 <= n) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_xor_si128(a, ones));
    i += 16;
  }
  if (i < n) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16), _mm_xor_si128(a, ones));
  }
}

bool has_avx2() {
  // The processor is checked once, on the first call; later calls reuse the stored answer.
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return have;
}

}  // namespace
#endif

void copy_bytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n, packbits::Sense sense) {
#if defined(__x86_64__)
  if (sense == packbits::Sense::Inverted) {
    if (n >= 32 && has_avx2()) return invert_avx2(to, from, n);
    // Every x86-64 has SSE2, so this path needs no check.
    if (n >= 16) return invert_sse2(to, from, n);
  }
#endif
  copy_bytes_portable(to, from, n, sense);
}

}  // namespace veldra::formats
