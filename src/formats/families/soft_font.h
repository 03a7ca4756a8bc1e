#pragma once
// HP soft fonts (SFP), typed onto the page with the pointer.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "formats/frame/frame.h"

namespace veldra::formats {

inline constexpr std::size_t kSoftFontHeaderLength = 3;

std::unique_ptr<Reader> make_soft_font_reader();

// The soft font's part in typing, apart from the pointer: what one typed
// character does to the page (through the surface) and how far the pointer
// moves. The reader's typing runs it for every key.
class SoftFontTyping {
 public:
  struct Font {
    std::int32_t baseline = 0;
    std::uint32_t cell_width = 0;
    std::uint32_t cell_height = 0;
    std::int32_t pitch = 0;  // quarter dots
    std::uint64_t definitions = 0;  // file offset of the first character definition
  };
  SoftFontTyping(ByteSource& source, const Font& font, core::DrawingSurface& surface)
      : m_source(source), m_font(font), m_surface(surface) {}
  // Character c typed with the pointer at `at`: the pels the pointer moves.
  int type(std::uint8_t c, core::PagePoint at);

 private:
  ByteSource& m_source;
  Font m_font;
  core::DrawingSurface& m_surface;
  int m_step = 0;
};

}  // namespace veldra::formats
