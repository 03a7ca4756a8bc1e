#pragma once
// Text files drawn onto the page with the typing font, one glyph per byte.
// The reader draws through the context's drawing surface rather than
// delivering lines.

#include <memory>
#include <span>

#include "formats/frame/frame.h"

namespace veldra::formats {

std::unique_ptr<Reader> make_text_reader();

}  // namespace veldra::formats
