#pragma once
// Ricoh IS30 pixel images: an 18-byte header that gives the sizes as ASCII
// digits, then the rows.

#include <memory>

#include "formats/frame/frame.h"

namespace veldra::formats {

std::unique_ptr<Reader> make_pig_reader();

}  // namespace veldra::formats
