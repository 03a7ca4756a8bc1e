#pragma once
// Places and rectangles in the virtual page, shared by everything that works
// on a part of the picture: the pointer that chooses them, the image
// operations, and whatever reads, writes or prints a range.

#include <cstdint>

#include "core/page_store.h"

namespace veldra::core {

// A place in the page: pel column (byte * 8 + bit, bit 0 the leftmost pel
// of its byte) and line.
struct PagePoint {
  std::int32_t pel = 0;
  std::int32_t line = 0;
  std::int32_t byte() const { return pel >> 3; }
  std::int32_t bit() const { return pel & 7; }
  bool operator==(const PagePoint&) const = default;
};

// A window of the page: the rectangle the range-based commands work on, the
// place a picture is read into or written from, the area a device scans or
// prints. Whole bytes, and the line of the lower corner is not part of it.
struct Range {
  std::uint32_t left_byte = 0;
  std::uint32_t top_line = 0;
  std::uint32_t width_bytes = 0;
  std::uint32_t height_lines = 0;
  std::uint32_t width_pels() const { return width_bytes * 8; }
};

inline bool is_empty(const Range& range) { return range.width_bytes == 0 || range.height_lines == 0; }

// The part of the range that lies on the page (possibly empty).
Range clip_to_page(const PageStore& page, const Range& range);

}  // namespace veldra::core
