#include "core/page_store.h"

#include <cstring>

namespace veldra::core {

void PageStore::set_expanded(std::uint16_t pages, std::uint16_t handle) {
  m_expanded_pages = pages;
  m_ems_handle = handle;
  if (pages == 0) m_block_in_half[0] = m_block_in_half[1] = -1;
  recompute_length();
}

void PageStore::set_width(std::uint16_t bytes) {
  m_width = bytes;
  recompute_length();
}

void PageStore::recompute_length() {
  const std::uint32_t lines = kBlockBytes * static_cast<std::uint32_t>(total_blocks()) / m_width;
  m_length = static_cast<std::uint16_t>(lines > 0xFFFF ? 0xFFFF : lines);
}

std::uint8_t* PageStore::half_address(int half) const {
  return m_ems.physical_page(half == 1 ? 0 : 2);
}

std::uint8_t* PageStore::fall_back(CursorState& cursor) {
  // Anything off the page lands in the last conventional block, so a writer
  // that runs off the end cannot reach memory outside the page.
  cursor.half = 0;
  return m_conventional.back();
}

std::uint8_t* PageStore::map(Cursor c) {
  CursorState& self = m_cursor[idx(c)];
  const CursorState& other = m_cursor[1 - idx(c)];
  const int b = self.block;
  const int conventional = conventional_blocks();
  if (b >= 0 && b < conventional) {
    self.half = 0;
    return m_conventional[static_cast<std::size_t>(b)];
  }
  if (expanded_blocks() == 0 || b < 0 || b >= total_blocks()) return fall_back(self);

  // Already in a half? Cursor 2 looks in half 2 first.
  const int first = c == Cursor::One ? 1 : 2;
  const int second = 3 - first;
  for (int half : {first, second}) {
    if (m_block_in_half[half - 1] == b) {
      self.half = static_cast<std::uint8_t>(half);
      return half_address(half);
    }
  }
  // Take the half the other cursor is not using.
  const int half = other.half == 1 ? 2 : 1;
  const auto logical = static_cast<std::uint16_t>(2 * (b - conventional));
  const int physical = half == 1 ? 0 : 2;
  if (m_ems.map(m_ems_handle, logical, physical) != 0 ||
      m_ems.map(m_ems_handle, static_cast<std::uint16_t>(logical + 1), physical + 1) != 0) {
    // The half's contents are unknown now.
    m_block_in_half[half - 1] = -1;
    return fall_back(self);
  }
  m_block_in_half[half - 1] = b;
  self.half = static_cast<std::uint8_t>(half);
  std::uint8_t* address = half_address(half);
  // The two pages of a block lie together in the driver's storage; if they
  // ever did not, the block could not be used as one piece.
  if (m_ems.physical_page(physical + 1) != address + platform::EmsDriver::kPageBytes)
    return fall_back(self);
  return address;
}

std::uint8_t* PageStore::next_block(Cursor c) {
  set_block_index(c, block_index(c) + 1);
  return map(c);
}

std::uint8_t* PageStore::previous_block(Cursor c) {
  set_block_index(c, block_index(c) - 1);
  return map(c);
}

void PageStore::draw_end_marker() {
  // A hatched band with solid bars: 64 chunks of 64 bytes, each FFh 0Fh FFh
  // 0Fh followed by 60 bytes of a pattern byte that rotates right by one bit
  // from chunk to chunk.
  set_block_index(Cursor::One, total_blocks() - 1);
  std::uint8_t* block = map(Cursor::One);
  std::uint8_t* p = block + kBlockBytes - kMarkerBytes;
  std::uint8_t pattern = 0x0F;
  for (int chunk = 0; chunk < 64; ++chunk) {
    p[0] = 0xFF;
    p[1] = 0x0F;
    p[2] = 0xFF;
    p[3] = 0x0F;
    std::memset(p + 4, pattern, 60);
    p += 64;
    pattern = static_cast<std::uint8_t>((pattern >> 1) | (pattern << 7));
  }
}

void PageStore::clear() {
  for (int b = 0; b < total_blocks(); ++b) {
    set_block_index(Cursor::One, b);
    std::memset(map(Cursor::One), 0, kBlockBytes);
  }
  draw_end_marker();
  set_block_index(Cursor::One, 0);
  set_block_index(Cursor::Two, 0);
  map(Cursor::One);
}

void PageStore::clear_at_startup() {
  for (std::uint8_t* block : m_conventional) std::memset(block, 0, kBlockBytes);
  draw_end_marker();
  set_block_index(Cursor::One, 0);
  set_block_index(Cursor::Two, 0);
  map(Cursor::One);
}

}  // namespace veldra::core
