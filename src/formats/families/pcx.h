#pragma once
// ZSoft PC Paintbrush PCX pictures. Monochrome and planar colour pictures of one bit per pel in a
// plane; with the PLANES setting above 1 the planes of a row become
// consecutive page lines and the picture's palette is reported.

#include <memory>
#include <span>

#include "formats/frame/frame.h"

namespace veldra::formats {

inline constexpr std::size_t kPcxHeaderLength = 128;

std::unique_ptr<Reader> make_pcx_reader();
Certainty sniff_pcx(std::span<const std::uint8_t> head);
// Version 5, one plane of one bit, palette entry 0 black and entry 1 white.
std::unique_ptr<Writer> make_pcx_writer();

}  // namespace veldra::formats
