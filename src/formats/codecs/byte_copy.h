#pragma once
// Rows copied from a file's bytes into the picture, as stored or with every
// byte complemented, in one pass: a reader of plain rows (TIFF without
// compression, whose white is a clear bit) touches each byte once, as a
// memcpy does, instead of copying and then inverting.

#include <cstddef>
#include <cstdint>

#include "formats/codecs/packbits.h"

namespace veldra::formats {

// to[i] = from[i], or ~from[i] with Sense::Inverted, for n bytes; the two
// must not overlap.
void copy_bytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n, packbits::Sense sense);

// The portable loop that copy_bytes uses where no vector unit is chosen:
// the reference the tests hold the vector paths to.
void copy_bytes_portable(std::uint8_t* to, const std::uint8_t* from, std::size_t n, packbits::Sense sense);

}  // namespace veldra::formats
