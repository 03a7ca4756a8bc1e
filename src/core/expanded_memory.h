#pragma once
// Finding the expanded memory driver, and allocating and releasing the
// expanded blocks of the page.

#include <cstdint>

#include "core/page_store.h"
#include "platform/memory.h"

namespace veldra::core {

class ExpandedMemory {
 public:
  ExpandedMemory(platform::EmsDriver& ems, PageStore& page) : m_ems(ems), m_page(page) {}

  // Start-up detection: a ready EMMXXXX0 device and a driver that reports
  // its status, page frame and free pages. False means no expanded memory.
  bool detect();

  // Allocates and clears expanded blocks for size_kb of memory. Fails when
  // the size is under one 16 KB page, the driver has too few free pages, or
  // it refuses.
  bool allocate(std::int32_t size_kb);
  // Gives the expanded blocks back; their lines are lost. False when none
  // were held.
  bool release();

  // The amount to take when the configuration asks for all free memory:
  // the free page count rounded down to whole groups of four pages, within
  // what the page length can address.
  std::int32_t all_free_kb() const;

  std::uint16_t frame_segment() const { return m_frame_segment; }  // 0: no driver
  std::uint16_t free_pages() const { return m_free_pages; }

 private:
  std::uint16_t page_limit() const;

  platform::EmsDriver& m_ems;
  PageStore& m_page;
  std::uint16_t m_frame_segment = 0;
  std::uint16_t m_free_pages = 0;
};

}  // namespace veldra::core
