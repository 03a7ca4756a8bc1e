#pragma once
// The neighbourhood filters: each pel of a range is decided from itself and
// its eight neighbours as the picture was before the filter ran. The
// window filters weigh a pel by S = (set neighbours) + 3 * (the pel itself);
// EDGE compares a pel with the three pels below it. Neighbours outside the
// range are taken from the picture around it, and pels off the page count
// as clear.

#include <cstddef>
#include <cstdint>

#include "core/page_geometry.h"
#include "core/page_store.h"
#include "core/progress.h"
#include "imageops/line_kernels.h"

namespace veldra::imageops {

using core::LineProgress;
using core::Range;

enum class FilterMode {
  Contrast,  // set when S >= 6
  Gray,      // a dither by pel position for the middle weights
  Smooth,    // a running sum of S along the line
  Wash,      // removes lone dots, fills in nearly surrounded ones
  Unstep,    // evens out single steps of diagonal edges
};

// Filters one line. The three rows are padded rows (see read_padded_row) of
// the lines above, at and below the line; `out` receives `width` bytes and
// may be the page line itself, since the rows are copies.
void filter_row(FilterMode mode, const std::uint8_t* above, const std::uint8_t* current,
                const std::uint8_t* below, std::size_t width, std::uint8_t* out);

// The ways SMOOTH can go along a line: 64 pels at a time in a word, or in
// AVX2 or AVX-512 vectors. filter_row takes the fastest the processor has;
// all give the same bytes.
using SmoothPath = KernelPath;

// SMOOTH on one line by `path`, as filter_row does it; false, with nothing
// written, where this processor or build does not have the path.
bool smooth_row_by(SmoothPath path, const std::uint8_t* above, const std::uint8_t* current,
                   const std::uint8_t* below, std::size_t width, std::uint8_t* out);

// EDGE on one line: a pel is set when it differs from any of the three pels
// below it. `current` and `below` are padded rows; `out` gets `width` bytes.
void edge_row(const std::uint8_t* current, const std::uint8_t* below, std::size_t width, std::uint8_t* out);

// filter_row and edge_row by one path, for the tests that hold the paths
// against each other; false, with nothing written, where this processor or
// build does not have it.
bool filter_row_by(KernelPath path, FilterMode mode, const std::uint8_t* above, const std::uint8_t* current,
                   const std::uint8_t* below, std::size_t width, std::uint8_t* out);
bool edge_row_by(KernelPath path, const std::uint8_t* current, const std::uint8_t* below, std::size_t width,
                 std::uint8_t* out);

// The filters over a range of the page, top line first.
void filter_range(core::PageStore& page, const Range& range, FilterMode mode, LineProgress& progress);
void edge_range(core::PageStore& page, const Range& range, LineProgress& progress);

}  // namespace veldra::imageops
