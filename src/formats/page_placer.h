#pragma once
// The page as a line sink and as a row source: readers hand their picture to
// the page through the placer, writers take page rows through the extractor.
// Both work inside a byte-aligned window of the page; a picture wider than
// the window loses its right part, a taller one its lower lines, and the page
// outside the window keeps what it had.

#include <cstdint>

#include "core/page_store.h"
#include "formats/frame.h"

namespace veldra::formats {

// Whole bytes and whole lines; the bottom line is not part of it.
struct PlacementWindow {
  std::uint32_t left_byte = 0;
  std::uint32_t top_line = 0;
  std::uint32_t width_bytes = 0;
  std::uint32_t height_lines = 0;
};

// The part of the window that lies on the page.
PlacementWindow clip_to_page(const core::PageStore& page, const PlacementWindow& window);

class PagePlacer final : public LineSink {
 public:
  PagePlacer(core::PageStore& page, const PlacementWindow& window)
      : m_page(page), m_window(clip_to_page(page, window)) {}

  void begin(const PictureSize& size) override;
  bool place(const std::uint8_t* bytes, std::size_t n) override;
  void place_line(std::uint32_t line, const std::uint8_t* bytes) override;
  void set_xor(bool on) override { m_xor = on; }
  std::uint64_t placed() const override { return m_placed; }
  bool done() const override { return m_line >= m_lines; }

  std::uint32_t copy_width() const { return m_copy; }
  std::uint32_t lines() const { return m_lines; }

 private:
  void put(std::uint8_t* target, const std::uint8_t* bytes, std::size_t n) const;

  core::PageStore& m_page;
  PlacementWindow m_window;
  std::uint32_t m_picture_width = 0;
  std::uint32_t m_copy = 0;    // bytes of each picture line that land in the window
  std::uint32_t m_lines = 0;   // picture lines that land in the window
  std::uint32_t m_line = 0;    // picture line being filled
  std::uint32_t m_column = 0;  // byte of that line the next byte is
  std::uint64_t m_placed = 0;
  bool m_xor = false;
};

class PageExtractor final : public RowSource {
 public:
  PageExtractor(core::PageStore& page, const PlacementWindow& window)
      : m_page(page), m_window(clip_to_page(page, window)) {}
  PictureSize size() const override { return {m_window.width_bytes, m_window.width_bytes * 8, m_window.height_lines}; }
  bool next_row(std::uint8_t* out) override;

 private:
  core::PageStore& m_page;
  PlacementWindow m_window;
  std::uint32_t m_next = 0;
};

}  // namespace veldra::formats
