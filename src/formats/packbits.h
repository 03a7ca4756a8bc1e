#pragma once
// PackBits, the run-length coding of MacPaint pictures, TIFF strips
// (compression 32773) and LaserJet raster rows (compression mode 2). A
// packet is a control byte c and its data:
//
//   c = 0..127     c + 1 literal bytes follow
//   c = 129..255   the next byte, repeated 257 - c times
//   c = 128        depends on the dialect
//
// The dialects differ over 128 because the writers did. MacPaint's own
// unpacking routine takes every control byte from 128 up as a run, so 128
// repeats the next byte 129 times, and MacPaint files are read the way that
// routine reads them. TIFF and PCL set 128 aside as a packet that is no
// packet (some writers pad with it): it is passed over on its own, with no
// byte after it.
//
// The decoder is one function over bytes in memory; each reader brings its
// own input to it and decides what a packet cut short by the end of the data
// means for its format.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace veldra::formats {

namespace packbits {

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

// Decodes packets from `in` into `out` until the output is full, a mark is
// reached or the input ends inside a packet. A packet reaching past the end
// of the output is cut there: its further bytes are dropped (a literal's are
// passed over in the input).
Unpacked unpack(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, Dialect dialect, Sense sense,
                Marks marks = {});

}  // namespace packbits

// PackBits of one row (at most 128 bytes a packet, never control byte 128),
// appended to `out`.
void packbits_encode(std::span<const std::uint8_t> row, std::vector<std::uint8_t>& out);

}  // namespace veldra::formats
