#include "platform/memory.h"

#include <cstring>

namespace veldra::platform {

bool DosMemory::reserve(std::size_t bytes) {
  if (bytes > m_free_bytes) return false;
  m_free_bytes -= bytes;
  return true;
}

std::uint8_t* DosMemory::allocate(std::size_t bytes) {
  if (bytes > m_free_bytes) return nullptr;
  m_free_bytes -= bytes;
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
  if (pages == 0) return 0x89;                 // zero pages requested
  if (m_handle_open) return 0x85;              // no more handles
  if (pages > m_total_pages - m_allocated_pages) return 0x88;  // not enough pages
  // Fresh EMS pages hold whatever was there before; the program clears them
  // itself. Fill with a pattern so that a missed clear shows up in tests.
  m_storage.assign(static_cast<std::size_t>(pages) * kPageBytes, 0xA5);
  m_allocated_pages = pages;
  m_handle_open = true;
  m_handle = 1;
  handle = m_handle;
  m_frame.fill(nullptr);
  return 0;
}

std::uint8_t EmsDriver::map(std::uint16_t handle, std::uint16_t logical_page, int physical) {
  ++m_map_calls;
  if (!installed()) return 0x80;
  if (m_fail_maps > 0) {
    --m_fail_maps;
    return 0x80;
  }
  if (!m_handle_open || handle != m_handle) return 0x83;
  if (physical < 0 || physical >= kPhysicalPages) return 0x8B;
  if (logical_page >= m_allocated_pages) return 0x8A;
  m_frame[physical] = m_storage.data() + static_cast<std::size_t>(logical_page) * kPageBytes;
  return 0;
}

std::uint8_t EmsDriver::release(std::uint16_t handle) {
  if (!installed()) return 0x80;
  if (!m_handle_open || handle != m_handle) return 0x83;
  m_handle_open = false;
  m_allocated_pages = 0;
  m_storage.clear();
  m_storage.shrink_to_fit();
  m_frame.fill(nullptr);
  return 0;
}

}  // namespace veldra::platform
