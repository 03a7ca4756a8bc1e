#pragma once
// EFS images (IMG): a 44-byte header, then the rows.

#include <memory>

#include "formats/frame/frame.h"

namespace veldra::formats {

std::unique_ptr<Reader> make_efs_reader();

}  // namespace veldra::formats
