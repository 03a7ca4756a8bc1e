#pragma once
// How the image operations reach the page: one line at a time through the
// two block cursors. A line pointer from the store stays good only until its
// cursor moves to another block (in expanded memory the block is mapped
// into a half of the frame), so every loop holds at most one line per
// cursor and copies whatever it needs to keep for longer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "core/page_store.h"
#include "draw/pointer.h"

namespace veldra::imageops {

using draw::Range;

// Lines are written through cursor One and read through cursor Two, so a
// destination line and a source line can be held together even when both
// blocks live in expanded memory.
inline constexpr core::Cursor kWriteCursor = core::Cursor::One;
inline constexpr core::Cursor kReadCursor = core::Cursor::Two;

// Counts the lines an operation has done and steps the busy indicator once
// every 16 of them, so a long operation shows that it is alive without
// spending time on the display for every line.
class Progress {
 public:
  static constexpr int kLinesPerStep = 16;

  Progress() = default;
  explicit Progress(std::function<void()> step) : m_step(std::move(step)) {}

  void line() {
    if (--m_left == 0) {
      m_left = kLinesPerStep;
      if (m_step) m_step();
    }
  }

 private:
  std::function<void()> m_step;
  int m_left = kLinesPerStep;
};

// The part of the range that lies on the page (possibly empty).
Range clip_to_page(const core::PageStore& page, const Range& range);

inline bool is_empty(const Range& range) { return range.width_bytes == 0 || range.height_lines == 0; }

// A copy of part of a line with one byte of picture on either side: byte 0
// is the byte left of the part, bytes 1 .. width the part itself, byte
// width + 1 the byte right of it, then slack so that word-sized reads may
// run past the end. Bytes off the page (and every byte of a line off the
// page) read as clear.
inline constexpr std::size_t kRowSlack = 8;
inline constexpr std::size_t padded_row_bytes(std::size_t width) { return width + 2 + kRowSlack; }
void read_padded_row(core::PageStore& page, std::int64_t line, std::uint32_t left, std::uint32_t width,
                     std::uint8_t* row);

}  // namespace veldra::imageops
