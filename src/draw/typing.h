#pragma once
// TYPE mode: characters typed into the picture at the pointer, in the
// current font, scaled vertically and combined with the picture by the text
// attribute. And the fat-bits editor, which sets and clears single dots in
// the magnified view.

#include <cstdint>
#include <span>

#include "core/config_record.h"
#include "core/page_store.h"
#include "display/view.h"
#include "draw/pointer.h"
#include "ui/fonts.h"
#include "ui/screen_text.h"

namespace veldra::draw {

// Glyph rows (one byte each, leftmost pel in the top bit) into the page with
// the top-left corner at pel column px of `line`, combined with the page by
// the text attribute; whatever would fall outside the page is left out.
void put_glyph_rows(core::PageStore& page, std::span<const std::uint8_t> rows, std::int32_t px, std::int32_t line,
                    std::uint16_t attribute);

class Typing {
 public:
  Typing(core::PageStore& page, display::View& view, Pointer& pointer, ui::ScreenText& text, const ui::Fonts& fonts,
         const core::ConfigRecord& config)
      : m_page(page), m_view(view), m_pointer(pointer), m_text(text), m_fonts(fonts), m_config(config) {}

  // DRAW/TEXT/TYPE and Alt-T.
  void run();
  // Character c of the typing font into the page at pel column px, line;
  // whatever would fall outside the page is left out.
  void draw_into_page(std::uint8_t c, std::int32_t px, std::int32_t line);

 private:
  void type_key(const ui::KeyValue& key);

  core::PageStore& m_page;
  display::View& m_view;
  Pointer& m_pointer;
  ui::ScreenText& m_text;
  const ui::Fonts& m_fonts;
  const core::ConfigRecord& m_config;
};

class FatBitsEditor {
 public:
  static constexpr const char* kPrompt =
      " Move the pointer to the dot.\r\n Press enter to turn on fat bit.\r\n"
      " Press space bar to turn off fat bit.\r\n (press Alt-C to clear this message ";

  FatBitsEditor(core::PageStore& page, display::View& view, Pointer& pointer)
      : m_page(page), m_view(view), m_pointer(pointer) {}

  // IMAGE/ZOOM and Alt-Z; returns on Esc.
  void run();
  // The page dot under the pointer, in the magnified view.
  PagePoint dot() const;

 private:
  void set_dot(bool on);

  core::PageStore& m_page;
  display::View& m_view;
  Pointer& m_pointer;
};

}  // namespace veldra::draw
