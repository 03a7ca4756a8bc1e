#pragma once
// The largest picture the converter and the whole-picture readers take. A
// header may claim anything; memory grows only with what the body holds, but
// a picture this large would no longer fit the page geometry or the writers'
// row counts, so its header is refused by its size, with that size named.

#include <cstdint>
#include <string>

namespace veldra::platform {

// 512 MiB of one-bit bitmap: 65,536 x 65,536 pels, or any shape of the same
// bytes (lines padded to whole bytes), and no side over 16,777,215 pels.
inline constexpr std::uint64_t kLargestBitmapBytes = std::uint64_t{1} << 29;
inline constexpr std::uint64_t kLongestSide = 0xFFFFFF;

inline bool picture_too_large(std::uint64_t width_pels, std::uint64_t lines) {
  if (width_pels > kLongestSide || lines > kLongestSide) return true;
  return (width_pels + 7) / 8 * lines > kLargestBitmapBytes;
}

// "too large (W x H): ...", the refusal every reader gives such a header.
inline std::string too_large_message(std::uint64_t width_pels, std::uint64_t lines) {
  return "too large (" + std::to_string(width_pels) + " x " + std::to_string(lines) +
         "): the most is 65536 x 65536 pels, 2^29 bytes of bitmap";
}

}  // namespace veldra::platform
