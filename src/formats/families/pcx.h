#pragma once
// ZSoft PC Paintbrush PCX pictures. Monochrome and planar colour pictures of one bit per pel in a
// plane; with the PLANES setting above 1 the planes of a row become
// consecutive page lines and the picture's palette is reported.

#include <memory>
#include <span>
#include <vector>

#include "formats/frame/bitmap.h"
#include "formats/frame/frame.h"

namespace veldra::formats {

inline constexpr std::size_t kPcxHeaderLength = 128;

std::unique_ptr<Reader> make_pcx_reader();
Certainty sniff_pcx(std::span<const std::uint8_t> head);
// The reader of a PCX page of a DCX file, the page ending at `page_end`
// (the next page's offset; 0 when it ends the file), where an 8-bit page
// keeps its palette.
std::unique_ptr<Reader> make_pcx_page_reader(std::uint64_t page_end);
// True when a PCX or DCX reader's `info` is that of a picture of 8 bits per
// pel read as drawn (256 colours, or 24 bits of true colour): its rows are
// planes of bits (info.bits_per_pel page lines a row), to be made one bit
// or written in colour rather than shown as they are. (Planar pictures of
// one bit per pel have at most 16 colours.)
bool pcx_deep_colour(const HeaderInfo& info);
// The colour of every pel of such a picture, three bytes (red, green, blue)
// a pel, row after row; `width` and `height` get the picture's size.
std::vector<std::uint8_t> pcx_deep_rgb(const Bitmap& bitmap, const HeaderInfo& info, std::uint32_t& width,
                                       std::uint32_t& height);
// Version 5, one plane of one bit, palette entry 0 black and entry 1 white.
std::unique_ptr<Writer> make_pcx_writer();

}  // namespace veldra::formats
