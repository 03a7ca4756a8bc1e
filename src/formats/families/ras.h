#pragma once
// Show files (RAS): no header, the rows of a 640 x 184 picture.

#include <memory>

#include "formats/frame/frame.h"

namespace veldra::formats {

std::unique_ptr<Reader> make_ras_reader();

}  // namespace veldra::formats
