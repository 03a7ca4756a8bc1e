#pragma once
// How work on the picture reaches the page: one line at a time through the
// two block cursors. A line pointer from the store stays good only until its
// cursor moves to another block (in expanded memory the block is mapped
// into a half of the frame), so every loop holds at most one line per
// cursor and copies whatever it needs to keep for longer.

#include <cstddef>
#include <cstdint>

#include "core/page_store.h"

namespace veldra::core {

// Lines are written through cursor One and read through cursor Two, so a
// destination line and a source line can be held together even when both
// blocks live in expanded memory.
inline constexpr Cursor kWriteCursor = Cursor::One;
inline constexpr Cursor kReadCursor = Cursor::Two;

// A copy of part of a line with one byte of picture on either side: byte 0
// is the byte left of the part, bytes 1 .. width the part itself, byte
// width + 1 the byte right of it, then slack so that word-sized reads may
// run past the end. Bytes off the page (and every byte of a line off the
// page) read as clear.
inline constexpr std::size_t kRowSlack = 8;
inline constexpr std::size_t padded_row_bytes(std::size_t width) { return width + 2 + kRowSlack; }
void read_padded_row(PageStore& page, std::int64_t line, std::uint32_t left, std::uint32_t width,
                     std::uint8_t* row);

}  // namespace veldra::core
