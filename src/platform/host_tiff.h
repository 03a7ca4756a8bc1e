#pragma once
// TIFF through libtiff, for the converter and the FILE leaves alike: the
// files the program's own TIFF reader does not take (grey, colour and
// palette pictures, Group 4, two-dimensional Group 3, LZW, Deflate, JPEG,
// tiles, separate planes, BigTIFF, a stated orientation, pages past the
// first), read into grey levels and colours the way PNG input is; and the
// converter's TIFF output.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/host_images.h"

namespace veldra::platform {

// True when the program's own reader would get the file wrong or refuse it
// while libtiff reads it: decided from the header and the first directory
// alone. A file the own reader reads today is never sent to libtiff.
bool tiff_wants_library(std::span<const std::uint8_t> bytes);

// What libtiff says of the file as a whole; empty when it cannot open it.
struct TiffSummary {
  std::uint32_t pages = 0;
  std::string compression;  // of the first page, in a few words
};
std::optional<TiffSummary> tiff_summary(std::span<const std::uint8_t> bytes);

// One page (counted from 1) as the eye sees it: the orientation applied,
// a palette through its colours, transparency over white.
struct TiffPicture {
  GreyImage grey;                 // Rec. 601 luma, as PNG input has it
  std::vector<std::uint8_t> rgb;  // width x height x 3, the colours; empty unless kept
  std::uint32_t pages = 0;
  std::string compression;
  // False when libtiff could not decode every part: the rest is black.
  bool complete = true;
  std::string problem;
};
enum class TiffColours { Dropped, Kept };
// Empty with the reason in `error`: libtiff's own words, no such page, or
// a picture too large (at most 2^31 pels). Damaged picture data give what
// libtiff decoded, marked incomplete.
std::optional<TiffPicture> decode_tiff(std::span<const std::uint8_t> bytes, std::uint32_t page, TiffColours colours,
                                       std::string& error);

// One-bit rows (a set bit white, `width_bytes` apart) as a one-page TIFF:
// compression none, packbits, g3 (one-dimensional with end-of-line codes)
// or g4. Empty with a message for an unknown compression or an empty
// picture.
std::optional<std::vector<std::uint8_t>> encode_bits_tiff(const std::uint8_t* bits, int width_bytes, int width,
                                                          int height, const std::string& compression,
                                                          std::string& error);

}  // namespace veldra::platform
