#pragma once
// Dr. Halo CUT pictures: a 6-byte header (width, height, a word not used)
// and rows of run-length packets of one byte per pel; a pel that is not
// zero is a set bit.

#include <memory>

#include "formats/frame/frame.h"

namespace veldra::formats {

inline constexpr std::size_t kCutHeaderLength = 6;

std::unique_ptr<Reader> make_cut_reader();

}  // namespace veldra::formats
