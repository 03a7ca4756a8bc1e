#pragma once
// A drawing surface for the reader tests: it records every call, and types
// a scripted series of characters at scripted pointer places.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/drawing_surface.h"

namespace veldra::test {

struct RecordingSurface final : core::DrawingSurface {
  struct Glyph {
    std::int32_t x, y;
    std::uint8_t code;
    bool operator==(const Glyph&) const = default;
  };
  struct Line {
    core::PagePoint from, to;
    bool operator==(const Line&) const = default;
  };
  struct Cell {
    std::int32_t left_byte, top;
    std::uint32_t width_bytes;
    std::vector<std::uint8_t> rows;
  };

  std::vector<Glyph> glyphs;
  std::vector<Line> lines;
  std::vector<Cell> cells;
  int height = 14;
  int scale_resets = 0;
  int loaded_slot = 0;
  std::vector<std::uint8_t> loaded;
  bool can_type = true;
  // Typing: each character, typed with the pointer where it is; the pointer
  // moves as the reader says.
  std::vector<std::uint8_t> keys;
  core::PagePoint pointer{};
  std::vector<int> moves;

  void line(core::PagePoint from, core::PagePoint to) override { lines.push_back({from, to}); }
  void glyph(std::int32_t x, std::int32_t y, std::uint8_t code) override { glyphs.push_back({x, y, code}); }
  int glyph_height() const override { return height; }
  bool load_font(int slot, std::span<const std::uint8_t> data) override {
    loaded_slot = slot;
    loaded.assign(data.begin(), data.end());
    return true;
  }
  void reset_character_scale() override { ++scale_resets; }
  void xor_cell(std::int32_t left_byte, std::int32_t top, std::uint32_t width_bytes,
                std::span<const std::uint8_t> rows) override {
    cells.push_back({left_byte, top, width_bytes, {rows.begin(), rows.end()}});
  }
  bool type_with_pointer(const std::function<int(std::uint8_t, core::PagePoint)>& type) override {
    if (!can_type) return false;
    for (std::uint8_t k : keys) {
      const int move = type(k, pointer);
      moves.push_back(move);
      pointer.pel += move;
    }
    return true;
  }
};

}  // namespace veldra::test
