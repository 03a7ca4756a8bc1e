#pragma once
// Test side of the Modified Huffman code: a bit writer, an encoder of runs,
// and a slow reference decoder that reads one bit at a time and matches the
// bits read so far against the code list, for comparing with the
// table-driven decoders. Also small helpers shared by the format tests.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../support/fixtures.h"
#include "formats/frame/bitmap.h"
#include "formats/table/format_table.h"

namespace veldra::test::fax {

// The T.4 code list, as bit strings: terminating codes 0-63, makeup codes
// 64-1728, then the makeup codes both colours share.
inline const std::vector<std::string>& white_terminating() {
  static const std::vector<std::string> v = {
      "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
      "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
      "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
      "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
      "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
      "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
      "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
      "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100"};
  return v;
}
inline const std::vector<std::string>& white_makeup() {  // 64 .. 1728
  static const std::vector<std::string> v = {
      "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
      "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
      "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
      "011011011", "010011000", "010011001", "010011010", "011000",    "010011011"};
  return v;
}
inline const std::vector<std::string>& black_terminating() {
  static const std::vector<std::string> v = {
      "0000110111",   "010",          "11",           "10",           "011",          "0011",
      "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
      "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
      "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
      "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
      "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
      "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
      "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
      "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
      "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
      "000000101100", "000001011010", "000001100110", "000001100111"};
  return v;
}
inline const std::vector<std::string>& black_makeup() {  // 64 .. 1728
  static const std::vector<std::string> v = {
      "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",  "000000110100",
      "000000110101",  "0000001101100", "0000001101101", "0000001001010", "0000001001011", "0000001001100",
      "0000001001101", "0000001110010", "0000001110011", "0000001110100", "0000001110101", "0000001110110",
      "0000001110111", "0000001010010", "0000001010011", "0000001010100", "0000001010101", "0000001011010",
      "0000001011011", "0000001100100", "0000001100101"};
  return v;
}
inline const std::vector<std::string>& common_makeup() {  // 1792 .. 2560
  static const std::vector<std::string> v = {"00000001000",  "00000001100",  "00000001101",  "000000010010",
                                             "000000010011", "000000010100", "000000010101", "000000010110",
                                             "000000010111", "000000011100", "000000011101", "000000011110",
                                             "000000011111"};
  return v;
}
inline const std::string kEol = "000000000001";

inline const std::string& code_for(bool black, int run) {
  if (run < 64) return black ? black_terminating()[run] : white_terminating()[run];
  if (run <= 1728) return black ? black_makeup()[run / 64 - 1] : white_makeup()[run / 64 - 1];
  return common_makeup()[run / 64 - 28];
}

class BitWriter {
 public:
  void bits(const std::string& s) {
    for (char c : s) bit(c == '1');
  }
  void bit(bool b) {
    if (m_used == 0) m_bytes.push_back(0);
    if (b) m_bytes.back() |= static_cast<std::uint8_t>(0x80 >> m_used);
    m_used = (m_used + 1) & 7;
  }
  void align() { m_used = 0; }
  std::vector<std::uint8_t>& bytes() { return m_bytes; }

 private:
  std::vector<std::uint8_t> m_bytes;
  int m_used = 0;
};

// One run: makeup codes of 2560 while more than that is left, then a makeup
// code for the multiple of 64, then the terminating code.
inline void put_run(BitWriter& w, bool black, int run) {
  while (run > 2560) {
    w.bits(code_for(black, 2560));
    run -= 2560;
  }
  if (run >= 64) w.bits(code_for(black, run / 64 * 64));
  w.bits(code_for(black, run % 64));
}

// A line given as runs, white first.
inline void put_line(BitWriter& w, const std::vector<int>& runs) {
  bool black = false;
  for (int r : runs) {
    put_run(w, black, r);
    black = !black;
  }
}

// Runs of a row of pels (true = white), white first.
inline std::vector<int> runs_of(const std::vector<bool>& white) {
  std::vector<int> runs;
  bool colour = true;
  int n = 0;
  for (bool p : white) {
    if (p != colour) {
      runs.push_back(n);
      n = 0;
      colour = p;
    }
    ++n;
  }
  runs.push_back(n);
  return runs;
}

// The slow decoder: reads bit after bit, looks the bits read so far up in
// the code list. Returns the pels of one line (true = white), or nothing on
// a bad code or the end of the data.
class ReferenceDecoder {
 public:
  explicit ReferenceDecoder(const std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {
    auto add = [this](bool black, const std::vector<std::string>& codes, int first, int step) {
      for (std::size_t i = 0; i < codes.size(); ++i) m_codes[black][codes[i]] = first + static_cast<int>(i) * step;
    };
    for (bool black : {false, true}) {
      add(black, black ? black_terminating() : white_terminating(), 0, 1);
      add(black, black ? black_makeup() : white_makeup(), 64, 64);
      add(black, common_makeup(), 1792, 64);
      m_codes[black][kEol] = -1;
    }
  }
  int bit() {
    if (m_pos >= m_bytes.size() * 8) return -1;
    int b = (m_bytes[m_pos >> 3] >> (7 - (m_pos & 7))) & 1;
    ++m_pos;
    return b;
  }
  // The run of the next code: >= 0, -1 for an end-of-line code, -2 for no code.
  int code(bool black) {
    std::string s;
    while (s.size() < 13) {
      int b = bit();
      if (b < 0) return -2;
      s.push_back(b ? '1' : '0');
      auto it = m_codes[black].find(s);
      if (it != m_codes[black].end()) return it->second;
    }
    return -2;
  }
  // A line of `width` pels the way the aligned-line decoder reads it (byte-aligned after).
  bool line_a(int width, std::vector<bool>& out) {
    out.assign(width, false);
    int x = 0;
    bool black = false, makeup = false;
    while (x < width) {
      int run = code(black);
      if (run < 0) return false;
      for (int i = 0; i < run && x < width; ++i) out[x++] = !black;
      makeup = run >= 64;
      if (!makeup) black = !black;
    }
    if (makeup && code(black) < 0) return false;
    m_pos = (m_pos + 7) & ~std::size_t{7};
    return true;
  }
  std::size_t position() const { return m_pos; }
  void set_position(std::size_t p) { m_pos = p; }

 private:
  std::vector<std::uint8_t> m_bytes;
  std::size_t m_pos = 0;
  std::map<std::string, int> m_codes[2];
};

// ---------------------------------------------------------------- pictures

// A PBM (P4) file as a bitmap, 1 = black.
inline formats::Bitmap read_pbm(const std::string& fixture) {
  std::vector<std::uint8_t> data = read_fixture(fixture);
  formats::Bitmap b;
  std::size_t pos = 2;
  auto number = [&]() {
    while (pos < data.size() && (data[pos] == ' ' || data[pos] == '\n' || data[pos] == '\r' || data[pos] == '\t')) ++pos;
    std::uint32_t v = 0;
    while (pos < data.size() && data[pos] >= '0' && data[pos] <= '9') v = v * 10 + (data[pos++] - '0');
    return v;
  };
  b.width_pels = number();
  b.height = number();
  ++pos;
  b.width_bytes = (b.width_pels + 7) / 8;
  b.bytes.assign(data.begin() + static_cast<std::ptrdiff_t>(pos), data.end());
  return b;
}

// The page a picture gives when white pels are lit dots: the inverse of
// the PBM, bits past the width clear.
inline formats::Bitmap lit_white(formats::Bitmap b) {
  const std::uint8_t mask = static_cast<std::uint8_t>(0xFF00u >> (((b.width_pels - 1) & 7) + 1));
  for (std::uint32_t y = 0; y < b.height; ++y) {
    for (std::uint32_t i = 0; i < b.width_bytes; ++i) b.line(y)[i] = static_cast<std::uint8_t>(~b.line(y)[i]);
    b.line(y)[b.width_bytes - 1] &= mask;
  }
  return b;
}

inline formats::DecodedPicture decode(formats::FormatId id, const std::vector<std::uint8_t>& bytes,
                                      formats::Reader* reader = nullptr) {
  const formats::FormatRow* row = formats::find_format(id);
  std::unique_ptr<formats::Reader> own;
  if (!reader) {
    own = row->make_reader();
    reader = own.get();
  }
  formats::MemorySource source(bytes);
  formats::FixedAnswers answers;
  return formats::decode_to_bitmap(*reader, row->header_length, source, answers);
}

// Where two pictures first differ, for failure messages.
inline std::string first_difference(const formats::Bitmap& got, const formats::Bitmap& want) {
  if (got.width_bytes != want.width_bytes || got.height != want.height) {
    return "size " + std::to_string(got.width_bytes) + "x" + std::to_string(got.height) + " instead of " +
           std::to_string(want.width_bytes) + "x" + std::to_string(want.height);
  }
  for (std::size_t i = 0; i < got.bytes.size(); ++i) {
    if (got.bytes[i] != want.bytes[i]) {
      return "line " + std::to_string(i / want.width_bytes) + " byte " + std::to_string(i % want.width_bytes);
    }
  }
  return "";
}

}  // namespace veldra::test::fax
