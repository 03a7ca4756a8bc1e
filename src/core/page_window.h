#pragma once
// Moving a picture into and out of a window of the page. Everything that
// fills part of the page from outside (the file readers, the scanners) goes
// through the placer, everything that takes part of the page out (the file
// writers, the board's printer, CAPCard printing) through the extractor, so
// the rules for a window that reaches past the page live here only.

#include <cstddef>
#include <cstdint>

#include "core/page_geometry.h"
#include "core/page_store.h"

namespace veldra::core {

// Writes picture lines into a window of the page. The window is clipped to
// the page when the placer is made; a picture wider than the window loses
// its right part, a taller one its lower lines, and the page outside the
// window keeps what it had. Lines are written through the write cursor.
class PagePlacer {
 public:
  PagePlacer(PageStore& page, const Range& window) : m_page(page), m_window(clip_to_page(page, window)) {}

  // Starts a picture of `height` lines of `width_bytes` bytes each at the
  // window's top line.
  void begin(std::uint32_t width_bytes, std::uint32_t height);
  // The next n bytes of the picture as one stream of lines, split anywhere.
  // True once the last line that lands in the window is filled; bytes after
  // it change nothing.
  bool place(const std::uint8_t* bytes, std::size_t n);
  // Picture line `line` (width_bytes bytes) in any order; lines that do not
  // land in the window are dropped.
  void place_line(std::uint32_t line, const std::uint8_t* bytes);
  bool done() const { return m_line >= m_lines; }

  // Bytes of each picture line and picture lines that land in the window.
  std::uint32_t copy_width() const { return m_copy; }
  std::uint32_t lines() const { return m_lines; }

 private:
  PageStore& m_page;
  Range m_window;
  std::uint32_t m_picture_width = 0;
  std::uint32_t m_copy = 0;
  std::uint32_t m_lines = 0;
  std::uint32_t m_line = 0;    // picture line being filled
  std::uint32_t m_column = 0;  // byte of that line the next byte is
};

// Takes the rows of a window of the page out, top to bottom, through the
// read cursor. The window is read as given: bytes of it that lie off the
// page (right of the last column or below the last line) read as clear.
// Clip the window first (clip_to_page) for only what is on the page.
class PageExtractor {
 public:
  // A chunk is whole rows, at least this many bytes of them (the last chunk
  // of the window aside): the batch the board's printer and CAPCard take
  // through the shared I/O buffer.
  static constexpr std::size_t kChunkBytes = 15872;
  // Rows in a full chunk of rows `width_bytes` wide (0 for no width).
  static std::uint32_t rows_per_chunk(std::uint32_t width_bytes);

  PageExtractor(PageStore& page, const Range& window) : m_page(page), m_window(window) {}

  const Range& window() const { return m_window; }
  // Copies the next row (width_bytes bytes) into `out`; false after the last.
  bool next_row(std::uint8_t* out);
  // Copies the next chunk of rows into `buffer` (of `capacity` bytes, cut to
  // whole rows); returns how many rows, 0 once none are left.
  std::uint32_t next_chunk(std::uint8_t* buffer, std::size_t capacity);

 private:
  PageStore& m_page;
  Range m_window;
  std::uint32_t m_next = 0;
};

}  // namespace veldra::core
