#pragma once
// Stand-ins for the two memory services the program claims its memory from:
// the DOS conventional memory pool and the expanded memory (EMS) driver.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace veldra::platform {

// Conventional memory: a pool of a fixed size that grants blocks until it is
// used up. Blocks are never returned: the program takes all it needs at
// start-up and keeps it.
class DosMemory {
 public:
  explicit DosMemory(std::size_t free_bytes) : m_free_bytes(free_bytes) {}

  // Reserves bytes without handing out memory (the program image and stack
  // when the program shrinks its own block). False when the pool is too small.
  bool reserve(std::size_t bytes);

  // Allocates a zeroed block; nullptr when the pool cannot grant all of it
  // (DOS gives no smaller block to a caller that asks for an exact size).
  std::uint8_t* allocate(std::size_t bytes);

  std::size_t free_bytes() const { return m_free_bytes; }

 private:
  std::size_t m_free_bytes;
  std::vector<std::unique_ptr<std::uint8_t[]>> m_blocks;
};

// Expanded memory: 16 KB logical pages allocated under handles and seen
// through a 64 KB page frame of four physical pages. Mapping makes a physical
// page show a logical page's storage. The program's page holds one handle;
// the JLASER board, whose driver is also the EMS driver, allocates its board
// memory under a second one. Each handle can save the frame's mapping once
// and restore it (LIM functions 47h and 48h); handle 0 is the system's own.
class EmsDriver {
 public:
  static constexpr std::size_t kPageBytes = 16384;
  static constexpr int kPhysicalPages = 4;
  static constexpr std::uint16_t kFrameSegment = 0xD000;
  static constexpr int kHandles = 16;

  // total_pages == 0 means that no driver is installed.
  explicit EmsDriver(std::uint16_t total_pages);

  bool installed() const { return m_total_pages > 0; }
  // Device checks done at start-up ("EMMXXXX0" is a ready character device).
  bool device_ready() const { return installed(); }

  // Each call returns the EMS status: 0 for success.
  std::uint8_t status() const { return installed() ? 0 : 0x80; }
  std::uint8_t page_frame_segment(std::uint16_t& segment) const;
  std::uint8_t free_pages(std::uint16_t& free, std::uint16_t& total) const;
  std::uint8_t allocate(std::uint16_t pages, std::uint16_t& handle);
  std::uint8_t map(std::uint16_t handle, std::uint16_t logical_page, int physical_page);
  std::uint8_t release(std::uint16_t handle);
  // The frame's mapping saved under a handle and brought back (the save is
  // used up by the restore: a second save before it is refused, 8Dh, and a
  // restore with nothing saved too, 8Eh).
  std::uint8_t save_map(std::uint16_t handle);
  std::uint8_t restore_map(std::uint16_t handle);

  // Address of the storage currently shown in a physical page; nullptr when
  // nothing is mapped there.
  std::uint8_t* physical_page(int physical_page) const { return m_frame[physical_page]; }
  // Storage of a handle's logical page; nullptr when there is none.
  std::uint8_t* logical_page(std::uint16_t handle, std::uint16_t logical_page);
  std::uint16_t pages_of(std::uint16_t handle) const;

  // Test hooks: how many mapping calls were made, and a way to make the next
  // mapping calls fail (a driver error).
  std::size_t map_calls() const { return m_map_calls; }
  void fail_next_maps(int count) { m_fail_maps = count; }

 private:
  struct Handle {
    bool open = false;
    std::vector<std::uint8_t> storage;  // the handle's pages, contiguous
    bool saved = false;
    std::array<std::uint8_t*, kPhysicalPages> saved_frame{};
  };
  bool valid(std::uint16_t handle) const { return handle >= 1 && handle < kHandles && m_handles[handle].open; }

  std::uint16_t m_total_pages;
  std::uint16_t m_allocated_pages = 0;
  std::array<Handle, kHandles> m_handles{};  // 0 is the system's handle
  std::array<std::uint8_t*, kPhysicalPages> m_frame{};
  std::size_t m_map_calls = 0;
  int m_fail_maps = 0;
};

}  // namespace veldra::platform
