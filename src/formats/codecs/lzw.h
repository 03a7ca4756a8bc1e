#pragma once
// The variable-width LZW decoder shared by the native VLZ format and the GIF
// reader: codes from 1 + root bits up to 12 bits wide, packed least
// significant bit first; 2^m roots stand for themselves, 2^m clears the
// table, 2^m + 1 ends the stream, and the width grows once the next free
// code reaches the current limit.
//
// Strings are never built up in reverse: every table entry remembers where
// its string last appeared in the output window, so a code usually becomes
// one short copy; when that place has left the window the string is written
// backwards from its last byte straight into place.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/byte_order.h"

namespace veldra::formats {

// Where the decoder's code bytes come from (a plain stream, GIF sub-blocks).
class LzwInput {
 public:
  virtual ~LzwInput() = default;
  // Up to `max` more code bytes; 0 at the end of the data.
  virtual std::size_t fill(std::uint8_t* out, std::size_t max) = 0;
};

class LzwDecoder {
 public:
  static constexpr unsigned kMaxCodes = 4096;
  static constexpr unsigned kMaxWidth = 12;

  enum class Status {
    Ready,    // at least one batch of output waits
    EndCode,  // the stream's end code came
    DataEnd,  // the code bytes ran out before an end code
    BadCode,  // a code beyond the table, or a string code with no string before it
  };

  // root_bits (m) from 1 to 8; batch: how many output bytes run() collects
  // before it returns Ready.
  LzwDecoder(int root_bits, std::size_t batch);

  // Decodes until at least a batch of output waits or the stream stops. Once
  // it has stopped, every later call returns the same status.
  Status run(LzwInput& input);

  // The decoded bytes not yet consumed.
  const std::uint8_t* data() const { return m_out.data() + m_read; }
  std::size_t available() const { return m_fill - m_read; }
  void consume(std::size_t n) { m_read += n < available() ? n : available(); }

 private:
  static constexpr std::size_t kInputChunk = 16384;
  static constexpr std::size_t kSlack = 16;  // room for the 16-byte string copies

  bool refill_slow(LzwInput& input, unsigned width, std::uint64_t& bits, unsigned& nbits);
  void compact();

  const unsigned m_clear;
  const unsigned m_first_width;
  const std::size_t m_batch;
  Status m_status = Status::Ready;

  // The table: prefix code, last byte, string length, and the absolute
  // output offset at which the string last appeared.
  std::vector<std::uint16_t> m_prefix;
  std::vector<std::uint8_t> m_suffix;
  std::vector<std::uint16_t> m_length;
  std::vector<std::uint64_t> m_where;

  unsigned m_width;
  unsigned m_limit;
  unsigned m_next;
  int m_old = -1;  // previous code; -1 right after a clear or at the start
  std::uint64_t m_old_where = 0;

  // Code bytes.
  std::vector<std::uint8_t> m_in;
  std::size_t m_in_pos = 0;
  std::size_t m_in_end = 0;
  bool m_input_ended = false;
  std::uint64_t m_bits = 0;
  unsigned m_nbits = 0;

  // Output window; m_base is the absolute offset of m_out[0].
  std::vector<std::uint8_t> m_out;
  std::size_t m_read = 0;
  std::size_t m_fill = 0;
  std::uint64_t m_base = 0;
};

}  // namespace veldra::formats
