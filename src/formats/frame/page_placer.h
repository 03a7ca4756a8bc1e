#pragma once
// The page as a line sink and as a row source: readers hand their picture to
// the page through the placer, writers take page rows through the extractor
// (core/page_window.h), both inside a window of the page clipped to it.

#include <cstdint>

#include "core/page_geometry.h"
#include "core/page_store.h"
#include "core/page_window.h"
#include "formats/frame/frame.h"

namespace veldra::formats {

// The readers' way onto the page: a picture wider than the window loses its
// right part, a taller one its lower lines, and the page outside the window
// keeps what it had.
class PageLineSink final : public LineSink {
 public:
  PageLineSink(core::PageStore& page, const core::Range& window) : m_placer(page, window) {}

  void begin(const PictureSize& size) override;
  bool place(const std::uint8_t* bytes, std::size_t n) override;
  void place_line(std::uint32_t line, const std::uint8_t* bytes) override;
  std::uint64_t placed() const override { return m_placed; }
  bool done() const override { return m_placer.done(); }

  std::uint32_t copy_width() const { return m_placer.copy_width(); }
  std::uint32_t lines() const { return m_placer.lines(); }

 private:
  core::PagePlacer m_placer;
  PictureSize m_size;
  std::uint64_t m_placed = 0;
};

// The writers' rows: the window clipped to the page, top to bottom.
class PageRowSource final : public RowSource {
 public:
  PageRowSource(core::PageStore& page, const core::Range& window)
      : m_extractor(page, core::clip_to_page(page, window)) {}
  PictureSize size() const override {
    const core::Range& w = m_extractor.window();
    return {w.width_bytes, w.width_bytes * 8, w.height_lines};
  }
  bool next_row(std::uint8_t* out) override { return m_extractor.next_row(out); }

 private:
  core::PageExtractor m_extractor;
};

}  // namespace veldra::formats
