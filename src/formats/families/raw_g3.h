#pragma once
// Raw Group 3 fax files, as pbmtog3, ImageMagick and fax programs write them:
// no header, only Modified Huffman lines separated by end-of-line codes and
// ended by the return to control (six end-of-line codes) or by the end of
// the data. The width is what the first line's runs add up to (1728 pels on
// a standard page, 2048 or 2432 on wider ones); the height is as many lines
// as decode. Some fax modems write every byte least significant bit first;
// such files are read too. Two-dimensional (Modified READ) streams are
// recognised and refused by name.

#include <cstdint>
#include <memory>
#include <span>

#include "formats/frame/frame.h"

namespace veldra::formats {

// Weak: the first line (behind an end-of-line code) decodes, in either bit
// order, to exactly 1728, 2048 or 2432 pels and ends at an end-of-line code.
// Random bytes almost never do, so the test runs after every other one.
Certainty sniff_raw_g3(std::span<const std::uint8_t> head);

std::unique_ptr<Reader> make_raw_g3_reader();

}  // namespace veldra::formats
