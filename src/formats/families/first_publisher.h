#pragma once
// PFS First Publisher art (ART): the corner coordinates, then the rows.

#include <memory>

#include "formats/frame/frame.h"

namespace veldra::formats {

std::unique_ptr<Reader> make_art_reader();

}  // namespace veldra::formats
