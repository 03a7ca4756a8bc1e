#pragma once
// The five screen font slots. A font record is one byte of glyph height
// followed by 256 glyphs of that many bytes (8 pels a row, leftmost pel in
// the top bit). Slots 0 to 2 hold the built-in fonts; 3 and 4 start empty.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace veldra::ui {

class Fonts {
 public:
  static constexpr int kSlots = 5;
  static constexpr int kMaxHeight = 14;
  static constexpr std::size_t kMaxRecordBytes = 1 + 256 * kMaxHeight;

  Fonts();  // the built-in fonts

  int height(int slot) const { return m_records[slot].empty() ? 0 : m_records[slot][0]; }
  bool empty(int slot) const { return height(slot) == 0; }
  const std::uint8_t* glyph(int slot, std::uint8_t c) const {
    return &m_records[slot][1 + static_cast<std::size_t>(c) * height(slot)];
  }
  // Replaces a slot's record (a loaded font file). False when the record is
  // not a whole font of 1 to 14 rows; slot 0 is never replaced.
  bool load(int slot, const std::vector<std::uint8_t>& record);
  // Font data read from a file into slot 1 to 4: it replaces the slot's
  // bytes from the start, and a short piece leaves the rest as it was.
  // False (nothing changed) for slot 0, an empty or oversized piece, or a
  // glyph height outside 1 to 14.
  bool load_piece(int slot, std::span<const std::uint8_t> piece);

 private:
  std::array<std::vector<std::uint8_t>, kSlots> m_records;
};

}  // namespace veldra::ui
