#pragma once
// The rows of a range of the virtual page, for the print job.

#include <cstdint>
#include <vector>

#include "core/page_store.h"
#include "print/print_engine.h"

namespace veldra::print {

class PageRows final : public RowProvider {
 public:
  // The range starts at byte column `left_byte` of line `top_line` and is
  // `width_bytes` wide. Bytes right of the page's last column read as 0.
  PageRows(core::PageStore& page, std::uint32_t left_byte, std::uint32_t top_line, std::uint32_t width_bytes,
           core::Cursor cursor = core::Cursor::One);

  const std::uint8_t* row(std::uint32_t y) override;

 private:
  core::PageStore& m_page;
  std::uint32_t m_left;
  std::uint32_t m_top;
  std::uint32_t m_width;
  core::Cursor m_cursor;
  std::vector<std::uint8_t> m_padded;
};

}  // namespace veldra::print
