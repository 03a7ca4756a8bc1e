#pragma once
// Whole-line byte work shared by the readers, writers and dumps: eight
// bytes a step (the optimiser leaves plain byte loops of unknown length
// alone at -O2), then the odd bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace veldra::core {

// to[i] = ~from[i]; to may be from.
inline void invert_bytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, from + i, 8);
    w = ~w;
    std::memcpy(to + i, &w, 8);
  }
  for (; i < n; ++i) to[i] = static_cast<std::uint8_t>(~from[i]);
}

// to[i] ^= from[i].
inline void xor_bytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t a, b;
    std::memcpy(&a, to + i, 8);
    std::memcpy(&b, from + i, 8);
    a ^= b;
    std::memcpy(to + i, &a, 8);
  }
  for (; i < n; ++i) to[i] ^= from[i];
}

}  // namespace veldra::core
