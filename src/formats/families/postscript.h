#pragma once
// PostScript files of scanner graphics, whose hexadecimal image data is read
// as rows.

#include <cstddef>
#include <memory>
#include <span>

#include "formats/frame/frame.h"

namespace veldra::formats {

inline constexpr std::size_t kPostScriptHeaderLength = 2;

std::unique_ptr<Reader> make_postscript_reader();
Certainty sniff_postscript(std::span<const std::uint8_t> head);

}  // namespace veldra::formats
