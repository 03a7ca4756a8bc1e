#include "formats/codecs/modified_huffman.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/byte_order.h"

namespace veldra::formats {

namespace fax {

namespace {

struct CodeText {
  std::uint16_t run;
  std::string_view bits;
};

// The Modified Huffman codes of ITU-T T.4, as bit strings.
constexpr CodeText kWhiteCodes[] = {
    {0, "00110101"},     {1, "000111"},       {2, "0111"},         {3, "1000"},         {4, "1011"},
    {5, "1100"},         {6, "1110"},         {7, "1111"},         {8, "10011"},        {9, "10100"},
    {10, "00111"},       {11, "01000"},       {12, "001000"},      {13, "000011"},      {14, "110100"},
    {15, "110101"},      {16, "101010"},      {17, "101011"},      {18, "0100111"},     {19, "0001100"},
    {20, "0001000"},     {21, "0010111"},     {22, "0000011"},     {23, "0000100"},     {24, "0101000"},
    {25, "0101011"},     {26, "0010011"},     {27, "0100100"},     {28, "0011000"},     {29, "00000010"},
    {30, "00000011"},    {31, "00011010"},    {32, "00011011"},    {33, "00010010"},    {34, "00010011"},
    {35, "00010100"},    {36, "00010101"},    {37, "00010110"},    {38, "00010111"},    {39, "00101000"},
    {40, "00101001"},    {41, "00101010"},    {42, "00101011"},    {43, "00101100"},    {44, "00101101"},
    {45, "00000100"},    {46, "00000101"},    {47, "00001010"},    {48, "00001011"},    {49, "01010010"},
    {50, "01010011"},    {51, "01010100"},    {52, "01010101"},    {53, "00100100"},    {54, "00100101"},
    {55, "01011000"},    {56, "01011001"},    {57, "01011010"},    {58, "01011011"},    {59, "01001010"},
    {60, "01001011"},    {61, "00110010"},    {62, "00110011"},    {63, "00110100"},    {64, "11011"},
    {128, "10010"},      {192, "010111"},     {256, "0110111"},    {320, "00110110"},   {384, "00110111"},
    {448, "01100100"},   {512, "01100101"},   {576, "01101000"},   {640, "01100111"},   {704, "011001100"},
    {768, "011001101"},  {832, "011010010"},  {896, "011010011"},  {960, "011010100"},  {1024, "011010101"},
    {1088, "011010110"}, {1152, "011010111"}, {1216, "011011000"}, {1280, "011011001"}, {1344, "011011010"},
    {1408, "011011011"}, {1472, "010011000"}, {1536, "010011001"}, {1600, "010011010"}, {1664, "011000"},
    {1728, "010011011"},
};

constexpr CodeText kBlackCodes[] = {
    {0, "0000110111"},       {1, "010"},              {2, "11"},               {3, "10"},
    {4, "011"},              {5, "0011"},             {6, "0010"},             {7, "00011"},
    {8, "000101"},           {9, "000100"},           {10, "0000100"},         {11, "0000101"},
    {12, "0000111"},         {13, "00000100"},        {14, "00000111"},        {15, "000011000"},
    {16, "0000010111"},      {17, "0000011000"},      {18, "0000001000"},      {19, "00001100111"},
    {20, "00001101000"},     {21, "00001101100"},     {22, "00000110111"},     {23, "00000101000"},
    {24, "00000010111"},     {25, "00000011000"},     {26, "000011001010"},    {27, "000011001011"},
    {28, "000011001100"},    {29, "000011001101"},    {30, "000001101000"},    {31, "000001101001"},
    {32, "000001101010"},    {33, "000001101011"},    {34, "000011010010"},    {35, "000011010011"},
    {36, "000011010100"},    {37, "000011010101"},    {38, "000011010110"},    {39, "000011010111"},
    {40, "000001101100"},    {41, "000001101101"},    {42, "000011011010"},    {43, "000011011011"},
    {44, "000001010100"},    {45, "000001010101"},    {46, "000001010110"},    {47, "000001010111"},
    {48, "000001100100"},    {49, "000001100101"},    {50, "000001010010"},    {51, "000001010011"},
    {52, "000000100100"},    {53, "000000110111"},    {54, "000000111000"},    {55, "000000100111"},
    {56, "000000101000"},    {57, "000001011000"},    {58, "000001011001"},    {59, "000000101011"},
    {60, "000000101100"},    {61, "000001011010"},    {62, "000001100110"},    {63, "000001100111"},
    {64, "0000001111"},      {128, "000011001000"},   {192, "000011001001"},   {256, "000001011011"},
    {320, "000000110011"},   {384, "000000110100"},   {448, "000000110101"},   {512, "0000001101100"},
    {576, "0000001101101"},  {640, "0000001001010"},  {704, "0000001001011"},  {768, "0000001001100"},
    {832, "0000001001101"},  {896, "0000001110010"},  {960, "0000001110011"},  {1024, "0000001110100"},
    {1088, "0000001110101"}, {1152, "0000001110110"}, {1216, "0000001110111"}, {1280, "0000001010010"},
    {1344, "0000001010011"}, {1408, "0000001010100"}, {1472, "0000001010101"}, {1536, "0000001011010"},
    {1600, "0000001011011"}, {1664, "0000001100100"}, {1728, "0000001100101"},
};

// Makeup codes both colours share, and the end-of-line code.
constexpr CodeText kCommonCodes[] = {
    {1792, "00000001000"},  {1856, "00000001100"},  {1920, "00000001101"},  {1984, "000000010010"},
    {2048, "000000010011"}, {2112, "000000010100"}, {2176, "000000010101"}, {2240, "000000010110"},
    {2304, "000000010111"}, {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
    {2560, "000000011111"}, {kEndOfLine, "000000000001"},
};

// Every index whose first bits are the code gets the code's entry. Two codes
// claiming one index would be a fault in the lists; constant evaluation
// then fails.
template <std::size_t N>
constexpr void enter(std::uint16_t (&table)[N], int index_bits, const CodeText& code) {
  unsigned value = 0;
  for (char c : code.bits) value = (value << 1) | (c == '1' ? 1u : 0u);
  const int length = static_cast<int>(code.bits.size());
  const unsigned first = value << (index_bits - length);
  const unsigned count = 1u << (index_bits - length);
  for (unsigned i = first; i < first + count; ++i) {
    if (table[i] != 0) throw "overlapping codes";  // not a constant expression: the build fails
    table[i] = static_cast<std::uint16_t>((code.run << 4) | length);
  }
}

constexpr CodeTables build_tables() {
  CodeTables t{};
  for (const CodeText& c : kWhiteCodes) enter(t.white, kWhiteBits, c);
  for (const CodeText& c : kBlackCodes) enter(t.black, kBlackBits, c);
  for (const CodeText& c : kCommonCodes) {
    enter(t.white, kWhiteBits, c);
    enter(t.black, kBlackBits, c);
  }
  for (std::uint16_t& e : t.white) e = e ? e : kNoCode;
  for (std::uint16_t& e : t.black) e = e ? e : kNoCode;
  return t;
}

constexpr CodeTables kTables = build_tables();

constexpr std::array<std::uint8_t, 256> make_reversed() {
  std::array<std::uint8_t, 256> r{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned v = 0;
    for (int b = 0; b < 8; ++b) v |= ((i >> b) & 1u) << (7 - b);
    r[i] = static_cast<std::uint8_t>(v);
  }
  return r;
}
constexpr std::array<std::uint8_t, 256> kReversed = make_reversed();

// Sets pels [x, x + n) of a row of `row_bytes` bytes to 1 (n > 0). A run
// inside one 8-byte stretch of the row is one 64-bit OR.
inline void set_run(std::uint8_t* row, std::uint32_t x, std::uint32_t n, std::uint32_t row_bytes) {
  const std::uint32_t first = x >> 3;
  const std::uint32_t offset = x & 7;
  if (offset + n <= 57 && first + 8 <= row_bytes) {
    const std::uint64_t mask = (~std::uint64_t{0} >> offset) & ~(~std::uint64_t{0} >> (offset + n));
    std::uint64_t w;
    std::memcpy(&w, row + first, 8);
    w |= core::to_big_endian(mask);
    std::memcpy(row + first, &w, 8);
    return;
  }
  const std::uint32_t end = x + n - 1;
  const std::uint32_t last = end >> 3;
  const std::uint8_t head = static_cast<std::uint8_t>(0xFFu >> offset);
  const std::uint8_t tail = static_cast<std::uint8_t>(0xFF00u >> (1 + (end & 7)));
  if (first == last) {
    row[first] |= head & tail;
    return;
  }
  row[first] |= head;
  if (last - first > 1) std::memset(row + first + 1, 0xFF, last - first - 1);
  row[last] |= tail;
}

// Writes pels [x, x + n) of a row as `bit`, keeping the other bits (n > 0).
inline void write_run(std::uint8_t* row, std::uint32_t x, std::uint32_t n, bool bit) {
  const std::uint32_t end = x + n - 1;
  const std::uint32_t first = x >> 3;
  const std::uint32_t last = end >> 3;
  const std::uint8_t head = static_cast<std::uint8_t>(0xFFu >> (x & 7));
  const std::uint8_t tail = static_cast<std::uint8_t>(0xFF00u >> (1 + (end & 7)));
  auto apply = [&](std::uint32_t i, std::uint8_t mask) {
    row[i] = bit ? static_cast<std::uint8_t>(row[i] | mask) : static_cast<std::uint8_t>(row[i] & ~mask);
  };
  if (first == last) {
    apply(first, head & tail);
    return;
  }
  apply(first, head);
  if (last - first > 1) std::memset(row + first + 1, bit ? 0xFF : 0x00, last - first - 1);
  apply(last, tail);
}

}  // namespace

const CodeTables& code_tables() { return kTables; }

// ---------------------------------------------------------------- bit input

void BitInput::attach(ByteSource& source, bool reverse, const ReadContext* context) {
  m_source = &source;
  m_context = context;
  m_reverse = reverse;
  m_base = source.position();
  m_valid = 0;
  m_bit = 0;
  std::fill(m_buffer.begin(), m_buffer.begin() + kPad, std::uint8_t{0});
}

bool BitInput::seek(std::uint64_t offset) {
  if (offset >= m_base && offset < m_base + m_valid) {
    m_bit = static_cast<std::size_t>(offset - m_base) * 8;
    return true;
  }
  if (!m_source || !m_source->seek(offset)) return false;
  m_base = offset;
  m_valid = 0;
  m_bit = 0;
  std::fill(m_buffer.begin(), m_buffer.begin() + kPad, std::uint8_t{0});
  return true;
}

void BitInput::clear() {
  m_valid = 0;
  m_bit = 0;
  m_base = 0;
  std::fill(m_buffer.begin(), m_buffer.begin() + kPad, std::uint8_t{0});
}

void BitInput::append(const std::uint8_t* bytes, std::size_t n) {
  // Drop the bytes already used, then grow if the rest and the new bytes
  // do not fit.
  std::size_t used = std::min(m_bit >> 3, m_valid);
  if (used) {
    std::memmove(m_buffer.data(), m_buffer.data() + used, m_valid - used);
    m_valid -= used;
    m_bit -= used * 8;
    m_base += used;
  }
  if (m_valid + n + kPad > m_buffer.size()) m_buffer.resize(m_valid + n + kPad);
  if (n) std::memcpy(m_buffer.data() + m_valid, bytes, n);
  m_valid += n;
  std::fill(m_buffer.begin() + static_cast<std::ptrdiff_t>(m_valid),
            m_buffer.begin() + static_cast<std::ptrdiff_t>(m_valid + kPad), std::uint8_t{0});
}

bool BitInput::refill(std::size_t bits) {
  if (!m_source) return available() >= static_cast<std::int64_t>(bits);
  std::size_t keep_from = std::min(m_bit >> 3, m_valid);
  if (keep_from) {
    std::memmove(m_buffer.data(), m_buffer.data() + keep_from, m_valid - keep_from);
    m_valid -= keep_from;
    m_bit -= keep_from * 8;
    m_base += keep_from;
  }
  std::size_t room = kWindow - m_valid;
  std::size_t got = 0;
  while (got < room) {
    std::size_t n = m_source->read(m_buffer.data() + m_valid + got, room - got);
    if (n == 0) break;
    got += n;
  }
  if (m_reverse) {
    for (std::size_t i = 0; i < got; ++i) m_buffer[m_valid + i] = kReversed[m_buffer[m_valid + i]];
  }
  m_valid += got;
  std::fill(m_buffer.begin() + static_cast<std::ptrdiff_t>(m_valid),
            m_buffer.begin() + static_cast<std::ptrdiff_t>(m_valid + kPad), std::uint8_t{0});
  if (got && m_context) m_context->step();
  return available() >= static_cast<std::int64_t>(bits);
}

std::size_t BitInput::read(std::uint8_t* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    if (available() < 8 && !refill(8)) break;
    std::size_t have = static_cast<std::size_t>(available() / 8);
    std::size_t take = std::min(n - done, have);
    std::memcpy(out + done, m_buffer.data() + (m_bit >> 3), take);
    m_bit += take * 8;
    done += take;
  }
  return done;
}

bool BitInput::skip_bytes(std::size_t n) {
  while (n > 0) {
    if (available() < 8 && !refill(8)) return false;
    std::size_t have = static_cast<std::size_t>(available() / 8);
    std::size_t take = std::min(n, have);
    m_bit += take * 8;
    n -= take;
  }
  return true;
}

// ---------------------------------------------------------------- byte-aligned lines without end-of-line codes

namespace {

// Bits for the inner loop of the aligned-line decoder: up to 64 of them held in a register,
// most significant first, topped up eight bytes at a time while the window
// has data well ahead. Near the end of the window each code goes through
// BitInput, which refills the window or finds the end of the data.
struct BitState {
  std::uint64_t acc = 0;
  int count = 0;  // bits of acc in use
  const std::uint8_t* next = nullptr;
  const std::uint8_t* fast_end = nullptr;  // topping up reads 8 bytes from next while next <= fast_end
  bool tail = false;                       // within the last 16 bytes of the data: tail_bit is the position
  std::size_t tail_bit = 0;
};

inline std::size_t position_of(const BitInput& in, const BitState& s) {
  return s.tail ? s.tail_bit : static_cast<std::size_t>(s.next - in.data()) * 8 - static_cast<std::size_t>(s.count);
}

// Fast mode from a bit position when the window holds 16 bytes past it.
inline bool reload(const BitInput& in, BitState& s, std::size_t bit) {
  const std::uint8_t* data = in.data();
  if (in.limit() < bit + 128) {
    s.tail = true;
    s.tail_bit = bit;
    s.count = 0;
    s.fast_end = data;
    s.next = data + 1;  // past fast_end: every code takes the careful way
    return false;
  }
  s.tail = false;
  s.acc = core::load_be64(data + (bit >> 3)) << (bit & 7);
  s.count = 64 - static_cast<int>(bit & 7);
  s.next = data + (bit >> 3) + 8;
  s.fast_end = data + (in.limit() >> 3) - 8;
  return true;
}

// A code from the register, which holds at least 13 bits; special entries
// are not used up.
__attribute__((always_inline)) inline std::uint16_t take(BitState& s, const std::uint16_t* table, int index_bits) {
  const std::uint16_t entry = table[s.acc >> (64 - index_bits)];
  if (__builtin_expect(entry >= kSpecial, 0)) return entry;
  const unsigned length = entry & 15u;
  s.acc <<= length;
  s.count -= static_cast<int>(length);
  return entry;
}

// The slow way to the next code: refill the window, or read the last bytes
// of the data one code at a time.
__attribute__((noinline)) std::uint16_t careful(BitInput& in, BitState& s, const std::uint16_t* table, int index_bits,
                                                bool& out_of_data) {
  in.set_bit(position_of(in, s));
  in.need(2048);  // may move the window's data
  const std::size_t bit = in.bit();
  if (reload(in, s, bit)) return take(s, table, index_bits);
  const std::int64_t avail = in.available();
  if (avail <= 0) {
    out_of_data = true;
    return kNoCode;
  }
  const std::uint16_t entry = table[in.peek64() >> (64 - index_bits)];
  const unsigned length = entry & 15u;
  if (entry == kNoCode || static_cast<std::int64_t>(length) > avail) {
    out_of_data = avail < kBlackBits || static_cast<std::int64_t>(length) > avail;
    return kNoCode;
  }
  if (entry >= kSpecial) return entry;
  s.tail_bit = bit + length;
  return entry;
}

// The next code of a colour: its table entry, used up unless it is a
// special entry; kNoCode with `out_of_data` when the data ended.
__attribute__((always_inline)) inline std::uint16_t next_code(BitInput& in, BitState& s, const std::uint16_t* table,
                                                              int index_bits, bool& out_of_data) {
  if (__builtin_expect(s.count < kBlackBits, 0)) {
    if (__builtin_expect(s.next > s.fast_end, 0)) {
      // The state goes through memory only on this way.
      BitState copy = s;
      const std::uint16_t entry = careful(in, copy, table, index_bits, out_of_data);
      s = copy;
      return entry;
    }
    s.acc |= core::load_be64(s.next) >> s.count;
    s.next += (63 - s.count) >> 3;
    s.count |= 56;
  }
  return take(s, table, index_bits);
}

// The inner loop of the aligned-line decoder. Runs of the lit colour are set in a row
// cleared first; the other colour only moves the position. A run's makeup
// and terminating codes are added up and written once.
template <bool kWhiteLit>
LineResult decode_line(BitInput& in, std::uint8_t* row, std::uint32_t width) {
  const std::uint32_t row_bytes = (width + 7) / 8;
  std::memset(row, 0, row_bytes);
  std::uint32_t x = 0;
  LineStatus stop = LineStatus::Done;
  BitState bits;
  reload(in, bits, in.bit());

  // One run of a colour: makeup codes, then the terminating code. A makeup
  // code that fills the line takes one more code with it (the terminating
  // code behind it), which is not counted. False when a code stops the line.
  auto run_of = [&](const std::uint16_t* table, int index_bits, std::uint32_t& total) __attribute__((always_inline)) {
    total = 0;
    bool makeup_filled = false;
    for (;;) {
      bool out_of_data = false;
      const std::uint16_t entry = next_code(in, bits, table, index_bits, out_of_data);
      if (__builtin_expect(entry >= kSpecial, 0)) {
        stop = out_of_data ? LineStatus::OutOfData : entry == kNoCode ? LineStatus::BadCode : LineStatus::EndOfLine;
        return false;
      }
      if (makeup_filled) return true;
      const std::uint32_t run = entry >> 4;
      total += run;
      if (run < 64) return true;
      makeup_filled = x + total >= width;
    }
  };
  auto put = [&](std::uint32_t total, bool lit) __attribute__((always_inline)) {
    const std::uint32_t n = std::min(total, width - x);
    if (lit && n) set_run(row, x, n, row_bytes);
    x += n;
  };

  const std::uint16_t* white = kTables.white;
  const std::uint16_t* black = kTables.black;
  std::uint32_t total = 0;
  while (x < width) {
    const bool ok = run_of(white, kWhiteBits, total);
    put(total, kWhiteLit);
    if (!ok || x >= width) break;
    const bool ok_black = run_of(black, kBlackBits, total);
    put(total, !kWhiteLit);
    if (!ok_black) break;
  }
  in.set_bit(position_of(in, bits));
  return {stop, x};
}

}  // namespace

LineResult decode_aligned_line(BitInput& in, std::uint8_t* row, std::uint32_t width, bool white_lit) {
  return white_lit ? decode_line<true>(in, row, width) : decode_line<false>(in, row, width);
}

Framing skip_end_of_line(BitInput& in) {
  int codes = 0;
  for (;;) {
    if (!in.need(12)) return codes ? Framing::Line : Framing::OutOfData;
    // Eleven 0 bits start an end-of-line code; anything else is a line.
    if ((in.peek64() >> 53) != 0) return Framing::Line;
    // Fill bits, then the 1 that ends the code.
    for (;;) {
      in.need(64);
      const std::int64_t avail = in.available();
      if (avail <= 0) return Framing::OutOfData;
      const std::uint64_t w = in.peek64();
      if (w != 0) {
        const int lead = __builtin_clzll(w);
        if (lead + 1 > avail) return Framing::OutOfData;
        in.consume(static_cast<unsigned>(lead + 1));
        break;
      }
      if (avail <= 64) return Framing::OutOfData;
      in.consume(64);
    }
    // A second code straight behind the first is the return to control.
    if (++codes >= 2) return Framing::EndOfPage;
  }
}

// ---------------------------------------------------------------- lines separated by end-of-line codes

EolSeparatedDecoder::Status EolSeparatedDecoder::decode(BitInput& in, std::size_t input_end, std::uint8_t* row, std::uint32_t row_bytes,
                                  std::uint32_t run_limit, std::uint64_t& produced_bits, bool resume) {
  const std::uint64_t row_bits = std::uint64_t{row_bytes} * 8;
  // Output that begins beyond the first 20 KB of the output area is not written.
  constexpr std::uint64_t kOutputArea = 20480 * 8;
  // Every line starts at the first bit of the row, whatever the width.
  std::uint64_t pos = resume ? m_pos : 0;
  int colour = resume ? m_colour : 0;
  Status status = Status::InputUsed;
  for (;;) {
    if (in.bit() + 12 >= input_end) break;
    in.need(kBlackBits);
    std::uint64_t w = in.peek64();
    if ((w >> 56) == 0) {
      // An end-of-line code behind any number of fill bits: up to its 1 bit.
      bool found = false;
      while (in.bit() < input_end) {
        in.need(64);
        w = in.peek64();
        if (w != 0) {
          in.consume(static_cast<unsigned>(__builtin_clzll(w) + 1));
          found = true;
          break;
        }
        in.consume(64);
      }
      if (in.bit() > input_end) in.set_bit(input_end);
      status = found ? Status::EndOfLine : Status::InputUsed;
      break;
    }
    std::uint16_t entry = colour == 0 ? kTables.white[w >> (64 - kWhiteBits)] : kTables.black[w >> (64 - kBlackBits)];
    unsigned length = entry & 15u;
    if (length == 0 || (entry >> 4) == kEndOfLine) {
      status = Status::BadCode;
      break;
    }
    in.consume(length);
    std::uint32_t run = entry >> 4;
    if (run > 0 && run <= run_limit && pos < kOutputArea) {
      if (pos < row_bits) {
        std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(run, row_bits - pos));
        write_run(row, static_cast<std::uint32_t>(pos), n, colour == 1);
      }
      pos += run;
    }
    if (run < 64) colour ^= 1;
  }
  m_pos = pos;
  m_colour = colour;
  produced_bits = pos;
  return status;
}

}  // namespace fax

}  // namespace veldra::formats
