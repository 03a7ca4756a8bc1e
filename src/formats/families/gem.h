#pragma once
// GEM paint images (IMG): a header of big-endian words (version 1, header
// length in words, planes, pattern length, pel size in microns, width in pels,
// height in lines), then each scan line as packets: solid runs, pattern runs,
// bit strings and vertical-replication records. GEM stores black as 1; the
// reader and the writer invert, so a lit page dot is a white GEM pel.
//
// Pictures with several planes keep their planes: each scan line is the
// plane lines one after another. With the PLANES setting above 1 they are
// page lines of their own (the screen shows them as one line, in a fixed
// four-grey palette); otherwise they stand side by side on one page line.

#include <memory>
#include <span>

#include "formats/frame/frame.h"

namespace veldra::formats {

std::unique_ptr<Reader> make_gem_reader();
Certainty sniff_gem(std::span<const std::uint8_t> head);
// One plane, with vertical replication of repeated lines.
std::unique_ptr<Writer> make_gem_writer();

}  // namespace veldra::formats
