#pragma once
// Newsroom Pro pictures (CA): "T", the corner coordinates, then the rows.

#include <memory>

#include "formats/frame/frame.h"

namespace veldra::formats {

std::unique_ptr<Reader> make_ca_reader();

}  // namespace veldra::formats
