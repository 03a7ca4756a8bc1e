#pragma once
// Whole-line byte work shared by the image operations, the readers, the
// writers and the dumps: eight bytes a step (the optimiser leaves plain
// byte loops of unknown length alone at -O2), then the odd bytes. The byte
// order inside a word does not matter to any of them.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace veldra::core {

// to[i] = combine(a[i], b[i]) for n bytes; `to` may be `a` or `b`.
template <typename Combine>
inline void combine_bytes(std::uint8_t* to, const std::uint8_t* a, const std::uint8_t* b, std::size_t n,
                          Combine combine) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    x = combine(x, y);
    std::memcpy(to + i, &x, 8);
  }
  for (; i < n; ++i) to[i] = static_cast<std::uint8_t>(combine(a[i], b[i]));
}

// to[i] = ~from[i]; `to` may be `from`.
inline void invert_bytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  combine_bytes(to, from, from, n, [](std::uint64_t x, std::uint64_t) { return ~x; });
}

// to[i] |= from[i] and to[i] ^= from[i]; the two must not overlap.
inline void or_bytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  combine_bytes(to, to, from, n, [](std::uint64_t x, std::uint64_t y) { return x | y; });
}
inline void xor_bytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  combine_bytes(to, to, from, n, [](std::uint64_t x, std::uint64_t y) { return x ^ y; });
}

}  // namespace veldra::core
