/*
 * Detects the expanded memory driver and manages the page's expanded blocks through it. detect
 * records the frame segment and free page count at start-up. allocate takes pages from the driver,
 * hands the count and handle to the PageStore (which recomputes the page length), then zeroes them
 * through the frame; release hands them back. m_free_pages is kept in step with every allocation
 * and release, so all_free_kb answers without asking the driver. The page limit depends on the
 * conventional block count, so the conventional blocks must be added first.
 */
#include "core/expanded_memory.h"

#include <algorithm>
#include <cstring>

namespace veldra::core {

// Stops at the first step the driver fails. A failure after the frame query leaves m_frame_segment
// set even though the result is false.
bool ExpandedMemory::detect() {
  if (!m_ems.device_ready()) return false;
  if (m_ems.status() != 0) return false;
  std::uint16_t segment = 0;
  if (m_ems.page_frame_segment(segment) != 0) return false;
  m_frame_segment = segment;
  std::uint16_t free = 0, total = 0;
  if (m_ems.free_pages(free, total) != 0) return false;
  m_free_pages = free;
  return true;
}

std::uint16_t ExpandedMemory::page_limit() const {
  // Two 16 KB pages make one 32 KB block, and the limit is the blocks left under kMaxTotalBlocks.
  // Example: 20 conventional blocks leave 235 blocks, which is 470 pages; max keeps the limit from
  // going negative.
  const int blocks = PageStore::kMaxTotalBlocks - m_page.conventional_blocks();
  return static_cast<std::uint16_t>(std::max(0, blocks) * 2);
}

std::int32_t ExpandedMemory::all_free_kb() const {
  // Whole groups of four pages, as the clearing works in groups of four.
  const std::uint16_t pages = std::min<std::uint16_t>(m_free_pages & 0xFFFC, page_limit() & 0xFFFC);
  return static_cast<std::int32_t>(pages) * 16;
}

bool ExpandedMemory::allocate(std::int32_t size_kb) {
  if (size_kb <= 0) return false;
  // Truncates to whole pages: 100 KB gives 6 pages (96 KB), and anything under 16 KB gives 0.
  std::int32_t wanted = size_kb / 16;
  if (wanted == 0) return false;
  // More than the page can address would overflow the 16-bit page length.
  wanted = std::min<std::int32_t>(wanted, page_limit());
  if (wanted == 0) return false;
  const auto pages = static_cast<std::uint16_t>(wanted);

  std::uint16_t free = 0, total = 0;
  // Compares against the driver's current count rather than the one remembered from detect.
  if (m_ems.free_pages(free, total) != 0) return false;
  m_free_pages = free;
  if (free < pages) return false;
  std::uint16_t handle = 0;
  if (m_ems.allocate(pages, handle) != 0) return false;
  m_free_pages = static_cast<std::uint16_t>(m_free_pages - pages);
  // The page length grows here, before the new memory is cleared.
  m_page.set_expanded(pages, handle);

  // Clear the new memory four pages (one full frame) at a time.
  const int conventional = m_page.conventional_blocks();
  bool cleared = true;
  // For each group of four, logical pages first..first+3 go into physical pages 0-3 and are
  // zeroed. A full group leaves two blocks in the halves: with 3 conventional blocks and first 8,
  // these are blocks 7 and 8. A partial group or a failed map marks both halves unknown, so
  // PageStore::map remaps them. Only the last group decides what is recorded.
  for (std::uint16_t first = 0; first < pages && cleared; first += 4) {
    const int count = std::min<int>(4, pages - first);
    for (int p = 0; p < count; ++p) {
      if (m_ems.map(handle, static_cast<std::uint16_t>(first + p), p) != 0) {
        cleared = false;
        break;
      }
      std::memset(m_ems.physical_page(p), 0, platform::EmsDriver::kPageBytes);
    }
    if (cleared && count == 4) {
      const int block = conventional + first / 2;
      m_page.set_halves(block, block + 1);
    } else {
      m_page.set_halves(-1, -1);
    }
  }
  // Even after a map failure the pages stay held and true is returned.
  if (!cleared) m_page.set_halves(-1, -1);
  return true;
}

// set_expanded(0, 0) also forgets both halves and shrinks the page length to the conventional
// blocks.
bool ExpandedMemory::release() {
  const std::uint16_t pages = m_page.expanded_pages();
  if (pages == 0) return false;
  m_ems.release(m_page.ems_handle());
  m_free_pages = static_cast<std::uint16_t>(m_free_pages + pages);
  m_page.set_expanded(0, 0);
  return true;
}

}  // namespace veldra::core
