#pragma once
// The drawing surface of the program: what the readers that draw (text
// files, Lotus PIC, AutoCAD slides, soft fonts, font files) do to the page,
// through the drawing primitives, the typing font and text attribute, the
// font slots and the pointer.

#include <cstdint>
#include <functional>
#include <span>

#include "core/config_record.h"
#include "core/drawing_surface.h"
#include "core/page_store.h"
#include "display/view.h"
#include "draw/drawing.h"
#include "draw/pointer.h"
#include "ui/fonts.h"
#include "ui/screen_text.h"

namespace veldra::draw {

class PageDrawing final : public core::DrawingSurface {
 public:
  PageDrawing(core::PageStore& page, display::View& view, Drawing& drawing, Pointer& pointer, ui::ScreenText& text,
              ui::Fonts& fonts, core::ConfigRecord& config)
      : m_page(page), m_view(view), m_drawing(drawing), m_pointer(pointer), m_text(text), m_fonts(fonts),
        m_config(config) {}

  // With the current line width, fill pattern and apply mode.
  void line(PagePoint from, PagePoint to) override;
  // The typing font (the default screen font), the text attribute, scale 1.
  void glyph(std::int32_t x, std::int32_t y, std::uint8_t code) override;
  int glyph_height() const override;
  bool load_font(int slot, std::span<const std::uint8_t> data) override;
  void reset_character_scale() override;
  void xor_cell(std::int32_t left_byte, std::int32_t top, std::uint32_t width_bytes,
                std::span<const std::uint8_t> rows) override;
  // The pointer in its soft-font mode until Esc; every typed character goes
  // to `type`, and the page is shown again after each.
  bool type_with_pointer(const std::function<int(std::uint8_t character, PagePoint at)>& type) override;

 private:
  core::PageStore& m_page;
  display::View& m_view;
  Drawing& m_drawing;
  Pointer& m_pointer;
  ui::ScreenText& m_text;
  ui::Fonts& m_fonts;
  core::ConfigRecord& m_config;
};

}  // namespace veldra::draw
