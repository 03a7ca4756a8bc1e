#pragma once
// PackBits, the run-length coding of MacPaint pictures, TIFF strips
// (compression 32773) and LaserJet raster rows (compression mode 2). A
// packet is a control byte c and its data:
//
//   c = 0..127     c + 1 literal bytes follow
//   c = 129..255   the next byte, repeated 257 - c times
//   c = 128        depends on the dialect
//
// The dialects differ over 128 because the formats' own readers did. The
// Macintosh unpacking routine that MacPaint files were made for makes no
// exception of 128: like every control byte from 129 up it is a run of
// 257 - c, so 128 repeats the next byte 129 times. TIFF and PCL set 128 aside
// as a packet that is no packet (some writers pad with it): it is passed
// over on its own, with no byte after it. Reading a MacPaint file the TIFF
// way would lose 129 bytes and shift every row after.
//
// The decoder is one function over bytes in memory; each reader brings its
// own input to it and decides what a packet cut short by the end of the data
// means for its format.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace veldra::formats {

namespace packbits {

// The longest packet: a control byte and 128 literal bytes.
inline constexpr std::size_t kLongestPacket = 129;

enum class Dialect : std::uint8_t {
  Standard,  // TIFF and LaserJet: control byte 128 is passed over
  MacPaint,  // control byte 128 repeats the next byte 129 times
};

// How bytes go to the output: as they are, or each one complemented.
enum class Sense : std::uint8_t { AsStored, Inverted };

// Where a call may stop early, after the packet that reaches the mark:
// `input` bytes used, `output` bytes written. A reader that steps its busy
// indicator or hands batches to its sink at fixed points sets them.
struct Marks {
  std::size_t input = std::numeric_limits<std::size_t>::max();
  std::size_t output = std::numeric_limits<std::size_t>::max();
};

enum class Stop : std::uint8_t {
  Full,  // the output is full; the last packet may have been cut by its end
  Mark,  // a packet reached one of the marks
  Cut,   // the next packet is not wholly in the input (or the input is used up)
};

struct Unpacked {
  std::size_t used = 0;     // input bytes of the packets decoded
  std::size_t written = 0;  // output bytes they gave
  Stop stop = Stop::Full;
  // Full: the bytes of the last literal, cut by the end of the output, that
  // lay past the end of the input (still to be passed over).
  std::size_t owed = 0;
  // Cut: the input bytes the next packet needs (its control byte, and as much
  // of its data as the output has room for), and the literal bytes of it
  // that the input did hold, written behind the `written` bytes.
  std::size_t need = 0;
  std::size_t partial = 0;
};

// The packets from in[used] on into out[done] on, each checked against the
// end of the input; unpack() below goes on here.
Unpacked unpack_near_end(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, Dialect dialect, Sense sense,
                         Marks marks, std::size_t used, std::size_t done);

// Decodes packets from `in` into `out` until the output is full, a mark is
// reached or the input ends inside a packet. A packet reaching past the end
// of the output is cut there: its further bytes are dropped (a literal's are
// passed over in the input).
//
// Always inline, so that the dialect, the sense and the marks each caller
// gives fold into its own copy of the loop: TIFF calls it once a row, and a
// row of a fax page takes little more time to decode than a general call.
__attribute__((always_inline)) inline Unpacked unpack(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                                                      Dialect dialect, Sense sense, Marks marks = {}) {
  const std::uint8_t* const start = in.data();
  const std::uint8_t* const end = start + in.size();
  std::uint8_t* const row = out.data();
  const std::size_t n = out.size();
  const bool invert = sense == Sense::Inverted;
  const std::uint8_t flip = invert ? 0xFF : 0x00;
  const std::uint64_t flip_word = invert ? ~std::uint64_t{0} : 0;
  // Control bytes from here up are runs.
  const unsigned first_run = dialect == Dialect::MacPaint ? 128 : 129;
  const std::size_t out_stop = std::min(n, marks.output);
  const std::uint8_t* const in_stop = marks.input < in.size() ? start + marks.input : end;

  // Whole vectors or words into the output, each packet rounded up to 32,
  // 16 or 8 bytes while that stays inside the output (the packets after it
  // write over what went past its end), then bytes. A literal is read as
  // far as it is rounded: never past its 128th byte.
  auto copy = [&](std::uint8_t* to, std::size_t room, const std::uint8_t* from, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    const __m128i flip_vector = _mm_set1_epi8(static_cast<char>(flip));
    for (; i < count && i + 32 <= room; i += 32) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_xor_si128(a, flip_vector));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 16), _mm_xor_si128(b, flip_vector));
    }
    if (i < count && i + 16 <= room) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_xor_si128(a, flip_vector));
      i += 16;
    }
#endif
    for (; i < count && i + 8 <= room; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, from + i, 8);
      w ^= flip_word;
      std::memcpy(to + i, &w, 8);
    }
    for (; i < count; ++i) to[i] = static_cast<std::uint8_t>(from[i] ^ flip);
  };
  auto fill = [&](std::uint8_t* to, std::size_t room, std::uint8_t value, std::size_t count) {
    const std::uint64_t w = value * 0x0101010101010101ull;
    std::size_t i = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    const __m128i v = _mm_set1_epi8(static_cast<char>(value));
    for (; i < count && i + 32 <= room; i += 32) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), v);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 16), v);
    }
    if (i < count && i + 16 <= room) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), v);
      i += 16;
    }
#endif
    for (; i < count && i + 8 <= room; i += 8) std::memcpy(to + i, &w, 8);
    for (; i < count; ++i) to[i] = value;
  };

  std::size_t done = 0;
  const std::uint8_t* p = start;
  // While the input holds a whole packet more, packets are taken without
  // looking for its end: a literal's word loads, which may run up to seven
  // bytes past it, then stay inside the input too.
  if (in.size() >= kLongestPacket) {
    const std::uint8_t* const fast_end = std::min(end - kLongestPacket + 1, in_stop);
    while (done < out_stop && p < fast_end) {
      const unsigned control = *p++;
      if (control < 128) {
        const std::size_t count = control + 1;
        const std::size_t take = std::min(count, n - done);
        copy(row + done, n - done, p, take);
        done += take;
        p += count;
      } else if (control >= first_run) {
        const std::size_t take = std::min<std::size_t>(257 - control, n - done);
        fill(row + done, n - done, static_cast<std::uint8_t>(*p++ ^ flip), take);
        done += take;
      }
    }
  }
  if (done == n) {
    Unpacked result;
    result.used = static_cast<std::size_t>(p - start);
    result.written = done;
    return result;
  }
  return unpack_near_end(in, out, dialect, sense, marks, static_cast<std::size_t>(p - start), done);
}

}  // namespace packbits

// PackBits of one row (at most 128 bytes a packet, never control byte 128),
// appended to `out`.
void packbits_encode(std::span<const std::uint8_t> row, std::vector<std::uint8_t>& out);

}  // namespace veldra::formats
