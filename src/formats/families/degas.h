#pragma once
// DEGAS pictures of the Atari ST, uncompressed (PI1 low and PI2 medium
// resolution): a resolution word, sixteen palette words and the 32,000 bytes
// of screen memory, whose interleaved plane words the reader turns into
// packed colour indices (four or two bits per pel, most significant first).
// Each screen line of 160 converted bytes fills two page lines of 80 bytes:
// the picture is 80 bytes x 400 lines.

#include <memory>

#include "formats/frame/frame.h"

namespace veldra::formats {

std::unique_ptr<Reader> make_degas_reader();

}  // namespace veldra::formats
