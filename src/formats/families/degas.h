#pragma once
// DEGAS pictures of the Atari ST (PI1 low, PI2 medium and PI3 high
// resolution, and their compressed forms PC1, PC2 and PC3): a resolution
// word, sixteen palette words and the 32,000 bytes of screen memory. For the
// page the interleaved plane words of low and medium resolution become
// packed colour indices (four or two bits per pel, most significant first),
// each screen line of 160 converted bytes filling two page lines of 80
// bytes: the picture is 80 bytes x 400 lines. Read as drawn with colours
// (ReadSize::AsDrawn and more than one plane), the screen comes at its own
// resolution with its planes as lines. High resolution is one plane of
// 640 x 400.

#include <memory>

#include "formats/frame/frame.h"

namespace veldra::formats {

std::unique_ptr<Reader> make_degas_reader();

}  // namespace veldra::formats
