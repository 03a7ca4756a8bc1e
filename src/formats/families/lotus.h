#pragma once
// Lotus PIC graphs, drawn as lines through the context's drawing surface.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "formats/frame/frame.h"

namespace veldra::formats {

inline constexpr std::size_t kLotusHeaderLength = 17;

std::unique_ptr<Reader> make_lotus_reader();
Certainty sniff_lotus(std::span<const std::uint8_t> head);

// Where a Lotus point (X from 0 to 3199, Y from 0 to 2310 growing upwards)
// lands in the placement window.
core::PagePoint lotus_point(const ReadSettings& settings, std::uint16_t x, std::uint16_t y);

}  // namespace veldra::formats
