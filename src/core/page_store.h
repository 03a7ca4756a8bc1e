#pragma once
// The virtual page: one monochrome bitmap of W bytes per line, kept in 32 KB
// blocks of conventional memory followed by blocks of expanded memory, which
// are reached through two halves of the EMS page frame. Two block cursors
// can address a source and a destination block at the same time.

#include <cstdint>
#include <vector>

#include "platform/memory.h"

namespace veldra::core {

enum class Cursor { One = 0, Two = 1 };

class PageStore {
 public:
  static constexpr std::uint32_t kBlockBytes = 32768;
  static constexpr int kMinConventionalBlocks = 3;
  static constexpr int kMaxConventionalBlocks = 20;
  // The page length is a 16-bit line count at every page width, so the page
  // holds at most 255 blocks (255 x 256 lines of 128 bytes = 65280 lines).
  static constexpr int kMaxTotalBlocks = 255;
  static constexpr std::uint32_t kMarkerBytes = 4096;

  explicit PageStore(platform::EmsDriver& ems) : m_ems(ems) {}

  // Start-up: the conventional blocks, in allocation order.
  void add_conventional_block(std::uint8_t* memory) { m_conventional.push_back(memory); }

  int conventional_blocks() const { return static_cast<int>(m_conventional.size()); }
  int expanded_blocks() const { return m_expanded_pages / 2; }
  int total_blocks() const { return conventional_blocks() + expanded_blocks(); }
  std::uint16_t expanded_pages() const { return m_expanded_pages; }
  std::uint16_t ems_handle() const { return m_ems_handle; }

  // Expanded memory now held for the page (pages of 16 KB, always even);
  // the page length follows.
  void set_expanded(std::uint16_t pages, std::uint16_t handle);
  // Which blocks the two halves of the frame hold (after an allocation).
  void set_halves(int block_in_half1, int block_in_half2) {
    m_block_in_half[0] = block_in_half1;
    m_block_in_half[1] = block_in_half2;
  }

  std::uint16_t width() const { return m_width; }   // bytes per line
  void set_width(std::uint16_t bytes);              // 128, 256, 512 or 1024
  std::uint16_t length() const { return m_length; } // lines
  std::uint32_t lines_per_block() const { return kBlockBytes / m_width; }

  // Cursor state.
  std::int16_t block_index(Cursor c) const { return m_cursor[idx(c)].block; }
  void set_block_index(Cursor c, std::int32_t block) {
    m_cursor[idx(c)].block = static_cast<std::int16_t>(block);
  }
  int half_in_use(Cursor c) const { return m_cursor[idx(c)].half; }

  // Makes the cursor's block addressable; returns its 32 KB.
  std::uint8_t* map(Cursor c);
  std::uint8_t* next_block(Cursor c);
  std::uint8_t* previous_block(Cursor c);

  // Byte `address` of the page (y * W + x / 8) through a cursor: sets the
  // cursor's block, maps it and returns the byte's address. The line that
  // holds the byte is whole inside the block.
  std::uint8_t* at(Cursor c, std::uint32_t address) {
    set_block_index(c, static_cast<std::int32_t>(address / kBlockBytes));
    return map(c) + address % kBlockBytes;
  }
  std::uint8_t* line(Cursor c, std::uint32_t y) { return at(c, y * m_width); }

  // Clears every block, draws the end-of-page marker and puts both cursors
  // on block 0.
  void clear();
  // As clear(), but leaves the expanded blocks alone: they were cleared when
  // they were allocated.
  void clear_at_startup();

 private:
  struct CursorState {
    std::int16_t block = 0;
    std::uint8_t half = 0;  // 0 conventional, 1 or 2 mapped in that half
  };
  static int idx(Cursor c) { return static_cast<int>(c); }
  void recompute_length();
  void draw_end_marker();
  std::uint8_t* fall_back(CursorState& cursor);
  std::uint8_t* half_address(int half) const;

  platform::EmsDriver& m_ems;
  std::vector<std::uint8_t*> m_conventional;
  std::uint16_t m_expanded_pages = 0;
  std::uint16_t m_ems_handle = 0;
  std::uint16_t m_width = 128;
  std::uint16_t m_length = 0;
  int m_block_in_half[2] = {-1, -1};
  CursorState m_cursor[2];
};

}  // namespace veldra::core
