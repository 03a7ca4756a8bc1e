/*
 * Simulates DOS conventional memory and an EMS driver. DosMemory only counts down a free total and
 * keeps every granted block alive in m_blocks for its own lifetime. EmsDriver keeps each handle's
 * pages as one contiguous buffer, a frame of four pointers into those buffers, and per handle a
 * saved copy of the frame; each call returns an EMS status, 0x80 whenever the driver was built
 * with zero pages. A program allocates under a handle, maps pages, then reaches them through
 * physical_page.
 */
#include "platform/memory.h"

#include <cstring>

namespace veldra::platform {

// The same check as allocate but with no block; a reservation is never given back.
bool DosMemory::reserve(std::size_t bytes) {
  if (bytes > m_free_bytes) return false;
  m_free_bytes -= bytes;
  return true;
}

std::uint8_t* DosMemory::allocate(std::size_t bytes) {
  if (bytes > m_free_bytes) return nullptr;
  m_free_bytes -= bytes;
  // The block is owned by m_blocks, so the pointer handed out stays good while this DosMemory
  // lives.
  m_blocks.push_back(std::make_unique<std::uint8_t[]>(bytes));
  std::memset(m_blocks.back().get(), 0, bytes);
  return m_blocks.back().get();
}

EmsDriver::EmsDriver(std::uint16_t total_pages) : m_total_pages(total_pages) {}

std::uint8_t EmsDriver::page_frame_segment(std::uint16_t& segment) const {
  if (!installed()) return 0x80;
  segment = kFrameSegment;
  return 0;
}

std::uint8_t EmsDriver::free_pages(std::uint16_t& free, std::uint16_t& total) const {
  if (!installed()) return 0x80;
  free = static_cast<std::uint16_t>(m_total_pages - m_allocated_pages);
  total = m_total_pages;
  return 0;
}

std::uint8_t EmsDriver::allocate(std::uint16_t pages, std::uint16_t& handle) {
  if (!installed()) return 0x80;
  if (pages == 0) return 0x89;                                   // zero pages requested
  // Compared with the free count: with 8 pages in all and 6 taken, asking for 3 gives 0x88.
  if (pages > m_total_pages - m_allocated_pages) return 0x88;   // not enough pages
  // The search starts at 1 because handle 0 is the system's; the first closed slot is reused, so a
  // released handle's number comes back.
  std::uint16_t h = 1;
  while (h < kHandles && m_handles[h].open) ++h;
  if (h == kHandles) return 0x85;  // no more handles
  // Fresh EMS pages hold whatever was there before; the program clears them
  // itself. Fill with a pattern so that a missed clear shows up in tests.
  m_handles[h].storage.assign(static_cast<std::size_t>(pages) * kPageBytes, 0xA5);
  m_handles[h].open = true;
  m_handles[h].saved = false;
  m_allocated_pages = static_cast<std::uint16_t>(m_allocated_pages + pages);
  handle = h;
  return 0;
}

std::uint8_t EmsDriver::map(std::uint16_t handle, std::uint16_t logical, int physical) {
  // Counted before any check, so refused and failed calls count too.
  ++m_map_calls;
  if (!installed()) return 0x80;
  // Injected failures are used up before the handle checks, so even a valid call fails.
  if (m_fail_maps > 0) {
    --m_fail_maps;
    return 0x80;
  }
  if (!valid(handle)) return 0x83;
  if (physical < 0 || physical >= kPhysicalPages) return 0x8B;
  if (logical >= pages_of(handle)) return 0x8A;
  m_frame[physical] = logical_page(handle, logical);
  return 0;
}

std::uint8_t EmsDriver::release(std::uint16_t handle) {
  if (!installed()) return 0x80;
  if (!valid(handle)) return 0x83;
  Handle& h = m_handles[handle];
  const std::uint8_t* first = h.storage.data();
  const std::uint8_t* end = first + h.storage.size();
  // Frame slots that point into the released storage are cleared in the live frame and in every
  // handle's saved frame, so neither physical_page nor a later restore_map yields such a pointer.
  auto forget = [&](std::array<std::uint8_t*, kPhysicalPages>& frame) {
    for (auto& p : frame)
      if (p >= first && p < end) p = nullptr;
  };
  forget(m_frame);
  for (Handle& other : m_handles) forget(other.saved_frame);
  m_allocated_pages = static_cast<std::uint16_t>(m_allocated_pages - pages_of(handle));
  // Resets open, saved and storage, which frees the slot for allocate.
  h = Handle{};
  return 0;
}

std::uint8_t EmsDriver::save_map(std::uint16_t handle) {
  if (!installed()) return 0x80;
  // Handle 0 is accepted though valid() rejects it, so the system's own save slot works.
  if (handle != 0 && !valid(handle)) return 0x83;
  Handle& h = m_handles[handle];
  if (h.saved) return 0x8D;
  h.saved = true;
  h.saved_frame = m_frame;
  return 0;
}

std::uint8_t EmsDriver::restore_map(std::uint16_t handle) {
  if (!installed()) return 0x80;
  if (handle != 0 && !valid(handle)) return 0x83;
  Handle& h = m_handles[handle];
  if (!h.saved) return 0x8E;
  h.saved = false;
  m_frame = h.saved_frame;
  return 0;
}

std::uint8_t* EmsDriver::logical_page(std::uint16_t handle, std::uint16_t logical) {
  if (!valid(handle) || logical >= pages_of(handle)) return nullptr;
  return m_handles[handle].storage.data() + static_cast<std::size_t>(logical) * kPageBytes;
}

std::uint16_t EmsDriver::pages_of(std::uint16_t handle) const {
  if (!valid(handle)) return 0;
  // Storage size over 16384: 49152 bytes give 3 pages.
  return static_cast<std::uint16_t>(m_handles[handle].storage.size() / kPageBytes);
}

}  // namespace veldra::platform
