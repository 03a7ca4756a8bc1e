#pragma once
// The operations that change a range of the page line by line: clearing,
// blanking, negating, mirroring, flipping, XOR with the line above, halving,
// doubling and tilting, and the neighbourhood filters, behind one entry that
// the IMAGE leaves share. Each works on whole bytes and whole lines; what
// lies off the page is left alone.

#include <cstdint>

#include "core/page_geometry.h"
#include "core/page_store.h"
#include "core/progress.h"

namespace veldra::imageops {

using core::LineProgress;
using core::Range;

enum class LineOperation {
  Delete,
  Mirror,
  Negate,
  Blank,
  Flip,
  XorLines,
  Edge,
  Contrast,
  Gray,
  Smooth,
  Wash,
  Unstep,
  HalveBoth,
  HalveHorizontal,
  HalveVertical,
  DoubleBoth,
  DoubleHorizontal,
  DoubleVertical,
  TiltLeft,
  TiltRight,
};

// How steeply TILT skews: one pel per line, two pels per line, or one pel
// every second line (the session's skew angle 0, 1, 2).
enum class SkewAngle { One = 0, Two = 1, Half = 2 };

void run_line_operation(core::PageStore& page, LineOperation operation, const Range& range, SkewAngle angle,
                        LineProgress& progress);

// The pieces, for callers and tests that want one of them alone.
void fill_range(core::PageStore& page, const Range& range, std::uint8_t value, LineProgress& progress);
void negate_range(core::PageStore& page, const Range& range, LineProgress& progress);
void mirror_range(core::PageStore& page, const Range& range, LineProgress& progress);
void flip_range(core::PageStore& page, const Range& range, LineProgress& progress);
void xor_lines(core::PageStore& page, const Range& range, LineProgress& progress);

enum class Axes { Both, Horizontal, Vertical };

// Halving keeps every second pel and/or line in the range's left half and
// top half; the rest of the range keeps its old content.
void halve_range(core::PageStore& page, const Range& range, Axes axes, LineProgress& progress);

// Doubling writes each pel twice to the right and/or each line twice
// downwards from the range's top-left. Horizontally the range is first
// narrowed so that the doubled line ends before the page's last byte
// column; vertically it is shortened so that the doubled lines end before
// the page's last line. Vertical doubling keeps the range's top line and
// doubles the lines below it (line top + k goes to top + 2k - 1 and
// top + 2k, k = 1 .. h).
void double_range(core::PageStore& page, const Range& range, Axes axes, LineProgress& progress);

// The shift (in pels) of each line of a TILT of `lines` lines, top first.
// LEFT leaves the top line and shifts lower lines further; RIGHT shifts the
// top line furthest. Both move pels to the right only.
enum class TiltDirection { Left, Right };
std::uint64_t tilt_shift(TiltDirection direction, SkewAngle angle, std::uint32_t lines, std::uint32_t line_index);
void tilt_range(core::PageStore& page, const Range& range, TiltDirection direction, SkewAngle angle,
                LineProgress& progress);

}  // namespace veldra::imageops
