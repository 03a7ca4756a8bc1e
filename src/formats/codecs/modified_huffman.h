#pragma once
// Modified Huffman (one-dimensional Group 3 facsimile) run-length coding and
// the two line decoders built on it, shared by TIFF, WIPS, ISF and PDA:
//
// - decode_aligned_line(): byte-aligned lines without end-of-line codes; each
//   line starts at a byte boundary and ends when it holds the picture width
//   in pels; white runs come out as 1 bits (lit dots).
// - EolSeparatedDecoder: lines separated by end-of-line codes, which need not
//   be byte-aligned; white runs come out as 0 bits.
//
// Codes are recognised with one table lookup each: a 4096-entry table for
// white codes (the longest is 12 bits) and an 8192-entry table for black
// codes (13 bits). Input bits are read through BitInput, a window over the
// file that refills itself in the middle of a line when it runs low.

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "core/byte_order.h"
#include "formats/frame/frame.h"

namespace veldra::formats {

namespace fax {

// A table entry: run << 4 | code length. Runs of 64 and above are makeup
// codes; kEndOfLine marks the end-of-line code, and bits that start no code
// have kNoCode (length 0). Both special entries are at least kSpecial.
inline constexpr std::uint16_t kEndOfLine = 0xFFF;
inline constexpr std::uint16_t kNoCode = 0xFFE0;
inline constexpr std::uint16_t kSpecial = 0xFFE0;
inline constexpr int kWhiteBits = 12;
inline constexpr int kBlackBits = 13;

struct CodeTables {
  std::uint16_t white[1 << kWhiteBits];
  std::uint16_t black[1 << kBlackBits];
};
const CodeTables& code_tables();

// Bits of the input, most significant bit of each byte first, through a
// window of up to 16 KB. A source-backed window refills itself from its
// ByteSource; a memory window holds only what was appended.
class BitInput {
 public:
  static constexpr std::size_t kWindow = 16384;
  static constexpr std::size_t kPad = 16;  // zero bytes behind the data for 8-byte loads

  BitInput() : m_buffer(kWindow + kPad, 0) {}

  // Reads from the source's current position on. With `reverse` the bits of
  // every byte are reversed as they arrive (fill order 2).
  void attach(ByteSource& source, bool reverse = false, const ReadContext* context = nullptr);
  // Moves to a byte offset of the source; served from the window when it
  // already holds that offset. False when the source cannot move there.
  bool seek(std::uint64_t offset);
  // Memory window: forget everything / add bytes behind the unread ones.
  void clear();
  void append(const std::uint8_t* bytes, std::size_t n);

  // Bits not yet used that the window holds (negative after reading past the end).
  std::int64_t available() const {
    return static_cast<std::int64_t>(m_valid * 8) - static_cast<std::int64_t>(m_bit);
  }
  // Makes at least `bits` bits available if the input has them.
  bool need(std::size_t bits) {
    return available() >= static_cast<std::int64_t>(bits) || refill(bits);
  }
  // The next 64 bits (zeros past the end of the data), first bit topmost.
  std::uint64_t peek64() const {
    return core::load_be64(m_buffer.data() + (m_bit >> 3)) << (m_bit & 7);
  }
  void consume(unsigned bits) { m_bit += bits; }
  // Skips the rest of a partly used byte.
  void align() { m_bit = (m_bit + 7) & ~std::size_t{7}; }
  bool at_end() { return !need(1); }

  // Whole bytes (the position must be byte-aligned): -1 at the end.
  int get_byte() {
    if (!need(8)) return -1;
    int b = m_buffer[m_bit >> 3];
    m_bit += 8;
    return b;
  }
  std::size_t read(std::uint8_t* out, std::size_t n);
  bool skip_bytes(std::size_t n);

  // Direct access for the decoders' inner loops.
  const std::uint8_t* data() const { return m_buffer.data(); }
  std::size_t bit() const { return m_bit; }
  void set_bit(std::size_t bit) { m_bit = bit; }
  std::size_t limit() const { return m_valid * 8; }
  // Reads more from the source (keeping the unread bits); true when at
  // least `bits` bits are then available.
  bool refill(std::size_t bits);

 private:
  std::vector<std::uint8_t> m_buffer;
  std::size_t m_valid = 0;  // bytes of data in the buffer
  std::size_t m_bit = 0;    // next bit to use
  ByteSource* m_source = nullptr;
  const ReadContext* m_context = nullptr;
  std::uint64_t m_base = 0;  // source offset of m_buffer[0]
  bool m_reverse = false;
};

enum class LineStatus {
  Done,       // the line holds its width
  EndOfLine,  // an end-of-line code stands where a run was expected (not used up)
  BadCode,    // bits that start no code
  OutOfData,  // the input ended inside the line
};

struct LineResult {
  LineStatus status = LineStatus::Done;
  std::uint32_t pels = 0;  // pels of the line written before the status
};

// One byte-aligned line of `width` pels into `row` (ceil(width / 8) bytes, all
// of them written): white runs as 1 bits, black runs as 0 bits (the other
// way round without `white_lit`), the bits past the width 0. Runs reaching
// past the end of the line are clipped. When a makeup code completes the
// line, the terminating code behind it is used up too. The caller aligns to
// the next byte where the format wants it.
LineResult decode_aligned_line(BitInput& in, std::uint8_t* row, std::uint32_t width, bool white_lit = true);

// Group 3 framing in front of a line: fill bits and end-of-line codes.
enum class Framing {
  Line,       // a line's codes follow
  EndOfPage,  // two end-of-line codes in a row (return to control)
  OutOfData,
};
Framing skip_end_of_line(BitInput& in);

// Lines separated by end-of-line codes, white runs as 0 bits and
// black runs as 1 bits. Each call writes a line from the first bit of
// `row`, keeping the bits of `row` that no run covers.
class EolSeparatedDecoder {
 public:
  enum class Status { EndOfLine, InputUsed, BadCode };
  void start_picture() {
    m_pos = 0;
    m_colour = 0;
  }
  // Decodes runs (white first) until an end-of-line code, or until no more
  // than 12 bits are left before bit `input_end` of the input. Runs longer
  // than `run_limit` pels are passed over without moving the output; runs
  // reaching past `row_bytes` are clipped. `produced_bits` is the output
  // position reached, counted from the start of `row`. With `resume` the
  // call goes on with the line the last call left when its input ran out.
  Status decode(BitInput& in, std::size_t input_end, std::uint8_t* row, std::uint32_t row_bytes,
                std::uint32_t run_limit, std::uint64_t& produced_bits, bool resume = false);

 private:
  std::uint64_t m_pos = 0;
  int m_colour = 0;
};

}  // namespace fax

}  // namespace veldra::formats
