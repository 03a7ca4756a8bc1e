#pragma once
// Words of a file in the file's byte order, whatever the host's: a word is
// copied out of the bytes as it lies and turned round only when the host
// keeps its words the other way. Codecs load eight bytes at a step this way
// instead of assembling them a byte at a time.

#include <bit>
#include <cstdint>
#include <cstring>

namespace veldra::core {

// The value whose bytes in memory are v's, most significant first (and the
// other way round: a word loaded from big-endian bytes becomes its value).
constexpr std::uint64_t to_big_endian(std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(v);
  return v;
}
constexpr std::uint32_t to_big_endian(std::uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(v);
  return v;
}
// The same with the least significant byte first.
constexpr std::uint64_t to_little_endian(std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) return __builtin_bswap64(v);
  return v;
}

// Eight or four bytes, the first one most significant.
inline std::uint64_t load_be64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return to_big_endian(v);
}
inline std::uint32_t load_be32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return to_big_endian(v);
}

// Eight bytes, the first one least significant.
inline std::uint64_t load_le64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return to_little_endian(v);
}

}  // namespace veldra::core
