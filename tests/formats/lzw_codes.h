#pragma once
// Hand-made LZW code streams for the VLZ and GIF tests: codes packed least
// significant bit first, each as wide as a reader is at that point in the
// stream (widths follow the table's growth: after every code but the first
// after a clear, one entry is added while the table has room, and the width
// grows when the next free code reaches 2^width).

#include <cstdint>
#include <vector>

namespace veldra::test {

struct LzwCodeWriter {
  explicit LzwCodeWriter(int root_bits) : clear(1u << root_bits), first_width(root_bits + 1) { restart(); }

  const unsigned clear;
  const int first_width;
  int width = 0;
  unsigned next = 0;
  bool first = true;
  std::vector<std::uint8_t> bytes;
  std::uint64_t acc = 0;
  int nacc = 0;

  void restart() {
    width = first_width;
    next = clear + 2;
    first = true;
  }

  void raw(unsigned code, int w) {
    acc |= std::uint64_t{code} << nacc;
    nacc += w;
    while (nacc >= 8) {
      bytes.push_back(static_cast<std::uint8_t>(acc));
      acc >>= 8;
      nacc -= 8;
    }
  }

  // One code at the width the reader expects, and the table's growth after it.
  void code(unsigned c) {
    raw(c, width);
    if (c == clear) {
      restart();
      return;
    }
    if (first) {
      first = false;
      return;
    }
    if (next < 4096) {
      ++next;
      if (next >= (1u << width) && width < 12) ++width;
    }
  }

  std::vector<std::uint8_t> finish() {
    if (nacc > 0) bytes.push_back(static_cast<std::uint8_t>(acc));
    acc = 0;
    nacc = 0;
    return bytes;
  }
};

}  // namespace veldra::test
