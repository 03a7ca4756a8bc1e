#pragma once
// The rows of a window of the virtual page, moved in batches through the
// shared I/O buffer: the placer writes scanned rows into the window, the
// extractor copies the window's rows out for the board's printer.

#include <cstddef>
#include <cstdint>

#include "core/page_store.h"

namespace veldra::scan {

// A range put in order: left byte column, top line, width in bytes, height.
struct Window {
  std::uint32_t left_byte = 0;
  std::uint32_t top_line = 0;
  std::uint32_t width_bytes = 0;
  std::uint32_t height_lines = 0;
};

class PagePlacer {
 public:
  PagePlacer(core::PageStore& page, const Window& window) : m_page(page), m_window(window) {}

  void reset() { m_rows = 0; }
  // Places the whole rows of `bytes` bytes (W bytes a row) in the next rows
  // of the window; rows past the window's bottom (or the page's) are
  // dropped. False when the window is full afterwards.
  bool place(const std::uint8_t* rows, std::size_t bytes);
  bool full() const;
  std::uint32_t rows_placed() const { return m_rows; }

 private:
  core::PageStore& m_page;
  Window m_window;
  std::uint32_t m_rows = 0;
};

class PageExtractor {
 public:
  // A chunk holds whole rows, at least this many bytes but the last.
  static constexpr std::size_t kChunkBytes = 15872;

  PageExtractor(core::PageStore& page, const Window& window) : m_page(page), m_window(window) {}

  void reset() { m_rows = 0; }
  // Copies the next rows into `buffer` (of `capacity` bytes); returns how
  // many, 0 when none are left. Bytes right of the page read as 0.
  std::uint32_t next_chunk(std::uint8_t* buffer, std::size_t capacity);

 private:
  core::PageStore& m_page;
  Window m_window;
  std::uint32_t m_rows = 0;
};

}  // namespace veldra::scan
