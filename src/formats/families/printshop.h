#pragma once
// PrintShop graphics libraries (DAT): graphics of 88 x 52 pels (572 bytes
// each) one after another, laid out seven across, 77 bytes x 52 lines per
// band, in one picture of kClipArtLibraryLines lines.

#include <cstdint>
#include <memory>

#include "formats/frame/frame.h"

namespace veldra::formats {

// Clip-art libraries are read as one tall picture, declared this many lines
// long; the library ends where the file does.
inline constexpr std::uint32_t kClipArtLibraryLines = 6000;

std::unique_ptr<Reader> make_printshop_reader();

}  // namespace veldra::formats
