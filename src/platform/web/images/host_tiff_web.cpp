// TIFF in the web page, which has no libtiff: the program's own TIFF reader
// takes every file (what it cannot read it refuses with its own message),
// and TIFF output is left out. The page says so.

#include "platform/host_tiff.h"

namespace veldra::platform {

bool tiff_wants_library(std::span<const std::uint8_t>) { return false; }

std::optional<TiffSummary> tiff_summary(std::span<const std::uint8_t>) { return std::nullopt; }

std::optional<TiffPicture> decode_tiff(std::span<const std::uint8_t>, std::uint32_t, TiffColours, std::string& error) {
  error = "this TIFF needs libtiff, which the web page does not have";
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> encode_bits_tiff(const std::uint8_t*, int, int, int, const std::string&,
                                                          std::string& error) {
  error = "the web page does not write TIFF";
  return std::nullopt;
}

}  // namespace veldra::platform
