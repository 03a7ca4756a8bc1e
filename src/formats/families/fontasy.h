#pragma once
// FONTASY load blocks and BASIC PUT/GET blocks (RAW), read and written: the
// width in pels and the height as two little-endian words, then the rows.

#include <memory>

#include "formats/frame/frame.h"

namespace veldra::formats {

std::unique_ptr<Reader> make_fontasy_reader();
std::unique_ptr<Writer> make_fontasy_writer();

}  // namespace veldra::formats
