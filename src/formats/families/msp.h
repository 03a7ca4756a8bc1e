#pragma once
// Microsoft Paint MSP pictures: version 1 ("DanM", plain rows) and version 2
// ("LinS", a map of row lengths and run-length rows). Rows hold
// (width + 7) / 8 bytes, 1 bits white, read as they are.

#include <memory>
#include <span>

#include "formats/frame/frame.h"

namespace veldra::formats {

inline constexpr std::size_t kMspHeaderLength = 32;

std::unique_ptr<Reader> make_msp_reader();
// "DanM" (version 1) or "LinS" (version 2).
Certainty sniff_msp(std::span<const std::uint8_t> head);
// Version 1: the "DanM" header with its check sum, then plain rows.
std::unique_ptr<Writer> make_msp_writer();

}  // namespace veldra::formats
