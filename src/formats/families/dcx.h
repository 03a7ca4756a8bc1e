#pragma once
// Multi-page DCX fax files: a table of page offsets, each page a PCX picture.
// A file of several pages asks which page to read.

#include <cstddef>
#include <memory>
#include <span>

#include "formats/frame/frame.h"

namespace veldra::formats {

inline constexpr std::size_t kDcxTableLength = 256;

std::unique_ptr<Reader> make_dcx_reader();
Certainty sniff_dcx(std::span<const std::uint8_t> head);

}  // namespace veldra::formats
