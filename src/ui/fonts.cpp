/*
 * Holds the five font records as byte vectors, each read through height() and glyph(). The
 * constructor copies the three built-in tables into slots 0 to 2 and gives slots 3 and 4 a record
 * with height 0. load() checks a whole font and replaces the record with it, while load_piece()
 * overwrites a record from its start.
 */
#include "ui/fonts.h"

#include <algorithm>
#include <cstddef>

extern const unsigned char veldra_data_font0[];
extern const std::size_t veldra_data_font0_size;
extern const unsigned char veldra_data_font1[];
extern const std::size_t veldra_data_font1_size;
extern const unsigned char veldra_data_font2[];
extern const std::size_t veldra_data_font2_size;

namespace veldra::ui {

namespace {
std::vector<std::uint8_t> record(const unsigned char* data, std::size_t size) {
  return std::vector<std::uint8_t>(data, data + size);
}
}  // namespace

Fonts::Fonts() {
  m_records[0] = record(veldra_data_font0, veldra_data_font0_size);
  m_records[1] = record(veldra_data_font1, veldra_data_font1_size);
  m_records[2] = record(veldra_data_font2, veldra_data_font2_size);
  // A single zero byte reads as height 0, so empty() is true for these slots.
  m_records[3] = {0};
  m_records[4] = {0};
}

bool Fonts::load(int slot, const std::vector<std::uint8_t>& data) {
  // Slot 0 cannot be replaced.
  if (slot < 1 || slot >= kSlots || data.empty()) return false;
  const int h = data[0];
  // The data must hold a full font: height 8 needs 1 + 256 × 8 = 2049 bytes, and any bytes past
  // that are not copied.
  if (h < 1 || h > kMaxHeight || data.size() < 1 + 256u * static_cast<std::size_t>(h)) return false;
  m_records[slot].assign(data.begin(), data.begin() + 1 + 256 * h);
  return true;
}

bool Fonts::load_piece(int slot, std::span<const std::uint8_t> piece) {
  // The largest piece accepted is 1 + 256 × 14 = 3585 bytes.
  if (slot < 1 || slot >= kSlots || piece.empty() || piece.size() > kMaxRecordBytes) return false;
  if (piece[0] < 1 || piece[0] > kMaxHeight) return false;
  std::vector<std::uint8_t>& record = m_records[slot];
  // A slot always has room for the tallest font, so that glyphs of the
  // loaded height stay inside it whatever the piece held.
  if (record.size() < kMaxRecordBytes) record.resize(kMaxRecordBytes, 0);
  // The piece fits because the record now has at least kMaxRecordBytes bytes, and bytes past the
  // piece keep their earlier values.
  std::copy(piece.begin(), piece.end(), record.begin());
  return true;
}

}  // namespace veldra::ui
