/*
 * Carries out the whole-line image operations on a page range: each one clips the range to the
 * page, returns at once when nothing is left, and then walks the lines, stepping progress once per
 * line, pair or output line it handles. Lines are reached one at a time through the store's write
 * and read cursors. The line above in XOR and the source line in doubling are copied into local
 * buffers rather than held as pointers. Halving works top down and doubling bottom up, so that no
 * source line is overwritten before it is read. run_line_operation maps each operation onto one of
 * these helpers or onto the filters, and only the tilts use the skew angle.
 */
#include "imageops/line_operations.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/byte_spans.h"
#include "core/page_lines.h"
#include "imageops/filters.h"
#include "imageops/line_kernels.h"

namespace veldra::imageops {

namespace {

// Gives a pointer to the range's first byte on line y through the write cursor. read_line does the
// same through the read cursor, so flip and halve can hold one line from each cursor at once.
std::uint8_t* write_line(core::PageStore& page, const Range& r, std::uint32_t y) {
  return page.line(core::kWriteCursor, y) + r.left_byte;
}

std::uint8_t* read_line(core::PageStore& page, const Range& r, std::uint32_t y) {
  return page.line(core::kReadCursor, y) + r.left_byte;
}

}  // namespace

// Sets every byte of each clipped line to value. The dispatcher passes 0x00 for Delete and 0xFF
// for Blank.
void fill_range(core::PageStore& page, const Range& range, std::uint8_t value, LineProgress& progress) {
  const Range r = core::clip_to_page(page, range);
  if (core::is_empty(r)) return;
  for (std::uint32_t y = r.top_line; y < r.top_line + r.height_lines; ++y) {
    std::memset(write_line(page, r, y), value, r.width_bytes);
    progress.line();
  }
}

void negate_range(core::PageStore& page, const Range& range, LineProgress& progress) {
  const Range r = core::clip_to_page(page, range);
  if (core::is_empty(r)) return;
  for (std::uint32_t y = r.top_line; y < r.top_line + r.height_lines; ++y) {
    std::uint8_t* line = write_line(page, r, y);
    core::invert_bytes(line, line, r.width_bytes);
    progress.line();
  }
}

void mirror_range(core::PageStore& page, const Range& range, LineProgress& progress) {
  const Range r = core::clip_to_page(page, range);
  if (core::is_empty(r)) return;
  for (std::uint32_t y = r.top_line; y < r.top_line + r.height_lines; ++y) {
    mirror_bytes(write_line(page, r, y), r.width_bytes);
    progress.line();
  }
}

// Exchanges line top + k with line bottom - k across the top half. With an odd height the middle
// line stays as it is: five lines swap 0 with 4 and 1 with 3, and leave 2 alone. Progress steps
// once per pair, not once per line.
void flip_range(core::PageStore& page, const Range& range, LineProgress& progress) {
  const Range r = core::clip_to_page(page, range);
  if (core::is_empty(r)) return;
  const std::uint32_t bottom = r.top_line + r.height_lines - 1;
  // One pass is made even for a single line; it exchanges the line with
  // itself.
  const std::uint32_t pairs = std::max<std::uint32_t>(1, r.height_lines / 2);
  for (std::uint32_t k = 0; k < pairs; ++k) {
    std::uint8_t* upper = write_line(page, r, r.top_line + k);
    std::uint8_t* lower = read_line(page, r, bottom - k);
    // Equal pointers mean the same line, and swap_bytes takes only lines that do not overlap.
    if (upper != lower) swap_bytes(upper, lower, r.width_bytes);
    progress.line();
  }
}

// Each line becomes itself XOR the original of the line above, so lines A, B, C turn into A, A^B,
// B^C. The first line is XORed with zeros and stays as it was.
void xor_lines(core::PageStore& page, const Range& range, LineProgress& progress) {
  const Range r = core::clip_to_page(page, range);
  if (core::is_empty(r)) return;
  // The line above as it was before it was changed; clear for the first.
  std::vector<std::uint8_t> above(r.width_bytes, 0), was(r.width_bytes);
  for (std::uint32_t y = r.top_line; y < r.top_line + r.height_lines; ++y) {
    std::uint8_t* line = write_line(page, r, y);
    std::memcpy(was.data(), line, r.width_bytes);
    core::xor_bytes(line, above.data(), r.width_bytes);
    // The swap makes the saved copy of this line the next line's 'above' without allocating. The
    // old buffer, now in was, is overwritten by the next memcpy.
    above.swap(was);
    progress.line();
  }
}

// Horizontal halving shrinks each line in place to its first width / 2 bytes. Vertical and Both
// keep lines top, top + 2, top + 4 and so on in the top half.
void halve_range(core::PageStore& page, const Range& range, Axes axes, LineProgress& progress) {
  const Range r = core::clip_to_page(page, range);
  if (core::is_empty(r)) return;
  if (axes == Axes::Horizontal) {
    for (std::uint32_t y = r.top_line; y < r.top_line + r.height_lines; ++y) {
      std::uint8_t* line = write_line(page, r, y);
      halve_bytes(line, r.width_bytes, line);
      progress.line();
    }
    return;
  }
  // Line top + k takes line top + 2k. A single line still makes one pass,
  // onto itself, which for BOTH halves it horizontally.
  const std::uint32_t lines = std::max<std::uint32_t>(1, r.height_lines / 2);
  for (std::uint32_t k = 0; k < lines; ++k) {
    std::uint8_t* to = write_line(page, r, r.top_line + k);
    const std::uint8_t* from = read_line(page, r, r.top_line + 2 * k);
    // Both halves the source straight into the destination. Vertical copies the line whole, and
    // skips the copy when both pointers are the same line, since memcpy needs distinct buffers.
    if (axes == Axes::Both)
      halve_bytes(from, r.width_bytes, to);
    else if (to != from)
      std::memcpy(to, from, r.width_bytes);
    progress.line();
  }
}

void double_range(core::PageStore& page, const Range& range, Axes axes, LineProgress& progress) {
  const Range r = core::clip_to_page(page, range);
  if (core::is_empty(r)) return;
  const std::uint32_t page_width = page.width();
  std::uint32_t width = r.width_bytes;
  if (axes != Axes::Vertical) {
    // The room is the byte columns from the left byte up to the page's last column, halved. With a
    // 100-byte page and left byte 10, room is 89 / 2 = 44, so the doubled 88 bytes fill columns 10
    // to 97. A range that starts on or past the last column gets no room.
    const std::uint32_t room = r.left_byte + 1 < page_width ? (page_width - r.left_byte - 1) / 2 : 0;
    width = std::min(width, room);
  }
  if (axes == Axes::Horizontal) {
    // Nothing fits, so nothing is written and no progress is stepped.
    if (width == 0) return;
    for (std::uint32_t y = r.top_line; y < r.top_line + r.height_lines; ++y) {
      std::uint8_t* line = write_line(page, r, y);
      double_bytes(line, width, line);
      progress.line();
    }
    return;
  }
  const std::uint32_t page_length = page.length();
  const std::uint32_t room = r.top_line + 1 < page_length ? (page_length - r.top_line - 1) / 2 : 0;
  const std::uint32_t height = std::min(r.height_lines, room);
  // This happens only when the top line is one of the page's last two lines.
  if (height == 0) {
    // No room for a second line: the one pass left copies the top line onto
    // itself, doubled horizontally for BOTH.
    if (axes == Axes::Both && width > 0) {
      std::uint8_t* line = write_line(page, r, r.top_line);
      double_bytes(line, width, line);
    }
    progress.line();
    return;
  }
  // From the bottom up, so that every source line is read before the
  // doubled lines below it reach it.
  std::vector<std::uint8_t> source(axes == Axes::Both ? width : r.width_bytes);
  if (source.empty()) return;
  // Line top itself is never touched in this loop, and progress steps twice per source line. Each
  // source is copied out first because at k = 1 its own line, top + 1, is also a destination. With
  // three lines, top + 3 goes to top + 6 and top + 5, top + 2 goes to top + 4 and top + 3, and top
  // + 1 goes to top + 2 and top + 1.
  for (std::uint32_t k = height; k >= 1; --k) {
    std::memcpy(source.data(), read_line(page, r, r.top_line + k), source.size());
    for (std::uint32_t y : {r.top_line + 2 * k, r.top_line + 2 * k - 1}) {
      std::uint8_t* line = write_line(page, r, y);
      if (axes == Axes::Both)
        double_bytes(source.data(), width, line);
      else
        std::memcpy(line, source.data(), source.size());
      progress.line();
    }
  }
}

// LEFT returns the steps taken so far. RIGHT counts them down from a start of h, 2h or h / 2. With
// four lines: One Left gives 0, 1, 2, 3; One Right gives 4, 3, 2, 1; Half Left gives 0, 1, 1, 2;
// and Half Right gives 2, 1, 1, 0.
std::uint64_t tilt_shift(TiltDirection direction, SkewAngle angle, std::uint32_t lines, std::uint32_t line_index) {
  const std::uint64_t h = lines, i = line_index;
  // Steps taken before this line. At half the angle the count steps after
  // each line whose number of lines still to go is even.
  std::uint64_t steps = 0;
  switch (angle) {
    case SkewAngle::One: steps = i; break;
    case SkewAngle::Two: steps = 2 * i; break;
    // With five lines, the odd case gives 0, 0, 1, 1, 2.
    case SkewAngle::Half: steps = h % 2 == 0 ? (i + 1) / 2 : i / 2; break;
  }
  if (direction == TiltDirection::Left) return steps;
  // For line_index < lines the subtraction cannot go below zero, because steps reaches at most h -
  // 1, 2h - 2 or h / 2.
  std::uint64_t start = h;
  if (angle == SkewAngle::Two) start = 2 * h;
  if (angle == SkewAngle::Half) start = h / 2;
  return start - steps;
}

void tilt_range(core::PageStore& page, const Range& range, TiltDirection direction, SkewAngle angle,
                LineProgress& progress) {
  const Range r = core::clip_to_page(page, range);
  if (core::is_empty(r)) return;
  // shift_pels_right needs width + 2 bytes of scratch, and one buffer serves every line.
  std::vector<std::uint8_t> scratch(r.width_bytes + 2);
  for (std::uint32_t i = 0; i < r.height_lines; ++i) {
    // The whole page line: what is shifted past the range's right edge
    // lands to its right, but never beyond the line's end.
    std::uint8_t* line = page.line(core::kWriteCursor, r.top_line + i);
    shift_pels_right(line, page.width(), r.left_byte, r.width_bytes, tilt_shift(direction, angle, r.height_lines, i),
                     scratch.data());
    progress.line();
  }
}

// Edge and the five filters are handed to the filter code with the range and progress unchanged.
void run_line_operation(core::PageStore& page, LineOperation operation, const Range& range, SkewAngle angle,
                        LineProgress& progress) {
  switch (operation) {
    case LineOperation::Delete: fill_range(page, range, 0x00, progress); break;
    case LineOperation::Blank: fill_range(page, range, 0xFF, progress); break;
    case LineOperation::Negate: negate_range(page, range, progress); break;
    case LineOperation::Mirror: mirror_range(page, range, progress); break;
    case LineOperation::Flip: flip_range(page, range, progress); break;
    case LineOperation::XorLines: xor_lines(page, range, progress); break;
    case LineOperation::Edge: edge_range(page, range, progress); break;
    case LineOperation::Contrast: filter_range(page, range, FilterMode::Contrast, progress); break;
    case LineOperation::Gray: filter_range(page, range, FilterMode::Gray, progress); break;
    case LineOperation::Smooth: filter_range(page, range, FilterMode::Smooth, progress); break;
    case LineOperation::Wash: filter_range(page, range, FilterMode::Wash, progress); break;
    case LineOperation::Unstep: filter_range(page, range, FilterMode::Unstep, progress); break;
    case LineOperation::HalveBoth: halve_range(page, range, Axes::Both, progress); break;
    case LineOperation::HalveHorizontal: halve_range(page, range, Axes::Horizontal, progress); break;
    case LineOperation::HalveVertical: halve_range(page, range, Axes::Vertical, progress); break;
    case LineOperation::DoubleBoth: double_range(page, range, Axes::Both, progress); break;
    case LineOperation::DoubleHorizontal: double_range(page, range, Axes::Horizontal, progress); break;
    case LineOperation::DoubleVertical: double_range(page, range, Axes::Vertical, progress); break;
    case LineOperation::TiltLeft: tilt_range(page, range, TiltDirection::Left, angle, progress); break;
    case LineOperation::TiltRight: tilt_range(page, range, TiltDirection::Right, angle, progress); break;
  }
}

}  // namespace veldra::imageops
