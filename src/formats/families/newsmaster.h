#pragma once
// NewsMaster graphics libraries (SHP): each graphic a 4-byte header (byte 1
// rows, byte 2 width in pels), its rows, then a separator byte; the reader
// stacks them at the left of 80-byte lines, in one picture as long as a
// PrintShop library's.

#include <memory>

#include "formats/families/printshop.h"
#include "formats/frame/frame.h"

namespace veldra::formats {

std::unique_ptr<Reader> make_newsmaster_reader();

}  // namespace veldra::formats
